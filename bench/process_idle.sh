#!/bin/sh
# Idle cost side by side: bench_bots_idle (the bot supervision with 100 quiet bots, at the default interval
# and at 1 s, with the console's status poll) and supervisord (Debian package "supervisor") on the same
# children, over the same period. bench_process_idle measures the pipes and readers alone.
# Usage: bench/process_idle.sh <build folder> [children (100)] [seconds per interval (60)]
# (BENCH_BOTS_IDLE names another build of the program.)
set -eu
build=$1
children=${2:-100}
seconds=${3:-60}
work=$(mktemp -d)
trap 'kill "$supervisor" 2>/dev/null || true; rm -rf "$work"' EXIT

printf '#!/bin/sh\necho "You'"'"'re now connected"\nexec sleep 86400\n' > "$work/quiet.sh"
chmod 755 "$work/quiet.sh"
{
  printf '[supervisord]\nnodaemon=true\nlogfile=%s/supervisord.log\npidfile=%s/supervisord.pid\n' "$work" "$work"
  printf '[unix_http_server]\nfile=%s/supervisor.sock\n' "$work"
  i=0
  while [ "$i" -lt "$children" ]; do
    printf '[program:quiet%d]\ncommand=%s/quiet.sh\nstdout_logfile=%s/quiet%d.log\n' "$i" "$work" "$work" "$i"
    printf 'redirect_stderr=true\nstopsignal=KILL\nstopasgroup=true\nkillasgroup=true\n'
    i=$((i + 1))
  done
} > "$work/supervisord.conf"

supervisord -c "$work/supervisord.conf" > "$work/supervisord.out" 2>&1 &
supervisor=$!
# supervisord starts its programs one by one; measure once the last one runs.
last=$((children - 1))
until grep -q "success: quiet$last entered RUNNING" "$work/supervisord.log" 2>/dev/null; do sleep 1; done
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
before=$(ticks "$supervisor")
"${BENCH_BOTS_IDLE:-$build/bench/bench_bots_idle}" "$children" "$seconds" &
ours=$!
period=$((2 * seconds))
sleep "$period"
after=$(ticks "$supervisor")
wait "$ours"
hz=$(getconf CLK_TCK)
echo "supervisord: $children children for $period s: $(echo "scale=3; ($after - $before) * 60 / $hz / $period" | bc) CPU s per minute"
