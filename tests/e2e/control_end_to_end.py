#!/usr/bin/env python3
"""End-to-end test of the control commands, the notify protocol and the figures file.

Usage: control_end_to_end.py console <movarix-console> <examples/bots folder>
       control_end_to_end.py desktop <movarix> <movarix-console> <examples/bots folder>   (inside xvfb-run)

On a copy of the example bot root folder (its games made short, so that a stop waiting for a game is quick),
with the settings in a temporary folder, the supervisor (movarix-console, or movarix) runs every bot and
another process sends it: status, status --json, stop and start of one bot (its row changes, the others do
not), restart all, reload after a configuration file was added, log NAME, and an unknown bot. With
movarix-console also: status with no supervisor running ends with 3; a client of another user is refused
(when run as root); the notify messages to a datagram socket of the test come in order, WATCHDOG=1 at the
tick rate; the figures file parses in the Prometheus text format and is never seen half-written.
Prints "N passed, N failed".
"""

import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

from e2e_checks import bot_processes, check, failures, read, summary, wait_for

COLUMNS = {"number", "name", "configuration_path", "modified", "size", "memory", "initialization_time_ms",
           "status", "exit_code", "value_errors", "errors", "fails", "queued_games", "used_games",
           "played_games", "account", "won", "lost", "drawn", "score_percent", "state"}
SHORT_GAMES = {"startup_delay": "0.5", "game_length": "1", "game_gap": "0.5", "stop_delay": "0.3"}
INTERVAL = 0.2


def copy_examples(examples, root):
    """The example bots with short games and a quick stop."""
    shutil.copytree(examples, root, symlinks=True)
    for folder, _, files in os.walk(root):
        for name in files:
            if name.endswith(".yml"):
                path = os.path.join(folder, name)
                text = read(path)
                for key, value in SHORT_GAMES.items():
                    text = re.sub(r"(?m)^(  %s:).*$" % key, r"\1 " + value, text)
                with open(path, "w") as f:
                    f.write(text)


def settings_env(work, **extra):
    env = dict(os.environ, APPDATA=os.path.join(work, "roaming"), localappdata=os.path.join(work, "local"),
               HOME=work, LoggingLevel="Information")
    env.pop("NOTIFY_SOCKET", None)
    env.update(extra)
    return env


class Client:
    """movarix-console given a command, with the supervisor's settings."""

    def __init__(self, console, env):
        self.console, self.env = console, env

    def run(self, *words, **options):
        return subprocess.run([self.console] + list(words), env=self.env, capture_output=True, text=True,
                              timeout=90, **options)

    def bots(self):
        """The bots of status --json by name; empty when it fails."""
        result = self.run("status", "--json")
        if result.returncode != 0:
            return {}
        return {bot["name"]: bot for bot in json.loads(result.stdout)["bots"]}

    def wait_running(self, names, seconds=60):
        return wait_for(lambda: all(self.bots().get(name, {}).get("state") == "Started" for name in names),
                        seconds)

    def started_in_log(self, name):
        return self.run("log", name).stdout.count("\tStarted")


