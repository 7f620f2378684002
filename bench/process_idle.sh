#!/bin/sh
# Idle cost side by side: bench_bots_idle (the bot supervision with 100 quiet bots, at the default interval
# and at 1 s, with the console's status poll), then movarix-console itself at 1 s, each beside supervisord
# (Debian package "supervisor") on the same children, over the same period. bench_process_idle measures the pipes and readers alone.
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

# movarix-console itself at a 1 s interval (it starts one bot per tick, so the default interval would take
# 25 minutes to start them all), beside supervisord for the same period.
console=${MOVARIX_CONSOLE:-$build/src/movarix-console}
if [ -x "$console" ]; then
  mkdir -p "$work/bots" "$work/roaming/Movarix/Movarix" "$work/local"
  i=0
  while [ "$i" -lt "$children" ]; do
    printf 'token: "x"\n' > "$work/bots/bot$i.yml"
    i=$((i + 1))
  done
  printf '[Bots]\r\nPython=%s\r\n' "$work/quiet.sh" > "$work/roaming/Movarix/Movarix/Movarix.ini"
  APPDATA="$work/roaming" localappdata="$work/local" "$console" -root "$work/bots" -startall -interval 1 \
    -status 0 > "$work/console.out" 2>&1 &
  movarix=$!
  until [ "$(grep -c ': Running$' "$work/console.out" 2>/dev/null)" -ge "$children" ]; do
    kill -0 "$movarix" 2>/dev/null || { echo "movarix-console ended early"; cat "$work/console.out"; exit 1; }
    sleep 1
  done
  sleep 2
  before=$(ticks "$supervisor")
  ours_before=$(ticks "$movarix")
  sleep "$seconds"
  after=$(ticks "$supervisor")
  ours_after=$(ticks "$movarix")
  kill -INT "$movarix"
  wait "$movarix" || true
  echo "movarix-console, interval 1 s: $children bots for $seconds s: $(echo "scale=3; ($ours_after - $ours_before) * 60 / $hz / $seconds" | bc) CPU s per minute"
  echo "supervisord, same period: $(echo "scale=3; ($after - $before) * 60 / $hz / $seconds" | bc) CPU s per minute"
fi
