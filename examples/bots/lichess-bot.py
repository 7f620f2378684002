#!/usr/bin/env python3
"""A SIMULATOR of lichess-bot, for trying Movarix without a Lichess account.

This is not lichess-bot. It never opens a network connection. It is started the way Movarix starts the
real program (`python3 lichess-bot.py --config "<file>.yml"` in the folder of the configuration file) and
prints output that looks like lichess-bot's: the start-up banner, "You're now connected to ... and
awaiting challenges.", then game activity with the game totals and each game's result, and now and then a
line with "error".

Lines are formatted like the logging library of lichess-bot formats them on a console: a time column of
20 characters (the bracketed time when it changed since the last line, else blanks), the level, the
message padded with blanks, and the source position at the right edge of the width given by the
environment variable COLUMNS (80 when it is not set, as for a pipe), at least two blanks after the message.
A message that does not fit is broken over several lines (padded to the width, without a source
position), as the real program does; Movarix therefore starts its bots with COLUMNS=240.

What the simulator does is chosen by keys in a "simulator:" block of the configuration file (simple
"key: value" lines, indented under "simulator:"; everything else in the file is ignored, so a real
lichess-bot configuration can hold the block too):

  startup_delay: 1.0          seconds from start to "You're now connected"
  games: 3                    games to play, then stay idle (-1: play for ever)
  game_length: 4.0            seconds a game takes
  game_gap: 2.0               seconds between games
  output_form: classic        classic: "Total Queued: N. Total Used: M"; current: "--- Process Queued. Count: N"
  error_every: 2              an error line after every N-th game (0: never)
  exit_before_connect: false  print a configuration error and exit with code 1 before connecting
  exit_code: 1                the exit code of exit_before_connect and crash_after_games
  crash_after_games: 0        crash with a traceback and exit_code after that many games (0: never)
  exit_after: 0               end normally (code 0) that many seconds after connecting (0: never)
  ignore_sigint: false        ignore the interrupt that asks the bot to end
  stop_delay: 0.0             seconds it takes to end after the interrupt (real lichess-bot: 2 to 7)
  flood_rate: 0               after connecting, print this many lines per second (stress tests)
  flood_count: 0              lines to print in the flood (half on standard output, half on error)
  grandchild: none            none, group (a child process in the bot's process group), engine (a child
                              process in a process group of its own, as lichess-bot starts its chess
                              engine) or session (a child process in a session of its own); the child
                              sleeps for an hour
  account: SimulatedBot       the account named by "Welcome <account>!" after logging in
  results: WLD                the results of the games in turn: W the bot's account won ("<account> won!"),
                              L the opponent won ("SimOpponentN won!"), D a draw ("Game ended in a draw."
                              in the current form, "Game ended in draw." in the classic one)
  helpers: 0                  helper processes in the bot's process group, started when the bot has
                              connected, as lichess-bot's multiprocessing helpers (current versions run 8).
                              Each has an interrupt handler of its own once it has started, and ends when
                              the bot tells it to; the bot tells its helpers when it ends on the interrupt
                              and waits for each to answer. A helper that is still starting when the
                              interrupt reaches it dies with a KeyboardInterrupt traceback and never
                              answers, and the bot then waits for ever, as real lichess-bot does. Helpers
                              do not end when the bot dies. While helpers run, the bot holds a folder
                              "pymp-*" in its temporary folder (TMPDIR), removed when it ends cleanly.
  helper_startup: 0.0         seconds each helper takes to start (Python importing lichess-bot's modules)
  allocate_mb: 0              after connecting, hold this many MB of memory, as a leak or an engine's hash
                              table would
  stats_file:                 when set, append to this file (relative to the configuration's folder) a line
                              "run=PID errors=E value_errors=V played=P lines=L won=W lost=L drawn=D" with
                              what this run has
                              printed so far, at the end of a flood and at the end (also after the
                              interrupt); the last line of a run counts

Only the Python standard library is used.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

DEFAULTS = {
    "startup_delay": 1.0,
    "games": 3,
    "game_length": 4.0,
    "game_gap": 2.0,
    "output_form": "classic",
    "error_every": 2,
    "exit_before_connect": False,
    "exit_code": 1,
    "crash_after_games": 0,
    "exit_after": 0.0,
    "ignore_sigint": False,
    "stop_delay": 0.0,
    "flood_rate": 0,
    "flood_count": 0,
    "grandchild": "none",
    "account": "SimulatedBot",
    "results": "WLD",
    "helpers": 0,
    "helper_startup": 0.0,
    "allocate_mb": 0,
    "stats_file": "",
}


def read_settings(path):
    """Reads the "simulator:" block and the top-level "url" of a YAML-like file."""
    settings = dict(DEFAULTS)
    settings["url"] = "https://lichess.org/"
    in_block = False
    with open(path, encoding="utf-8") as f:
        for raw in f:
            line = raw.split("#", 1)[0].rstrip()
            if not line.strip():
                continue
            indented = line[0] in " \t"
            key, sep, value = line.strip().partition(":")
            if not indented:
                in_block = key == "simulator"
                if key == "url" and value.strip():
                    settings["url"] = value.strip().strip("\"'")
                continue
            if not in_block or not sep or key not in DEFAULTS:
                continue
            value = value.strip().strip("\"'")
            default = DEFAULTS[key]
            if isinstance(default, bool):
                settings[key] = value.lower() in ("true", "yes", "on", "1")
            elif isinstance(default, int):
                settings[key] = int(value)
            elif isinstance(default, float):
                settings[key] = float(value)
            else:
                settings[key] = value
    return settings


class Console:
    """Writes log records in the console form of lichess-bot's logging library."""

    def __init__(self):
        try:
            self.width = int(os.environ.get("COLUMNS", "80"))
        except ValueError:
            self.width = 80
        self.width = max(self.width, 60)
        self.last_time = ""

    def record(self, level, message, source, stream=None):
        stamp = time.strftime("[%m/%d/%y %H:%M:%S]")
        time_column = stamp if stamp != self.last_time else ""
        self.last_time = stamp
        prefix = f"{time_column:<20}{level:<9}"
        room = self.width - len(prefix) - len(source) - 2
        parts = [message[i:i + room] for i in range(0, len(message), room)] or [""]
        out = stream or sys.stdout
        for index, part in enumerate(parts):
            head = prefix if index == 0 else " " * len(prefix)
            tail = source if index == 0 else " " * len(source)
            out.write(f"{head}{part:<{room}}  {tail}\n")
        out.flush()

    def plain(self, text):
        sys.stdout.write(text + "\n")
        sys.stdout.flush()


