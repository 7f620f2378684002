#!/bin/sh
# Movarix beside supervisord (Debian package "supervisor", installed by bench/install_supervisor.sh) on the
# same quiet children, over the same periods, in one run:
#  - idle CPU: bench_bots_idle (the bot supervision with the console's status poll, in one process) at a
#    0.2 s interval and at the default one, then movarix-console itself at 0.2 s;
#  - the threads and descriptors of movarix-console with every bot running, counted from /proc;
#  - the stop of every bot on an interrupt (the children end at once on it): the time until each program
#    has ended.
# bench_process_idle measures the pipes and readers alone.
# Usage: bench/process_idle.sh <build folder> [children (100)] [seconds per interval (60)]
# (BENCH_BOTS_IDLE and MOVARIX_CONSOLE name other builds of the programs.)
set -eu
build=$1
children=${2:-100}
seconds=${3:-60}
"$(dirname "$0")/install_supervisor.sh"
work=$(mktemp -d)
supervisor=
trap '[ -n "$supervisor" ] && kill "$supervisor" 2>/dev/null; rm -rf "$work"' EXIT

printf '#!/bin/sh\necho "You'"'"'re now connected"\nexec sleep 86400\n' > "$work/quiet.sh"
chmod 755 "$work/quiet.sh"
{
  printf '[supervisord]\nnodaemon=true\nlogfile=%s/supervisord.log\npidfile=%s/supervisord.pid\n' "$work" "$work"
  printf '[unix_http_server]\nfile=%s/supervisor.sock\n' "$work"
  i=0
  while [ "$i" -lt "$children" ]; do
    printf '[program:quiet%d]\ncommand=%s/quiet.sh\nstdout_logfile=%s/quiet%d.log\n' "$i" "$work" "$work" "$i"
    printf 'redirect_stderr=true\nstopsignal=INT\nstopasgroup=true\nkillasgroup=true\n'
    i=$((i + 1))
  done
} > "$work/supervisord.conf"

supervisord -c "$work/supervisord.conf" > "$work/supervisord.out" 2>&1 &
supervisor=$!
# supervisord starts its programs one by one; measure once the last one runs.
last=$((children - 1))
until grep -q "success: quiet$last entered RUNNING" "$work/supervisord.log" 2>/dev/null; do sleep 1; done
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
perMinute() { echo "scale=3; ($2 - $1) * 60 / $hz / $3" | bc; }
now() { date +%s.%N; }
echo "supervisord: $children children"

before=$(ticks "$supervisor")
"${BENCH_BOTS_IDLE:-$build/bench/bench_bots_idle}" "$children" "$seconds" &
ours=$!
period=$((2 * seconds + 4))
sleep "$period"
after=$(ticks "$supervisor")
wait "$ours"
echo "supervisord over the same $period s: $(perMinute "$before" "$after" "$period") CPU s per minute"

# movarix-console itself at 0.2 s (it starts one bot per tick, each once the one before has connected).
console=${MOVARIX_CONSOLE:-$build/src/movarix-console}
[ -x "$console" ] || { echo "no movarix-console at $console"; exit 1; }
mkdir -p "$work/bots" "$work/roaming/Movarix/Movarix" "$work/local"
i=0
while [ "$i" -lt "$children" ]; do
  printf 'token: "x"\n' > "$work/bots/bot$i.yml"
  i=$((i + 1))
done
printf '[Bots]\r\nPython=%s\r\nStopTimeout=10000\r\n' "$work/quiet.sh" > "$work/roaming/Movarix/Movarix/Movarix.ini"
APPDATA="$work/roaming" localappdata="$work/local" "$console" -root "$work/bots" -startall -interval 0.2 \
  -status 0 < /dev/null > "$work/console.out" 2>&1 &
movarix=$!
# The bots shown running so far (0 while the program has not made its output file yet).
running() {
  count=$(grep -c ': Running$' "$work/console.out" 2>/dev/null) || count=0
  echo "${count:-0}"
}
until [ "$(running)" -ge "$children" ]; do
  kill -0 "$movarix" 2>/dev/null || { echo "movarix-console ended early"; cat "$work/console.out"; exit 1; }
  sleep 1
done
sleep 6  # the first memory samples of the last bots
before=$(ticks "$supervisor")
ours_before=$(ticks "$movarix")
sleep "$seconds"
after=$(ticks "$supervisor")
ours_after=$(ticks "$movarix")
ours_idle=$(perMinute "$ours_before" "$ours_after" "$seconds")
their_idle=$(perMinute "$before" "$after" "$seconds")
echo "movarix-console, interval 0.2 s: $ours_idle CPU s per minute; supervisord, same $seconds s: $their_idle" \
  "($(echo "scale=2; $ours_idle / $their_idle" | bc) x; goal <= 1)"

threads=$(ls "/proc/$movarix/task" | wc -l)
descriptors=$(ls "/proc/$movarix/fd" | wc -l)
# The descriptors that belong to bots: their pipes, pidfds and log files; not the pipes that this script
# was started with, which the program inherits when the calling shell left them open.
inherited=$(for fd in /proc/$$/fd/*; do readlink "$fd"; done | grep '^pipe:' || true)
of_bots=$(for fd in /proc/$movarix/fd/*; do readlink "$fd"; done | grep -v -x -F "${inherited:-none}" |
  grep -c -e '^pipe:' -e 'pidfd' -e "/bot[0-9]*\.log$")
echo "movarix-console with $children running bots: $threads threads (goal <= 8), $descriptors descriptors," \
  "$of_bots of them the bots': $(echo "scale=2; $of_bots / $children" | bc) per bot (goal <= 4)"
echo "supervisord with $children running children: $(ls "/proc/$supervisor/task" | wc -l) threads," \
  "$(ls "/proc/$supervisor/fd" | wc -l) descriptors"

# The stop on an interrupt: the time until the program has ended with all its children.
start=$(now)
kill -INT "$movarix"
wait "$movarix" || true
ours_stop=$(echo "$(now) - $start" | bc)
start=$(now)
kill -TERM "$supervisor"
wait "$supervisor" || true
their_stop=$(echo "$(now) - $start" | bc)
supervisor=
echo "stop of $children bots that end at once on the interrupt: movarix-console $ours_stop s, supervisord" \
  "$their_stop s ($(echo "scale=4; $ours_stop / $their_stop" | bc) x; goal <= 1)"
