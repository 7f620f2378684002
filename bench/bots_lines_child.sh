#!/bin/sh
# A flooding bot for bench_bots_lines: writes $MOVARIX_BENCH_LINES copies of a typical lichess-bot line as
# fast as it can, whatever its arguments.
yes '[12/15/26 04:25:51] INFO     --- Game abcdEFGH ply 42: e2e4 (score cp 31, 0.312 s)     lichess_bot.py:661' |
  head -n "$MOVARIX_BENCH_LINES"
