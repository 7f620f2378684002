#!/usr/bin/env python3
"""The layer check on small trees: each case writes one file with one include and expects the check to
pass or to fail with its exact line. Usage: check_layers.py <scripts/check-layers>"""
import pathlib
import subprocess
import sys
import tempfile

# (file, include line, the check's line or None when the include is allowed)
CASES = [
    ("src/log/uA.cpp", '#include "files/uFile.h"', None),
    ("src/log/uA.cpp", '#include "log/uB.h"', None),
    ("src/files/uFile.cpp", '#include "app/uProjectInfo.h"',
     "src/files/uFile.cpp includes app/uProjectInfo.h: files may not use app"),
    ("src/util/uA.cpp", "#include <QString>", "src/util/uA.cpp includes <QString>: util may not use Qt"),
    ("src/settings/uA.h", '#include "settings/ui/uIniFileUI.h"',
     "src/settings/uA.h includes settings/ui/uIniFileUI.h: settings may not use settings/ui"),
    ("src/bots/uA.cpp", '#include "controls/uDView.h"',
     "src/bots/uA.cpp includes controls/uDView.h: bots may not use controls"),
    ("src/settings/ui/uA.cpp", '#include "log/ui/uMessageDialog.h"', None),
    ("src/settings/ui/uA.cpp", '#include "controls/uDForm.h"', None),
    ("src/settings/ui/uA.cpp", "#include <QWidget>", None),
    ("src/settings/ui/uA.cpp", '#include "bots/ui/uMain.h"',
     "src/settings/ui/uA.cpp includes bots/ui/uMain.h: settings/ui may not use bots/ui"),
    ("src/controls/uA.cpp", '#include "bots/uMovarix.h"', None),
    ("src/controls/uA.cpp", '#include "app/ui/uSplash.h"',
     "src/controls/uA.cpp includes app/ui/uSplash.h: the controls may not use app/ui"),
    ("src/main/movarix.cpp", '#include "bots/ui/uMain.h"', None),
    ("tests/process/T.cpp", '#include "process/ProcessTestSupport.h"', None),
    ("tests/log/T.cpp", '#include "settings/uDIniFile.h"',
     "tests/log/T.cpp includes settings/uDIniFile.h: log may not use settings"),
    ("tests/controls/T.cpp", '#include "bots/ui/uMain.h"', None),
    ("tests/desktop/T.cpp", '#include "main/uConsoleApplication.h"',
     "tests/desktop/T.cpp includes main/uConsoleApplication.h: tests/desktop may not use main"),
    ("bench/b.cpp", '#include "controls/uDView.h"', None),
    ("src/widgets/uA.cpp", '#include "util/uData.h"',
     "src/widgets/uA.cpp: src/widgets/ is not a layer (scripts/check-layers lists them)"),
    ("src/util/uA.cpp", '#include "ProjectInfoTable.h"', None),
]


def run(check, relative, line):
    with tempfile.TemporaryDirectory() as root:
        path = pathlib.Path(root) / relative
        path.parent.mkdir(parents=True)
        path.write_text(line + "\n")
        done = subprocess.run([sys.executable, check, root], capture_output=True, text=True, timeout=60)
        return done.returncode, done.stderr.splitlines()


def main():
    check = sys.argv[1]
    failures = 0
    for relative, line, expected in CASES:
        code, lines = run(check, relative, line)
        good = (code == 0 and not lines) if expected is None else (code == 1 and lines[:1] == [expected])
        if not good:
            failures += 1
            print(f"FAIL {relative}: {line}\n  expected {expected!r}\n  got exit {code}: {lines}")
    print(f"{len(CASES) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
