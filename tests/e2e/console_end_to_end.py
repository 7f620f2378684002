#!/usr/bin/env python3
"""End-to-end test of movarix-console on a root folder of simulated bots.

Usage: console_end_to_end.py <movarix-console> <simulator lichess-bot.py>

Runs the program with its settings and logs in a temporary folder, checks that the bots start one after
another, that SIGINT ends the program with exit code 0 and leaves no process behind, that every bot's log
ends with "Stopped", and what the settings files and the main log hold. Then, with bots that run as
lichess-bot does (helpers in the bot's process group, an engine in a group of its own): the program killed
with SIGKILL and started again runs no bot twice and leaves none behind, and a second SIGINT while bots
are being stopped kills them at once. Prints "N passed, N failed".
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from e2e_checks import bot_processes, check, read, summary, wait_for

PROGRAM, SIMULATOR = sys.argv[1], sys.argv[2]
CONFIG = """token: "x"
simulator:
  startup_delay: {delay}
  games: 1
  game_length: 0.3
  game_gap: 0.2
  output_form: {form}
  grandchild: {grandchild}
"""
STRUCTURED = """token: "x"
simulator:
  startup_delay: 0.2
  games: 0
  helpers: 2
  grandchild: engine
  stop_delay: {stop_delay}
  ignore_sigint: {ignore}
"""


def may_lower_nice():
    """Whether this process may lower its nice value: a child tries."""
    child = os.fork()
    if child == 0:
        try:
            os.setpriority(os.PRIO_PROCESS, 0, os.getpriority(os.PRIO_PROCESS, 0) - 1)
            os._exit(0)
        except OSError:
            os._exit(1)
    return os.waitpid(child, 0)[1] == 0


def descendants(pid):
    """The processes whose parent chain reaches pid."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            stat = read("/proc/%s/stat" % entry)
            if stat:
                parents[int(entry)] = int(stat.rsplit(")", 1)[1].split()[1])
    found, frontier = set(), {pid}
    while frontier:
        frontier = {p for p, parent in parents.items() if parent in frontier} - found
        found |= frontier
    return found