def check_commands(client, root, label):
    """The commands against a supervisor that runs every bot of the example copy."""
    stable = ["classic-bot", "current-bot"]  # crashing-bot fails and restarts by itself
    check(client.wait_running(stable + ["crashing-bot"]), label + ": every bot runs: %s" % client.bots())

    table = client.run("status")
    check(table.returncode == 0 and table.stdout.startswith("#  Name"), label + ": status prints the table: " +
          table.stdout + table.stderr)
    for name in stable + ["crashing-bot"]:
        check(re.search(r"(?m)^\d+\s+%s\s" % name, table.stdout), label + ": the table has a row of " + name)
    document = client.run("status", "--json")
    bots = json.loads(document.stdout)["bots"]
    check([bot["name"] for bot in bots] == ["classic-bot", "current-bot", "crashing-bot"],
          label + ": status --json has one object per bot in list order: %s" % bots)
    check(all(set(bot) == COLUMNS for bot in bots), label + ": each with every column and the state: %s" % bots)
    check(bots[0]["number"] == 1 and isinstance(bots[0]["memory"], int) and bots[0]["state"] == "Started",
          label + ": typed values: %s" % bots[0])

    # stop and start of one bot: its row changes, the other's does not
    before = client.bots()
    stop = client.run("stop", "classic-bot")
    after = client.bots()
    check(stop.returncode == 0 and stop.stdout == "Stopped: classic-bot\n", label + ": stop: " + stop.stdout + stop.stderr)
    check(after["classic-bot"]["state"] == "None" and after["classic-bot"]["memory"] is None,
          label + ": the stopped bot has ended when stop returns: %s" % after["classic-bot"])
    other = ("state", "initialization_time_ms", "fails")
    check(all(after["current-bot"][key] == before["current-bot"][key] for key in other),
          label + ": the other bot's row is unchanged: %s / %s" % (before["current-bot"], after["current-bot"]))
    start = client.run("start", "classic-bot")
    check(start.returncode == 0 and start.stdout == "Start requested: classic-bot\n", label + ": start: " + start.stdout)
    check(client.wait_running(["classic-bot"]), label + ": the started bot runs again")
    check(client.bots()["current-bot"]["initialization_time_ms"] == before["current-bot"]["initialization_time_ms"],
          label + ": the other bot was not started again")

    # restart all: every bot ends and starts again
    starts = {name: client.started_in_log(name) for name in stable}
    restart = client.run("restart", "all")
    check(restart.returncode == 0 and restart.stdout.startswith("Stopped, start requested: classic-bot, current-bot"),
          label + ": restart all: " + restart.stdout + restart.stderr)
    check(client.wait_running(stable), label + ": the restarted bots run")
    check(all(client.started_in_log(name) == starts[name] + 1 for name in stable),
          label + ": each bot started once more: %s" % {name: client.started_in_log(name) for name in stable})

    # reload after a configuration file was added
    shutil.copy(os.path.join(root, "classic-bot.yml"), os.path.join(root, "added-bot.yml"))
    reload = client.run("reload")
    check(reload.returncode == 0 and reload.stdout == "Read the bot root folder: 1 new bots.\n",
          label + ": reload: " + reload.stdout + reload.stderr)
    check(client.wait_running(["added-bot"]), label + ": the added bot runs: %s" % client.bots().keys())

    log = client.run("log", "current-bot")
    check(log.returncode == 0 and log.stdout.startswith("\ufeff") and "\tStarted" in log.stdout,
          label + ": log prints the bot's log file: " + log.stdout[:200] + log.stderr)
    unknown = client.run("stop", "classic-bot", "nobody")
    check(unknown.returncode == 1 and "Unknown bot 'nobody'; nothing was done." in unknown.stderr,
          label + ": an unknown bot is an error naming it: " + unknown.stderr)
    check(client.bots()["classic-bot"]["state"] == "Started", label + ": and nothing was done")


class NotifySocket:
    """A datagram socket standing for the service manager; collects what comes."""

    def __init__(self, path):
        self.path = path
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.socket.bind(path)
        self.socket.settimeout(0.2)
        self.messages = []  # (time, text)
        self.done = False
        self.thread = threading.Thread(target=self.collect)
        self.thread.start()

    def collect(self):
        while not self.done:
            try:
                self.messages.append((time.time(), self.socket.recv(4096).decode()))
            except socket.timeout:
                pass

    def close(self):
        self.done = True
        self.thread.join()
        self.socket.close()


METRIC_NAME = r"[a-zA-Z_:][a-zA-Z0-9_:]*"
SAMPLE = re.compile(r'^(%s)(?:\{((?:[a-zA-Z_][a-zA-Z0-9_]*="(?:[^"\\\n]|\\[\\"n])*",?)*)\})? (\S+)$' % METRIC_NAME)
LABEL = re.compile(r'([a-zA-Z_][a-zA-Z0-9_]*)="((?:[^"\\\n]|\\[\\"n])*)"')


