#!/usr/bin/env python3
"""End-to-end test of the desktop program movarix under a real X server (run it inside xvfb-run).

Usage: desktop_end_to_end.py <movarix> <movarix-console> <examples/bots folder> <screenshot file>

On a copy of the example bot root folder, with "Start Bots After Application Starts" switched on and the
settings and logs in a temporary folder, it checks that:
- movarix started while movarix-console supervises the same settings shows why and ends with 1;
- movarix (started with a toolkit option) starts every bot; a picture of its window is saved once all have
  connected;
- a second movarix, a movarix -multiinst and a movarix-console on the same settings end with 1, naming the
  running movarix;
- File > Restart Application, chosen with the keyboard and confirmed, ends the program with 0 and starts it
  again with the same command line, the toolkit option included;
- Ctrl+Q, confirmed with the keyboard, shows the bots stopping; a movarix started 0.3 s later says that it
  waits, shows its main window once the first has ended (within "StopTimeout" plus 10 s) and runs the bots;
- Ctrl+Q, confirmed, ends that one with exit code 0, every bot log ends with "Stopped", the main log with
  "Finished", and no bot process is left;
- at no moment does a bot run twice.
Prints "N passed, N failed".
"""

import ctypes
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

from e2e_checks import bot_processes, check, failures, read, summary, wait_for

PROGRAM, CONSOLE, EXAMPLES, SCREENSHOT = sys.argv[1:5]
PR_SET_CHILD_SUBREAPER = 36
STOP_TIMEOUT = 10  # seconds, the default of "StopTimeout"
MAIN_WINDOW = "^(\u2603 )?Movarix( \u2603)?$"


def xdotool(*arguments):
    result = subprocess.run(["xdotool"] + list(arguments), capture_output=True, text=True, timeout=30)
    return result.stdout.split()


def window(pid, title):
    """The visible window of the process whose name matches the regular expression title, or None."""
    for candidate in xdotool("search", "--onlyvisible", "--name", title):
        if xdotool("getwindowpid", candidate) == [str(pid)]:
            return candidate
    return None


def keys(window_id, *names):
    """Gives the window the keyboard focus and types the keys one after another."""
    xdotool("windowfocus", "--sync", window_id)
    for name in names:
        xdotool("key", "--clearmodifiers", name)
        time.sleep(0.3)


def answer(pid, title, key="Return"):
    """Waits for the process's dialog of that title and answers it with the key."""
    dialog = wait_for(lambda: window(pid, title), 30)
    if check(dialog is not None, "a dialog '%s' of process %s appears" % (title, pid)):
        keys(dialog, key)


def reap(pid, timeout):
    """The exit code of a child process (adopted ones included), or None when it did not end in time."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done == pid:
            return os.waitstatus_to_exitcode(status)
        time.sleep(0.1)
    return None


def children_named(name):
    """Processes whose parent is this script and whose program is name."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            stat = read("/proc/%s/stat" % entry)
            if stat and int(stat.rsplit(")", 1)[1].split()[1]) == os.getpid() and \
                    read("/proc/%s/comm" % entry).strip() == name:
                found.append(int(entry))
    return found


def choose_file_menu_item(pid, moves):
    """Opens the File menu of the main window with its mnemonic, moves by the keys and chooses the item."""
    main = wait_for(lambda: window(pid, MAIN_WINDOW), 30)
    if check(main is not None, "the main window of %s is shown" % pid):
        keys(main, "alt+f", *moves, "Return")


def main_processes(root):
    """The bots' main processes by configuration file."""
    found = {}
    for pid in bot_processes(root):
        words = read("/proc/%d/cmdline" % pid).split("\0")
        if len(words) > 2 and words[1] == "lichess-bot.py":
            found.setdefault(words[-2], []).append(pid)
    return found


class TwiceWatch(threading.Thread):
    """Looks at the bots' main processes every 50 ms and keeps every configuration seen running twice."""

    def __init__(self, root):
        super().__init__(daemon=True)
        self.root = root
        self.twice = set()
        self.done = threading.Event()

    def run(self):
        while not self.done.wait(0.05):
            self.twice.update(config for config, pids in main_processes(self.root).items() if len(pids) > 1)