class Stats:
    def __init__(self, path):
        self.path = path
        self.errors = 0
        self.value_errors = 0
        self.played = 0
        self.lines = 0
        self.used = 0
        self.results = {"W": 0, "L": 0, "D": 0}

    def used_total(self, value):
        if value > self.used:
            self.played += value - self.used
        self.used = value

    def write(self):
        if not self.path:
            return
        with open(self.path, "a", encoding="utf-8") as f:
            f.write(f"run={os.getpid()} errors={self.errors} value_errors={self.value_errors} "
                    f"played={self.played} lines={self.lines} won={self.results['W']} "
                    f"lost={self.results['L']} drawn={self.results['D']}\n")


class Interrupted(Exception):
    pass


class SessionEnded(Exception):
    pass


# Set by the signal handlers, acted upon between two lines, so that a line and its count in the
# statistics never part.
pending = {"interrupt": False, "session_end": False}


def on_interrupt(signum, frame):
    pending["interrupt"] = True


def on_session_end(signum, frame):
    pending["session_end"] = True


def check_signals():
    if pending["interrupt"]:
        raise Interrupted()
    if pending["session_end"]:
        raise SessionEnded()


def pause(seconds):
    """Sleeps in short steps, so that an interrupt is noticed within 50 ms."""
    end = time.monotonic() + seconds
    while True:
        check_signals()
        left = end - time.monotonic()
        if left <= 0:
            return
        time.sleep(min(left, 0.05))


def banner(console, settings):
    for line in ["", "    .   _/|", "   .   // o\\", "  .    || ._)    lichess-bot (simulator)",
                 " .     //__\\", ".      )___(   Play on Lichess with a bot", ""]:
        console.plain(line)
    console.record("INFO", "Checking engine configuration ...", "lichess_bot.py:1047")
    console.record("INFO", "Engine configuration OK", "lichess_bot.py:1053")