def parse_metrics(text):
    """Families {name: (type, help, [(sample name, labels, value)])} of the Prometheus text format; raises
    ValueError where the text breaks the format."""
    if not text.endswith("\n"):
        raise ValueError("the text does not end with a line feed")
    families, current = {}, None
    for line in text[:-1].split("\n"):
        if line.startswith("# HELP "):
            name, _, help_text = line[7:].partition(" ")
            if name in families or not re.fullmatch(METRIC_NAME, name):
                raise ValueError("HELP again or bad name: " + line)
            families[name] = [None, help_text, []]
            current = name
        elif line.startswith("# TYPE "):
            name, _, kind = line[7:].partition(" ")
            if name != current or kind not in ("counter", "gauge", "summary", "histogram", "untyped"):
                raise ValueError("TYPE without its HELP: " + line)
            families[name][0] = kind
        else:
            match = SAMPLE.match(line)
            if not match or match.group(1) != current:
                raise ValueError("not a sample of the current family: " + line)
            labels = {key: value.replace('\\"', '"').replace("\\n", "\n").replace("\\\\", "\\")
                      for key, value in LABEL.findall(match.group(2) or "")}
            families[current][2].append((match.group(1), labels, float(match.group(3))))
    return {name: tuple(family) for name, family in families.items()}


