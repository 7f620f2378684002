#!/usr/bin/env python3
"""The systemd user unit as `cmake --install` puts it: systemd-analyze verify finds nothing to say, and it
runs the installed movarix-console as the service wants it.

Usage: service_unit.py <cmake> <build folder>
Prints "N passed, N failed".
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

from e2e_checks import check, read, summary

CMAKE, BUILD = sys.argv[1:3]


def main():
    prefix = tempfile.mkdtemp(prefix="movarix-install-")
    runtime = tempfile.mkdtemp(prefix="movarix-runtime-")  # the user manager's runtime folder
    try:
        install = subprocess.run([CMAKE, "--install", BUILD, "--prefix", prefix], capture_output=True, text=True,
                                 timeout=240)
        check(install.returncode == 0, "cmake --install: " + install.stdout + install.stderr)
        unit = os.path.join(prefix, "lib", "systemd", "user", "movarix-console.service")
        text = read(unit)
        check(re.search(r"(?m)^ExecStart=%s/bin/movarix-console -startall( |$)" % re.escape(prefix), text),
              "the unit starts the installed program with -startall: " + text)
        for line in ("Type=notify", "KillMode=mixed", "Restart=on-failure", "ExecReload=/bin/kill -HUP $MAINPID"):
            check(re.search(r"(?m)^%s$" % re.escape(line), text), "the unit has " + line)
        stop = re.search(r"(?m)^TimeoutStopSec=(\d+)$", text)
        check(stop and int(stop.group(1)) > 10, "TimeoutStopSec is above the default StopTimeout of 10 s")
        analyze = shutil.which("systemd-analyze")
        if check(analyze, "systemd-analyze is installed (scripts/setup installs systemd)"):
            verify = subprocess.run([analyze, "verify", "--user", unit], capture_output=True, text=True, timeout=60,
                                    env=dict(os.environ, XDG_RUNTIME_DIR=runtime))
            check(verify.returncode == 0 and not (verify.stdout + verify.stderr).strip(),
                  "systemd-analyze verify --user finds nothing: " + verify.stdout + verify.stderr)
    finally:
        shutil.rmtree(prefix, ignore_errors=True)
        shutil.rmtree(runtime, ignore_errors=True)
    return summary()


sys.exit(main())