def start_grandchild(mode, config):
    """A child that sleeps for an hour; its arguments name the configuration, so it can be found."""
    if mode not in ("group", "engine", "session"):
        return None
    return subprocess.Popen([sys.executable, "-c", "import time; time.sleep(3600)", "lichess-bot-grandchild",
                             config], start_new_session=(mode == "session"),
                            preexec_fn=os.setpgrp if mode == "engine" else None)


# A helper: while it starts, Python's own interrupt handler is in place, so that an interrupt ends it with a
# KeyboardInterrupt traceback; then its own handler, and it waits for the bot to tell it to end, which it
# answers. When the bot dies, it stays.
HELPER = """
import signal, sys, time
time.sleep(float(sys.argv[1]))
signal.signal(signal.SIGINT, lambda signum, frame: None)
line = sys.stdin.readline()
if not line:
    time.sleep(3600)
sys.stdout.write("stopped\\n")
sys.stdout.flush()
"""


class Helpers:
    """The helper processes of the bot and the temporary folder they share, as multiprocessing has them."""

    def __init__(self, count, startup, config):
        self.folder = tempfile.mkdtemp(prefix="pymp-") if count > 0 else None
        if self.folder:
            with open(os.path.join(self.folder, "listener"), "w", encoding="utf-8") as f:
                f.write("simulated\n")
        self.processes = [subprocess.Popen([sys.executable, "-c", HELPER, str(startup), "lichess-bot-helper", config],
                                           stdin=subprocess.PIPE, stdout=subprocess.PIPE) for _ in range(count)]

    def stop(self):
        """Tells every helper to end and waits for each answer; a helper that died without one is waited for
        for ever."""
        for process in self.processes:
            try:
                process.stdin.write(b"stop\n")
                process.stdin.flush()
            except OSError:
                pass
        for process in self.processes:
            if process.stdout.readline() != b"stopped\n":
                while True:
                    time.sleep(3600)
            process.wait()
        self.remove_folder()

    def remove_folder(self):
        if self.folder:
            shutil.rmtree(self.folder, ignore_errors=True)


def totals_line(settings, kind, queued, used, game_id):
    """The line of a game process event, and the used-games total a supervisor reads from it."""
    marker = "+++" if kind == "Freed" else "---"
    if settings["output_form"] == "current":
        count = queued + used  # the active games
        ids = "None" if count == 0 else "{'" + game_id + "'}"
        return f"{marker} Process {kind}. Count: {count}. IDs: {ids}", count
    name = "Free" if kind == "Freed" else kind
    return f"{marker} Process {name}. Total Queued: {queued}. Total Used: {used}", used


def totals(console, stats, settings, kind, queued, used, game_id, source):
    line, used_total = totals_line(settings, kind, queued, used, game_id)
    console.record("INFO", line, source)
    stats.used_total(used_total)


def result_line(settings, game):
    """The result line of a game and its letter (W, L or D)."""
    results = settings["results"] or "W"
    letter = results[(game - 1) % len(results)].upper()
    if letter == "W":
        return f"{settings['account']} won!", "W"
    if letter == "L":
        return f"SimOpponent{game} won!", "L"
    return ("Game ended in a draw." if settings["output_form"] == "current" else "Game ended in draw."), "D"


def play(console, settings, stats):
    game = 0
    games = settings["games"]
    while games < 0 or game < games:
        game += 1
        game_id = f"sim{os.getpid() % 10000:04d}{game:03d}"
        console.record("INFO", f"Accept challenge from SimOpponent{game} ({game_id}).", "lichess_bot.py:418")
        totals(console, stats, settings, "Queued", 1, 0, game_id, "lichess_bot.py:436")
        totals(console, stats, settings, "Used", 0, 1, game_id, "lichess_bot.py:452")
        console.record("INFO", f"+++ {settings['url']}{game_id}/white Casual Blitz vs SimOpponent{game} (1500)",
                       "lichess_bot.py:621")
        pause(settings["game_length"])
        console.record("INFO", f"--- {settings['url']}{game_id} Game over", "lichess_bot.py:705")
        line, letter = result_line(settings, game)
        console.record("INFO", line, "lichess_bot.py:1088")
        stats.results[letter] += 1
        if settings["error_every"] and game % settings["error_every"] == 0:
            console.record("ERROR", "Abandoning game due to previous error: connection reset", "lichess_bot.py:697")
            stats.errors += 1
        totals(console, stats, settings, "Freed", 0, 0, game_id, "lichess_bot.py:467")
        if settings["crash_after_games"] and game >= settings["crash_after_games"]:
            sys.stderr.write("Traceback (most recent call last):\n  File \"lichess-bot.py\", line 1, in <module>\n"
                             "RuntimeError: simulated crash\n")
            sys.stderr.flush()
            stats.errors += 1  # "Traceback" has none, the last line neither; "RuntimeError" has "error"
            stats.write()
            os._exit(settings["exit_code"])
        pause(settings["game_gap"])
    pause(float("inf"))


