#!/usr/bin/env python3
"""A flooding bot for the line benchmarks, whatever its arguments: writes MOVARIX_BENCH_LINES lines like
lichess-bot's (about 110 bytes), MOVARIX_BENCH_PER_WRITE of them with each write() (1 as lichess-bot
does, 10 as a logging library that flushes every 10 lines), as fast as it can or, with MOVARIX_BENCH_RATE,
that many lines a second. With MOVARIX_BENCH_STAMP=1 each line carries the time of its write(). With
MOVARIX_BENCH_GO set, it first puts a file named after its process into the folder MOVARIX_BENCH_READY
and waits until the file MOVARIX_BENCH_GO exists, so that all children begin together. What
MOVARIX_BENCH_START holds is written first, as lichess-bot first says whom it logged in as and that it is
connected."""
import os
import time

lines = int(os.environ.get("MOVARIX_BENCH_LINES", "1000"))
per_write = max(int(os.environ.get("MOVARIX_BENCH_PER_WRITE", "1")), 1)
rate = float(os.environ.get("MOVARIX_BENCH_RATE", "0"))
stamp = os.environ.get("MOVARIX_BENCH_STAMP") == "1"
text = "[12/15/26 04:25:51] INFO     --- Game abcdEFGH ply 42: e2e4 (score cp 31, 0.312 s)     lichess_bot.py:661\n"
block = (text * per_write).encode()
go = os.environ.get("MOVARIX_BENCH_GO")
if go:
    open(os.path.join(os.environ["MOVARIX_BENCH_READY"], str(os.getpid())), "w").close()
    while not os.path.exists(go):
        time.sleep(0.001)
start = os.environ.get("MOVARIX_BENCH_START", "")
if start:
    os.write(1, start.encode())
begin = time.monotonic()
written = 0
while written < lines:
    count = min(per_write, lines - written)
    if stamp:
        now = f"{time.time():.6f}"
        os.write(1, "".join(f"t={now} {text}" for _ in range(count)).encode())
    elif count == per_write:
        os.write(1, block)
    else:
        os.write(1, (text * count).encode())
    written += count
    if rate > 0:
        ahead = written / rate - (time.monotonic() - begin)
        if ahead > 0:
            time.sleep(ahead)
