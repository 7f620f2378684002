#!/usr/bin/env python3
"""End-to-end test of movarix-console on a root folder of simulated bots.

Usage: console_end_to_end.py <movarix-console> <simulator lichess-bot.py>

Runs the program with its settings and logs in a temporary folder, checks that the bots start one after
another, that SIGINT ends the program with exit code 0 and leaves no process behind, that every bot's log
ends with "Stopped", and what the settings files and the main log hold. Prints "N passed, N failed".
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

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

passed = 0
failed = 0


def check(condition, what):
    global passed, failed
    if condition:
        passed += 1
    else:
        failed += 1
        print("FAILED: " + what, flush=True)


def read(path):
    with open(path, "rb") as f:
        return f.read().decode("utf-8", "replace")


def descendants(pid):
    """The processes whose parent chain reaches pid."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                fields = read("/proc/%s/stat" % entry).rsplit(")", 1)[1].split()
                parents[int(entry)] = int(fields[1])
            except OSError:
                pass
    found, frontier = set(), {pid}
    while frontier:
        frontier = {p for p, parent in parents.items() if parent in frontier} - found
        found |= frontier
    return found


def bot_processes(root):
    """Processes still running from the test's bot root folder."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if root in read("/proc/%s/cmdline" % entry).replace("\0", " "):
                    found.append(int(entry))
            except OSError:
                pass
    return found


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
               LoggingLevel="Information")
    local = os.path.join(work, "local", "Movarix", "Movarix")
    command = [PROGRAM, "-root", root, "-startall", "-interval", "0.2", "-status", "0"]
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
        check("-multiinst" in second.stdout + second.stderr, "the second instance says why: " + second.stderr)

        children = descendants(program.pid)
        check(len(children) >= 4, "bots and a grandchild run under the program")
        program.send_signal(signal.SIGINT)
        code = program.wait(timeout=30)
        check(code == 0, "SIGINT ends the program with exit code 0 (got %s)" % code)
        time.sleep(0.2)
        check(not bot_processes(root), "no bot process is left after the end")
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

    shutil.rmtree(work, ignore_errors=True)
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


sys.exit(main())