def console_checks(console, examples):
    work = tempfile.mkdtemp(prefix="movarix-control-e2e-")
    root = os.path.join(work, "bots")
    copy_examples(examples, root)
    notify = NotifySocket(os.path.join(work, "notify"))
    env = settings_env(work, NOTIFY_SOCKET=notify.path, WATCHDOG_USEC="1000000")
    client = Client(console, settings_env(work))
    none = client.run("status")
    check(none.returncode == 3 and "No movarix-console or movarix runs" in none.stderr,
          "status without a supervisor ends with 3 and says so: %s %s" % (none.returncode, none.stderr))
    supervisor = subprocess.Popen([console, "-root", root, "-startall", "-interval", str(INTERVAL), "-status", "0"],
                                  env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    try:
        check(wait_for(lambda: any(m == "READY=1" for _, m in notify.messages), 30), "READY=1 comes")
        check_commands(client, root, "console")

        # a client of another user is refused, and the supervisor goes on
        if os.geteuid() == 0:
            other = client.run("status", preexec_fn=lambda: (os.setgid(65534), os.setuid(65534)))
            check(other.returncode == 1 and other.stdout == "",
                  "a client run as nobody is refused: %s %s" % (other.returncode, other.stderr))
            check(client.run("status").returncode == 0, "the supervisor answers its own user afterwards")
        else:
            print("skipped the client of another user: the test does not run as root", flush=True)

        # WATCHDOG=1 at the tick rate
        window = 3.0
        started = time.time()
        time.sleep(window)
        beats = [t for t, m in notify.messages if m == "WATCHDOG=1" and started <= t < started + window]
        expected = window / INTERVAL
        check(expected * 0.5 <= len(beats) <= expected * 1.5 + 2,
              "WATCHDOG=1 at the tick rate: %d in %.0f s at %.1f s" % (len(beats), window, INTERVAL))

        supervisor.send_signal(signal.SIGHUP)
        check(wait_for(lambda: sum(m == "READY=1" for _, m in notify.messages) == 3, 30),
              "SIGHUP is told as a reload: %s" % [m for _, m in notify.messages if m != "WATCHDOG=1"])
        supervisor.send_signal(signal.SIGINT)
        code = supervisor.wait(timeout=60)
        check(code == 0, "the supervisor ends with 0 (got %s): %s" % (code, supervisor.stdout.read()))
    finally:
        if supervisor.poll() is None:
            supervisor.kill()
            supervisor.wait()
        notify.close()
    events = [m.split("\n")[0] for _, m in notify.messages if m not in ("WATCHDOG=1",) and not m.startswith("STATUS=")]
    check(events == ["READY=1", "RELOADING=1", "READY=1", "RELOADING=1", "READY=1", "STOPPING=1"],
          "the notify messages come in order (the reload command, then SIGHUP): %s" % events)
    statuses = [m for _, m in notify.messages if m.startswith("STATUS=")]
    check(statuses and all(re.fullmatch(r"STATUS=\d+ running(, \d+ \w+)*", s) for s in statuses),
          "STATUS= gives the bots by state: %s" % statuses)
    running = [int(s.split("=")[1].split()[0]) for s in statuses]
    check(running and running[0] < 3 and max(running) >= 3,
          "STATUS= follows the changes, from bots scheduled to all running: %s" % statuses)
    reload_at = next(t for t, m in notify.messages if m.startswith("RELOADING=1"))
    check(re.fullmatch(r"RELOADING=1\nMONOTONIC_USEC=\d+", next(m for _, m in notify.messages
                                                                 if m.startswith("RELOADING"))),
          "RELOADING=1 carries the time of the request")
    check(reload_at > next(t for t, m in notify.messages if m == "READY=1"), "the reload follows the first READY")
    time.sleep(0.2)
    check(not bot_processes(root), "no bot process is left")
    after = client.run("status")
    check(after.returncode == 3, "status after the end ends with 3")
    if failures() == 0:
        shutil.rmtree(work, ignore_errors=True)


FLOOD_LINES = 2000


def follow_checks(follower, followed):
    """The followed log of the flooding bot: every line once, in order, across the new files of the log."""
    follower.send_signal(signal.SIGINT)
    follower.wait(timeout=30)
    output = read(followed)
    numbers = [int(n) for n in re.findall(r"\bflood (\d+): ", output)]
    # The numbered lines: every one on standard error (odd), half of those on standard output (the others
    # are game totals); each stream in its order.
    expected = [n for n in range(FLOOD_LINES) if n % 2 == 1 or n % 8 in (4, 6)]
    streams_in_order = all(numbers_of == sorted(numbers_of) for numbers_of in
                           ([n for n in numbers if n % 2 == 1], [n for n in numbers if n % 2 == 0]))
    check(sorted(numbers) == expected and streams_in_order,
          "log -f prints every line of the flood once, in order: %d of %d lines, first missing %s" %
          (len(numbers), len(expected), next((n for n in expected if n not in numbers), None)))
    check(output.count("Local Date Time\tType\tMessage") >= 2, "log -f goes on in the log's new file")


def metrics_checks(console, examples):
    """The figures file of a run whose bots start, play and end, read as often as possible meanwhile; a
    log followed while its bot floods it into new files."""
    work = tempfile.mkdtemp(prefix="movarix-metrics-e2e-")
    root = os.path.join(work, "bots")
    copy_examples(examples, root)
    weird = 'we"ird\\bot'
    shutil.copy(os.path.join(root, "classic-bot.yml"), os.path.join(root, weird + ".yml"))
    with open(os.path.join(root, "flood.yml"), "w") as f:
        f.write('token: "x"\nsimulator:\n  startup_delay: 0.2\n  games: 0\n  flood_rate: 500\n'
                "  flood_count: %d\n" % FLOOD_LINES)
    roaming = os.path.join(work, "roaming", "Movarix", "Movarix")
    os.makedirs(roaming)
    with open(os.path.join(roaming, "Movarix.ini"), "w", newline="") as f:
        f.write("\ufeff\r\n[Log]\r\nLogFileSizeLimit=65536\r\n")  # the smallest: the flood needs new files
    metrics = os.path.join(work, "figures", "movarix.prom")
    os.makedirs(os.path.dirname(metrics))
    env = settings_env(work)
    client = Client(console, env)
    supervisor = subprocess.Popen([console, "-root", root, "-interval", "0.1", "-status", "0", "-metrics", metrics],
                                  env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    reads, broken, seen = 0, [], set()
    try:
        check(wait_for(lambda: os.path.exists(metrics), 30), "the figures file is written")
        followed = os.path.join(work, "followed.log")
        with open(followed, "w") as output:
            follower = subprocess.Popen([console, "log", "flood", "-f"], env=env, stdout=output)
        check(client.run("start", "current-bot", "classic-bot", "flood").returncode == 0, "three bots are started")
        deadline = time.time() + 6
        while time.time() < deadline:
            text = read(metrics)
            reads += 1
            try:
                families = parse_metrics(text)
                seen.add(text)
            except ValueError as e:
                broken.append("%s:\n%s" % (e, text))
        last = parse_metrics(read(metrics))
        check(wait_for(lambda: "Flood done" in client.run("log", "flood").stdout, 60), "the flood has ended")
        time.sleep(0.5)  # two looks of the follower
        follow_checks(follower, followed)
    finally:
        supervisor.send_signal(signal.SIGINT)
        supervisor.wait(timeout=60)
    check(not broken, "every read of the file parses (%d reads): %s" % (reads, broken[:1]))
    check(len(seen) > 3, "the file changed while it was read: %d versions" % len(seen))
    types = {name: family[0] for name, family in last.items()}
    for name, kind in {"movarix_bot_state": "gauge", "movarix_bot_memory_bytes": "gauge",
                       "movarix_bot_errors_total": "counter", "movarix_bot_value_errors_total": "counter",
                       "movarix_bot_fails_total": "counter", "movarix_bot_played_games_total": "counter",
                       "movarix_bot_games_won_total": "counter", "movarix_bot_games_lost_total": "counter",
                       "movarix_bot_games_drawn_total": "counter",
                       "movarix_bot_used_games": "gauge", "movarix_bots": "gauge",
                       "movarix_restarts_total": "counter"}.items():
        check(types.get(name) == kind, "%s is a %s: %s" % (name, kind, types.get(name)))
    states = {labels["bot"]: labels["state"] for _, labels, _ in last["movarix_bot_state"][2]}
    check(states.get(weird) == "idle", "a name with a quote and a backslash comes back from its label: %s" % states)
    check(states.get("current-bot") == "running", "the started bot runs: %s" % states)
    played = {labels["bot"]: value for _, labels, value in last["movarix_bot_played_games_total"][2]}
    check(played.get("current-bot", 0) >= 1, "games played are counted: %s" % played)
    # the simulator's account wins its first game
    won = {labels["bot"]: value for _, labels, value in last["movarix_bot_games_won_total"][2]}
    check(won.get("current-bot", 0) >= 1 and weird not in won, "games won are counted where known: %s" % won)
    check(not [f for f in os.listdir(os.path.dirname(metrics)) if f != "movarix.prom"], "no temporary file is left")
    if failures() == 0:
        shutil.rmtree(work, ignore_errors=True)


def desktop_checks(program, console, examples):
    work = tempfile.mkdtemp(prefix="movarix-control-desktop-e2e-")
    root = os.path.join(work, "bots")
    copy_examples(examples, root)
    roaming = os.path.join(work, "roaming", "Movarix", "Movarix")
    local = os.path.join(work, "local", "Movarix", "Movarix")
    runtime = os.path.join(work, "runtime")
    os.makedirs(roaming)
    os.makedirs(local)
    os.makedirs(runtime, mode=0o700)
    with open(os.path.join(roaming, "Movarix.ini"), "w", newline="") as f:
        f.write("\ufeff\r\n[Bots]\r\nRootDirectory=%s/\r\nSupervisionInterval=200\r\n"
                "\r\n[Engines]\r\nStartBotsAfterApplicationStart=1\r\n" % root)
    with open(os.path.join(local, "Movarix.ini"), "w", newline="") as f:
        f.write("\ufeff\r\n[Statistics]\r\nRunCount=3\r\n")  # not the first run: no folder dialog
    env = settings_env(work, XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="xcb")
    client = Client(console, env)
    program_process = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        check(wait_for(lambda: client.run("status").returncode == 0, 60), "the desktop program answers status")
        sockets = [name for name in os.listdir(os.path.join(runtime, "Movarix")) if name.endswith(".sock")]
        check(len(sockets) == 1 and os.stat(os.path.join(runtime, "Movarix")).st_mode & 0o777 == 0o700 and
              os.stat(os.path.join(runtime, "Movarix", sockets[0])).st_mode & 0o777 == 0o600,
              "its socket lies in the runtime folder, private: %s" % sockets)
        check_commands(client, root, "desktop")
        program_process.send_signal(signal.SIGTERM)
        check(program_process.wait(timeout=60) == 0, "SIGTERM ends the desktop program with 0")
    finally:
        if program_process.poll() is None:
            program_process.kill()
            program_process.wait()
        for pid in bot_processes(root):
            os.kill(pid, signal.SIGKILL)
    check(not os.listdir(os.path.join(runtime, "Movarix")), "the socket goes with the program")
    check(client.run("status").returncode == 3, "status after the end ends with 3")
    if failures() == 0:
        shutil.rmtree(work, ignore_errors=True)


def main():
    if sys.argv[1] == "console":
        console, examples = sys.argv[2:4]
        console_checks(console, examples)
        metrics_checks(console, examples)
    else:
        program, console, examples = sys.argv[2:5]
        desktop_checks(program, console, examples)
    return summary()


sys.exit(main())