class Console:
    """movarix-console running on its own settings folder, its output read line by line."""

    def __init__(self, work, arguments, env):
        self.work = work
        self.lines = []
        self.process = subprocess.Popen([PROGRAM] + arguments, env=env, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True)
        os.set_blocking(self.process.stdout.fileno(), False)

    def wait_for(self, predicate, seconds=30):
        """Reads output until a line satisfies the predicate; that line, or None when time ran out."""
        deadline = time.time() + seconds
        while time.time() < deadline:
            line = self.process.stdout.readline()
            if not line:
                if self.process.poll() is not None:
                    return None
                time.sleep(0.05)
                continue
            self.lines.append(line)
            if predicate(line):
                return line
        return None

    def output(self):
        return "".join(self.lines)

    def stop(self):
        """SIGINT, then the exit code."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGINT)
        try:
            code = self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            code = self.process.wait()
        rest = self.process.stdout.read()
        if rest:
            self.lines.append(rest)
        return code


def settings_env(work):
    return dict(os.environ, APPDATA=os.path.join(work, "roaming"), localappdata=os.path.join(work, "local"),
                HOME=work, LoggingLevel="Information")


def write_bot(folder, name, delay=0.3):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "w") as f:
        f.write(CONFIG.format(delay=delay, form="classic", grandchild="none"))
    shutil.copy(SIMULATOR, os.path.join(folder, "lichess-bot.py"))


def stored_root(work):
    path = os.path.join(work, "roaming", "Movarix", "Movarix", "Movarix.ini")
    for line in read(path).split("\r\n") if os.path.exists(path) else []:
        if line.startswith("RootDirectory="):
            return line[len("RootDirectory="):]
    return None


def command_line_habits():
    """Help, version, GNU spellings, and arguments that are wrong: none of them stores a root folder."""
    work = tempfile.mkdtemp(prefix="movarix-e2e-args-")
    env = settings_env(work)
    kept = os.path.join(work, "kept") + "/"
    os.makedirs(kept)
    settings = os.path.join(work, "roaming", "Movarix", "Movarix")
    os.makedirs(settings)
    with open(os.path.join(settings, "Movarix.ini"), "wb") as f:
        f.write(("\ufeff\r\n[Bots]\r\nRootDirectory=" + kept + "\r\n").encode("utf-8"))
    a_file = os.path.join(work, "a-file")
    open(a_file, "w").close()
    time_error = "is time, seconds (15, 0.5), minutes:seconds (1:30) or hours:minutes:seconds (1:00:00) expected"
    cases = [
        (["--help"], 0, ["Usage: movarix-console ", "-h, --help", "-version", "-root <folder>"], ["-minimized"]),
        (["-h"], 0, ["Parameter           Description", "-memory-limit <MB>", "-nice <0-19>"], []),
        (["--version"], 0, ["movarix-console (Movarix) "], ["Parameter"]),
        (["-version"], 0, ["movarix-console (Movarix) "], []),
        (["-minimized"], 1, ["Unknown command line argument 'minimized'."], []),
        (["-root"], 1, ["Argument 'root' needs a value: -root <folder>."], []),
        (["--root"], 1, ["Argument 'root' needs a value: -root <folder>."], []),
        (["-interval"], 1, ["Argument 'interval' needs a value: -interval <time>."], []),
        (["-interval", "abc"], 1, ["Argument 'interval' " + time_error + " but token 'abc' found."], []),
        (["-interval", "-5"], 1, ["Argument 'interval' " + time_error + " but token '-5' found."], []),
        (["--interval=-5"], 1, ["Argument 'interval' " + time_error + " but token '-5' found."], []),
        (["-nice", "20"], 1, ["Argument 'nice' is a whole number from 0 to 19 expected but token '20' found."], []),
        (["--memory-limit=1.5"], 1, ["Argument 'memory-limit' is a whole number from 0 to 1073741824 expected "
                                     "but token '1.5' found."], []),
        (["-root", os.path.join(work, "missing")], 1, ["cannot be read", "No such file or directory"], []),
        (["--root=" + a_file], 1, ["is a file, not a folder."], []),
    ]
    for arguments, code, expected, unexpected in cases:
        run = subprocess.run([PROGRAM] + arguments, env=env, capture_output=True, text=True, timeout=30)
        output = run.stdout + run.stderr
        check(run.returncode == code, "%s ends with %d (got %d): %s" % (arguments, code, run.returncode, output))
        for text in expected:
            check(text in output, "%s prints %r: %s" % (arguments, text, output))
        for text in unexpected:
            check(text not in output, "%s does not print %r: %s" % (arguments, text, output))
        check(stored_root(work) == kept, "%s leaves the stored root folder as it was: %s" % (arguments, stored_root(work)))

    # a folder that exists is stored once it was read; "~" is the home folder
    os.makedirs(os.path.join(work, "bots"))
    console = Console(work, ["--root=~/bots", "--status=0"], env)
    read_line = console.wait_for(lambda line: "No yml files found" in line)
    code = console.stop()
    check(read_line is not None and code == 0, "--root=~/bots is read and the run ends with 0: " + console.output())
    check(stored_root(work) == os.path.join(work, "bots") + "/", "the folder read is stored: %s" % stored_root(work))
    shutil.rmtree(work, ignore_errors=True)


def reread_root_folder():
    """SIGHUP re-reads the bot root folder: a folder that is gone or a file changes nothing, new bots start."""
    work = tempfile.mkdtemp(prefix="movarix-e2e-hup-")
    root = os.path.join(work, "bots")
    write_bot(root, "a.yml")
    console = Console(work, ["-root", root, "-startall", "-interval", "0.2", "-status", "0"], settings_env(work))
    try:
        check(console.wait_for(lambda line: line.rstrip().endswith("a: Running")) is not None,
              "bot a runs: " + console.output())
        away = root + ".away"
        for damage in ("missing", "file"):
            os.rename(root, away)
            if damage == "file":
                open(root, "w").close()
            console.process.send_signal(signal.SIGHUP)
            check(console.wait_for(lambda line: "Reading the bot root folder again." in line) is not None,
                  "SIGHUP reads the root folder again: " + console.output())
            time.sleep(0.5)
            check(console.process.poll() is None, "the program goes on with a %s root folder" % damage)
            check(len(bot_processes(root)) >= 1, "bot a still runs with a %s root folder" % damage)
            if damage == "file":
                os.remove(root)
            os.rename(away, root)
        # the same error a second time within a minute is counted, and the count shown at the end
        failed_reads = console.output().count("Error: The bot root folder could not be read again")
        check(failed_reads == 1, "a failed re-read is reported as an error, once: " + console.output())
        if os.geteuid() != 0:
            os.chmod(root, 0)
            console.process.send_signal(signal.SIGHUP)
            check(console.wait_for(lambda line: line.startswith("Error: ") and "Permission denied" in line) is not None,
                  "an unreadable root folder is reported: " + console.output())
            os.chmod(root, 0o755)
        else:
            print("skipped the unreadable root folder: permissions do not hold for root", flush=True)
        write_bot(os.path.join(root, "new"), "b.yml")
        console.process.send_signal(signal.SIGHUP)
        check(console.wait_for(lambda line: line.rstrip().endswith("b: Running")) is not None,
              "a bot added by the re-read starts in a -startall run: " + console.output())
        check("Fatal" not in console.output(), "nothing fatal: " + console.output())
    finally:
        code = console.stop()
    check(code == 0, "the run ends with exit code 0 after failed re-reads (got %s)" % code)
    check("not found. (repeated 1 time within a minute)" in console.output(),
          "the repeated error is counted: " + console.output())
    time.sleep(0.2)
    check(not bot_processes(root), "no bot process is left after the end")
    shutil.rmtree(work, ignore_errors=True)


class StructuredConsole:
    """movarix-console on a bot root folder, its output read as it comes."""

    def __init__(self, env, root, *extra):
        self.process = subprocess.Popen([PROGRAM, "-root", root, "-startall", "-interval", "0.2", "-status", "0",
                                         *extra], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        text=True)
        os.set_blocking(self.process.stdout.fileno(), False)
        self.output = []

    def read(self):
        while True:
            line = self.process.stdout.readline()
            if not line:
                return
            self.output.append(line)

    def wait_for(self, condition, seconds):
        deadline = time.time() + seconds
        while time.time() < deadline:
            self.read()
            if condition():
                return True
            time.sleep(0.05)
        self.read()
        return condition()

    def running(self):
        """The bots whose last status line says they run."""
        state = {}
        for line in self.output:
            if line.startswith("Information: ") and ": " in line[13:]:
                name, status = line[13:].rstrip("\n").split(": ", 1)
                state[name] = status
        return {name for name, status in state.items() if status == "Running"}

    def text(self):
        self.read()
        return "".join(self.output)

    def end(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def parent(pid):
    stat = read("/proc/%d/stat" % pid)
    return int(stat.rsplit(")", 1)[1].split()[1]) if stat else 0


def main_processes(root):
    """The bots' main processes (not helpers or engines) by configuration file. A main process that is
    starting a helper has a copy of itself for a moment, until the copy runs the helper: not counted."""
    found = {}
    for pid in bot_processes(root):
        words = read("/proc/%d/cmdline" % pid).split("\0")
        if len(words) > 2 and words[1] == "lichess-bot.py":
            found.setdefault(words[-2], []).append(pid)
    return {config: [pid for pid in pids if parent(pid) not in pids] for config, pids in found.items()}


def structured_bots(work, env):
    """Bots with lichess-bot's process structure: killed supervisor, restart, second interrupt."""
    root = os.path.join(work, "structured")
    names = {"calm.yml": (0.5, "false"), "slow.yml": (1.5, "false"), "deaf.yml": (0, "true")}
    os.makedirs(root)
    for name, (stop_delay, ignore) in names.items():
        with open(os.path.join(root, name), "w") as f:
            f.write(STRUCTURED.format(stop_delay=stop_delay, ignore=ignore))
    shutil.copy(SIMULATOR, os.path.join(root, "lichess-bot.py"))
    ini = os.path.join(work, "roaming", "Movarix", "Movarix", "Movarix.ini")
    with open(ini, "rb") as f:
        settings = f.read().decode("utf-8")
    with open(ini, "wb") as f:
        f.write(settings.replace("[Bots]", "[Bots]\r\nStopTimeout=2000", 1).encode("utf-8"))

    first = StructuredConsole(env, root, "-multiinst")
    try:
        check(first.wait_for(lambda: len(first.running()) == 3, 60), "three structured bots run: " + first.text())
        bots = lambda: set(bot_processes(root)) - {first.process.pid}
        check(wait_for(lambda: len(bots()) == 12, 20), "each bot runs 4 processes: %s" % bots())
        first.process.kill()  # SIGKILL: no chance to stop anything
        first.process.wait()
    finally:
        first.end()
    # The parent-death interrupt ends the bots that listen to it; the deaf one runs on.
    time.sleep(3)
    survivors = main_processes(root)
    check(list(survivors) == [os.path.join(root, "deaf.yml")], "only the deaf bot outlives its supervisor: %s" % survivors)

    second = StructuredConsole(env, root, "-multiinst")
    try:
        twice = []

        def all_running():
            mains = main_processes(root)
            twice.extend(config for config, pids in mains.items() if len(pids) > 1)
            return len(second.running()) == 3

        check(second.wait_for(all_running, 60), "the bots run again: " + second.text())
        check(not twice, "no bot runs twice: %s" % twice)
        check("Stopping bot 'deaf' (process" in second.text() and "left running by an earlier run" in second.text(),
              "the leftover bot is stopped and reported: " + second.text())
        bots = lambda: set(bot_processes(root)) - {second.process.pid}
        check(wait_for(lambda: len(bots()) == 12, 20), "each bot runs 4 processes again: %s" % bots())
        second.process.send_signal(signal.SIGINT)
        check(second.wait_for(lambda: "Stopping 3 bots; press Ctrl+C again to kill them at once." in second.text(), 10),
              "the first interrupt says how to kill at once: " + second.text())
        time.sleep(0.6)  # an interrupt within half a second of the first is taken for the same one
        started = time.time()
        second.process.send_signal(signal.SIGINT)
        code = second.process.wait(timeout=30)
        took = time.time() - started
        check(code == 0, "the second interrupt ends the program with 0 (got %s)" % code)
        check(took < 1.5, "the second interrupt kills at once (%.2f s)" % took)
        time.sleep(0.2)
        check(not bot_processes(root), "nothing of the bots is left: %s" % bot_processes(root))
    finally:
        second.end()