def connections(logs):
    """How often the bots have connected so far, by log."""
    return [read(log).count("now connected") for log in logs]


def exit_with_ctrl_q(pid):
    """Ctrl+Q in the main window, the question answered with Return (Yes)."""
    main = wait_for(lambda: window(pid, MAIN_WINDOW), 30)
    if check(main is not None, "the main window of %s is shown" % pid):
        keys(main, "ctrl+q")
        answer(pid, "^Confirmation")


def display_ready():
    """Whether the X server answers (it may still be starting when this script begins)."""
    return subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True, timeout=30).returncode == 0


def main():
    check(wait_for(display_ready, 30), "the X server answers")
    # A restarted program is adopted by this script, so that its end can be waited for.
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    work = tempfile.mkdtemp(prefix="movarix-desktop-e2e-")
    root = os.path.join(work, "bots")
    shutil.copytree(EXAMPLES, root, symlinks=True)
    roaming = os.path.join(work, "roaming", "Movarix", "Movarix")
    local = os.path.join(work, "local", "Movarix", "Movarix")
    runtime = os.path.join(work, "runtime")
    os.makedirs(roaming)
    os.makedirs(local)
    os.makedirs(runtime, mode=0o700)
    roaming_ini = os.path.join(roaming, "Movarix.ini")
    with open(roaming_ini, "w", newline="") as f:
        f.write("\ufeff\r\n[Bots]\r\nRootDirectory=%s/\r\nSupervisionInterval=200\r\n" % root)
    with open(os.path.join(local, "Movarix.ini"), "w", newline="") as f:
        f.write("\ufeff\r\n[Statistics]\r\nRunCount=3\r\n")  # not the first run: no folder dialog
    env = dict(os.environ, APPDATA=os.path.join(work, "roaming"), localappdata=os.path.join(work, "local"),
               XDG_RUNTIME_DIR=runtime, LoggingLevel="Information", QT_QPA_PLATFORM="xcb")
    lock = os.path.join(roaming, "Movarix.lock")
    bot_logs = [os.path.join(local, name) for name in ("classic-bot.log", "current-bot.log", "crashing-bot.log")]
    main_log = os.path.join(local, "Log", "Movarix.log")
    started = []
    watch = TwiceWatch(root)
    watch.start()

    def start(command, **options):
        """Starts a program; what it writes to standard error is kept in the work folder for a look."""
        if "stderr" not in options:
            options["stderr"] = open(os.path.join(work, "stderr-%d.txt" % len(started)), "w")
        process = subprocess.Popen(command, env=env, **options)
        started.append(process.pid)
        return process

    try:
        # movarix-console holds the settings: movarix explains it and ends with 1.
        console = start([CONSOLE, "-status", "0"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        check(wait_for(lambda: read(lock).startswith("movarix-console "), 30), "the console takes the lock")
        refused = start([PROGRAM])
        answer(refused.pid, "^Error")
        check(reap(refused.pid, 30) == 1, "movarix ends with 1 while movarix-console runs")
        # The console writes the main log; the refused program wrote a log of the next free name.
        logs = "".join(read(os.path.join(local, "Log", name)) for name in os.listdir(os.path.join(local, "Log")))
        check(re.search(r"Another movarix-console \(process %d\) supervises" % console.pid, logs),
              "a main log names the console holding the settings")
        console.send_signal(signal.SIGINT)
        check(reap(console.pid, 30) == 0, "the console ends with 0")

        with open(roaming_ini, "a", newline="") as f:
            f.write("\r\n[Engines]\r\nStartBotsAfterApplicationStart=1\r\n")
        program = start([PROGRAM, "-style", "Fusion"])
        connected = wait_for(lambda: all("now connected" in read(log) for log in bot_logs), 60)
        check(connected, "every bot connects")
        main = wait_for(lambda: window(program.pid, MAIN_WINDOW), 30)
        if check(main is not None, "the main window is shown"):
            # Wide enough for every column, and active, as a user would look at it.
            xdotool("windowmove", "--sync", main, "0", "0")
            xdotool("windowsize", "--sync", main, "1560", "300")
            xdotool("windowfocus", "--sync", main)
            time.sleep(1)  # the window shows a change within half a second
            subprocess.run(["import", "-window", main, SCREENSHOT], timeout=30)
        check(os.path.exists(SCREENSHOT), "a screenshot of the window")

        second = start([PROGRAM])
        check(reap(second.pid, 30) == 1, "a second movarix ends with 1")
        beside = start([PROGRAM, "-multiinst"])
        answer(beside.pid, "^Error")
        check(reap(beside.pid, 30) == 1, "movarix -multiinst on the same settings ends with 1")
        other = subprocess.run([CONSOLE, "-status", "0"], env=env, capture_output=True, text=True, timeout=30)
        check(other.returncode == 1, "movarix-console ends with 1 while movarix runs")
        check("Another movarix (process %d)" % program.pid in other.stderr, "it names movarix: " + other.stderr)

        # File > Restart Application (the second item), confirmed: a new movarix with the same command line.
        command_line = read("/proc/%d/cmdline" % program.pid)
        choose_file_menu_item(program.pid, ["Down"])
        answer(program.pid, "^Confirmation")
        check(reap(program.pid, 60) == 0, "the restarted program ended with 0")
        restarted = wait_for(lambda: children_named("movarix"), 30)
        if check(restarted, "the program started again"):
            started.append(restarted[0])
            check(read("/proc/%d/cmdline" % restarted[0]) == command_line, "with the same command line")
            check(wait_for(lambda: read(lock).startswith("movarix %d" % restarted[0]), 30),
                  "the new program holds the settings")
            check(wait_for(lambda: all(n >= 2 for n in connections(bot_logs)), 60), "the bots connect again")
            # Ctrl+Q, confirmed; a new start 0.3 s later waits for the bots to stop, then runs them.
            before = connections(bot_logs)
            exit_with_ctrl_q(restarted[0])
            time.sleep(0.3)
            relaunched_at = time.time()
            relaunched = start([PROGRAM])
            check(wait_for(lambda: window(restarted[0], "^Stopping Bots"), 10), "the ending program shows the stop")
            check(wait_for(lambda: window(relaunched.pid, "^Waiting"), 10), "the new start says that it waits")
            check(reap(restarted[0], 60) == 0, "Ctrl+Q ends the program with 0")
            shown = wait_for(lambda: window(relaunched.pid, MAIN_WINDOW), STOP_TIMEOUT + 10)
            took = time.time() - relaunched_at
            check(shown and took <= STOP_TIMEOUT + 10, "the new start shows its window in %.1f s" % took)
            check(wait_for(lambda: all(n > b for n, b in zip(connections(bot_logs), before)), 60),
                  "the new start runs the bots")
            exit_with_ctrl_q(relaunched.pid)
            check(reap(relaunched.pid, 60) == 0, "Ctrl+Q ends the new start with 0")
        time.sleep(0.2)
        check(not bot_processes(root), "no bot process is left")
        watch.done.set()
        watch.join()
        check(not watch.twice, "no bot ran twice: %s" % watch.twice)
    finally:
        for pid in started:
            try:
                os.kill(pid, signal.SIGKILL)
                os.waitpid(pid, 0)
            except (ProcessLookupError, ChildProcessError):
                pass
        for pid in bot_processes(root):
            os.kill(pid, signal.SIGKILL)

    for log in bot_logs:
        check(read(log).rstrip("\r\n").endswith("Stopped"), log + " ends with Stopped")
    check(read(main_log).rstrip("\r\n").endswith("\tFinished"), "the main log ends with Finished")
    if failures() == 0:
        shutil.rmtree(work, ignore_errors=True)
    else:
        print("kept for a look: " + work)
    return summary()


sys.exit(main())