def flood(console, settings, stats):
    """Prints flood_count lines at flood_rate per second, alternating standard output and error."""
    rate = max(settings["flood_rate"], 1)
    begin = time.monotonic()
    for i in range(settings["flood_count"]):
        check_signals()
        if i % 2 == 0:
            kind = (i // 2) % 4
            if kind == 0:
                line, stats_used = "--- Process Used. Total Queued: 0. Total Used: 1", 1
            elif kind == 1:
                line, stats_used = "+++ Process Free. Total Queued: 0. Total Used: 0", 0
            elif kind == 2:
                line, stats_used = f"flood {i}: ERROR simulated", None
                stats.errors += 1
            else:
                line, stats_used = f"flood {i}: plain line", None
            sys.stdout.write(line + "\n")
            if stats_used is not None:
                stats.used_total(stats_used)
        else:
            if (i // 2) % 2 == 0:
                sys.stderr.write(f"flood {i}: ValueError: simulated\n")
                stats.value_errors += 1
            else:
                sys.stderr.write(f"flood {i}: some error on stderr\n")
                stats.errors += 1
        stats.lines += 1
        if i % 20 == 19:
            sys.stdout.flush()
            sys.stderr.flush()
            ahead = (i + 1) / rate - (time.monotonic() - begin)
            if ahead > 0:
                pause(ahead)
    sys.stdout.flush()
    sys.stderr.flush()
    stats.write()
    console.record("INFO", f"Flood done: {settings['flood_count']} lines", "simulator.py:1")


def main():
    args = sys.argv[1:]
    if "--config" not in args or args.index("--config") + 1 >= len(args):
        sys.stderr.write("usage: lichess-bot.py --config FILE\n")
        return 2
    path = args[args.index("--config") + 1]
    settings = read_settings(path)
    stats_file = settings["stats_file"]
    if stats_file and not os.path.isabs(stats_file):
        stats_file = os.path.join(os.path.dirname(os.path.abspath(path)), stats_file)
    stats = Stats(stats_file)
    console = Console()

    signal.signal(signal.SIGINT, signal.SIG_IGN if settings["ignore_sigint"] else on_interrupt)
    children = []
    helpers = None
    child = start_grandchild(settings["grandchild"], os.path.abspath(path))
    if child is not None:
        children.append(child)
    try:
        banner(console, settings)
        pause(settings["startup_delay"])
        if settings["exit_before_connect"]:
            console.record("ERROR", f"Configuration error in {path}: token is missing or invalid", "config.py:312")
            stats.errors += 1
            stats.write()
            return settings["exit_code"]
        console.record("INFO", f"Welcome {settings['account']}!", "lichess_bot.py:1074")
        console.record("INFO", f"You're now connected to {settings['url']} and awaiting challenges.",
                       "lichess_bot.py:258")
        helpers = Helpers(settings["helpers"], settings["helper_startup"], os.path.abspath(path))
        ballast = b"\x01" * (settings["allocate_mb"] * 1024 * 1024)  # written, so that it is resident
        if settings["exit_after"] > 0:
            signal.signal(signal.SIGALRM, on_session_end)
            signal.setitimer(signal.ITIMER_REAL, settings["exit_after"])
        if settings["flood_count"] > 0:
            flood(console, settings, stats)
            pause(float("inf"))
        play(console, settings, stats)
    except Interrupted:
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        console.record("INFO", "Terminating program due to interrupt.", "lichess_bot.py:160")
        if helpers:
            helpers.stop()
        time.sleep(settings["stop_delay"])
    except SessionEnded:
        console.record("INFO", "Simulated session ended.", "simulator.py:2")
    finally:
        for process in children + (helpers.processes if helpers else []):
            if process.poll() is None:
                process.kill()
                process.wait()
        if helpers:
            helpers.remove_folder()
    stats.write()
    return 0


if __name__ == "__main__":
    sys.exit(main())
