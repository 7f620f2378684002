#!/bin/sh
# Idle cost side by side: bench_process_idle and supervisord (Debian package "supervisor") each supervise
# the same number of children that print one line a minute, over the same period.
# Usage: bench/process_idle.sh <build folder> [children (100)] [seconds (60)]
# (BENCH_PROCESS_IDLE names another build of the program.)
set -eu
build=$1
children=${2:-100}
seconds=${3:-60}
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'kill "$supervisor" 2>/dev/null || true; rm -rf "$work"' EXIT

{
  printf '[supervisord]\nnodaemon=true\nlogfile=%s/supervisord.log\npidfile=%s/supervisord.pid\n' "$work" "$work"
  printf '[unix_http_server]\nfile=%s/supervisor.sock\n' "$work"
  i=0
  while [ "$i" -lt "$children" ]; do
    printf '[program:idle%d]\ncommand=%s/tests/fixtures/process/idle.sh\nstdout_logfile=%s/idle%d.log\n' \
      "$i" "$here" "$work" "$i"
    printf 'redirect_stderr=true\nstopsignal=KILL\nstopasgroup=true\nkillasgroup=true\n'
    i=$((i + 1))
  done
} > "$work/supervisord.conf"

supervisord -c "$work/supervisord.conf" > "$work/supervisord.out" 2>&1 &
supervisor=$!
# supervisord starts its programs one by one; measure once the last one runs.
last=$((children - 1))
until grep -q "success: idle$last entered RUNNING" "$work/supervisord.log" 2>/dev/null; do sleep 1; done
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
before=$(ticks "$supervisor")
"${BENCH_PROCESS_IDLE:-$build/bench/bench_process_idle}" "$children" "$seconds" &
ours=$!
sleep "$seconds"
after=$(ticks "$supervisor")
wait "$ours"
hz=$(getconf CLK_TCK)
echo "supervisord: $children children for $seconds s: $(echo "scale=3; ($after - $before) / $hz" | bc) CPU seconds"
