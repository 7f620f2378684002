"""What the end-to-end tests share: counted checks, files read as text, waits, and the processes that run
from a bot root folder."""
import os
import time

_counts = {"passed": 0, "failed": 0}


def check(condition, what):
    """Counts the check; a failed one is printed at once."""
    if condition:
        _counts["passed"] += 1
    else:
        _counts["failed"] += 1
        print("FAILED: " + what, flush=True)
    return condition


def failures():
    return _counts["failed"]


def summary():
    """Prints "N passed, N failed" and gives the exit code of the test."""
    print("%d passed, %d failed" % (_counts["passed"], _counts["failed"]))
    return 1 if _counts["failed"] else 0


def read(path):
    """The file as text; empty when it cannot be read (a process that has just ended, a log not made yet)."""
    try:
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "replace")
    except OSError:
        return ""


def wait_for(condition, timeout):
    """The first true value of condition within timeout seconds, else its last value."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    return condition()


def bot_processes(root):
    """Processes running from the bot root folder (its path is in their command line)."""
    return [int(entry) for entry in os.listdir("/proc")
            if entry.isdigit() and root in read("/proc/%s/cmdline" % entry).replace("\0", " ")]