def main():
    work = tempfile.mkdtemp(prefix="movarix-e2e-")
    root = os.path.join(work, "bots")
    os.makedirs(os.path.join(root, "sub"))
    bots = {"a.yml": (0.3, "classic", "none"), "b.yml": (0.3, "current", "group"), "sub/c.yml": (0.3, "classic", "none")}
    for name, (delay, form, grandchild) in bots.items():
        with open(os.path.join(root, name), "w") as f:
            f.write(CONFIG.format(delay=delay, form=form, grandchild=grandchild))
        shutil.copy(SIMULATOR, os.path.join(os.path.dirname(os.path.join(root, name)), "lichess-bot.py"))
    env = dict(os.environ, APPDATA=os.path.join(work, "roaming"), localappdata=os.path.join(work, "local"),
               LoggingLevel="Information", TEMP=os.path.join(work, "temp"))
    os.makedirs(env["TEMP"])
    local = os.path.join(work, "local", "Movarix", "Movarix")
    command = [PROGRAM, "-root", root, "-startall", "-interval", "0.2", "-status", "0", "-nice", "3"]
    program = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    try:
        # wait until all three bots are connected ("Started") or time runs out
        deadline = time.time() + 30
        started = set()
        output = []
        os.set_blocking(program.stdout.fileno(), False)
        while time.time() < deadline and len(started) < 3:
            line = program.stdout.readline()
            if not line:
                time.sleep(0.05)
                continue
            output.append(line)
            if line.startswith("Information: ") and line.rstrip().endswith(": Running"):
                started.add(line.split(": ")[1])
        check(len(started) == 3, "all three bots connect; output: " + "".join(output))

        second = subprocess.run(command, env=env, capture_output=True, text=True, timeout=30)
        check(second.returncode == 1, "a second instance on the same settings ends with 1")
        check("Another movarix-console (process %d) supervises" % program.pid in second.stdout + second.stderr,
              "the second instance says why: " + second.stderr)
        beside = subprocess.run(command + ["-multiinst"], env=env, capture_output=True, text=True, timeout=30)
        check(beside.returncode == 1, "-multiinst on the same settings ends with 1 as well")

        children = descendants(program.pid)
        check(len(children) >= 4, "bots and a grandchild run under the program")
        # a program that runs nicer cannot raise its bots above itself, unless it may (as root may)
        expected_nice = 3 if may_lower_nice() else max(3, os.getpriority(os.PRIO_PROCESS, 0))
        nice = {pid: os.getpriority(os.PRIO_PROCESS, pid) for pid in children}
        check(all(value == expected_nice for value in nice.values()), "-nice 3: the bots run at nice 3: %s" % nice)
        # each bot plays one game, which its account wins
        results = os.path.join(local, "GameResults.tsv")
        check(wait_for(lambda: read(results).count("1\t0\t0\tSimulatedBot\t") == 3, 20),
              "the results file holds each bot's win: " + read(results))
        announced = []

        def stop_announced():
            for line in iter(program.stdout.readline, ""):
                announced.append(line)
                if "Stopping 3 bots; press Ctrl+C again to kill them at once." in line:
                    return True
            return False

        program.send_signal(signal.SIGINT)
        check(wait_for(stop_announced, 10), "the stop is announced: " + "".join(announced))
        # Right behind the first, as `timeout` sends its signal to the program and again to its process group:
        # the same request, so the stop stays graceful.
        program.send_signal(signal.SIGINT)
        code = program.wait(timeout=30)
        rest = program.stdout.read() or ""
        check(code == 0, "SIGINT ends the program with exit code 0 (got %s)" % code)
        table = rest[rest.rfind("Score %"):]
        check("Score %" in rest and table.count("SimulatedBot") == 3,
              "the status table at the end shows the accounts and scores: " + rest)
        check("Killing the bots." not in rest, "an interrupt right behind the first stops the bots gracefully: " + rest)
        time.sleep(0.2)
        check(not bot_processes(root), "no bot process is left after the end")
        left = [os.path.join(d, f) for d, _, files in os.walk(env["TEMP"]) for f in files]
        check(not any("/Bots/" in path for path in left), "no bot's temporary folder is left: %s" % left)
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()

    logs = [os.path.join(local, f) for f in os.listdir(local) if f.endswith(".log")]
    check(len(logs) == 3, "three bot logs: %s" % logs)
    for log in logs:
        check(read(log).rstrip("\r\n").endswith("Stopped"), log + " ends with Stopped")
    roaming_ini = read(os.path.join(work, "roaming", "Movarix", "Movarix", "Movarix.ini"))
    check("[Bots]" in roaming_ini and "RootDirectory=" in roaming_ini and "RestartBotFails=" in roaming_ini,
          "Movarix.ini holds the bot settings: " + roaming_ini)
    check("[Statistics]" in read(os.path.join(local, "Movarix.ini")), "the local settings hold the statistics")
    main_log = read(os.path.join(local, "Log", "Movarix.log"))
    lines = [l for l in main_log.split("\r\n") if l]
    check(len(lines) > 2 and lines[1].split("\t")[2].startswith("Started Version "), "the main log starts with Started Version")
    check(lines[-1].endswith("\tFinished"), "the main log ends with Finished")

    help_run = subprocess.run([PROGRAM, "-h"], env=env, capture_output=True, text=True, timeout=30)
    check(help_run.returncode == 0 and "-root <folder>" in help_run.stdout, "-h prints the help and ends with 0")
    no_root = subprocess.run([PROGRAM, "-multiinst"], env=dict(env, APPDATA=os.path.join(work, "empty")),
                             capture_output=True, text=True, timeout=30)
    check(no_root.returncode == 1, "without a root folder the program ends with 1")

    structured_bots(work, env)

    shutil.rmtree(work, ignore_errors=True)
    command_line_habits()
    reread_root_folder()
    return summary()


sys.exit(main())
