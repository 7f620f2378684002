#!/usr/bin/env python3
"""The layer check on small trees: each case writes one file with one include and expects the check to
accept it or to give its exact line. Usage: check_layers.py <scripts/check-layers>"""
import importlib.machinery
import importlib.util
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


def load(check):
    loader = importlib.machinery.SourceFileLoader("check_layers", check)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
    loader.exec_module(module)
    return module


def planted(root, relative, line):
    path = pathlib.Path(root) / relative
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(line + "\n")


def main():
    check = sys.argv[1]
    module = load(check)
    failures = 0
    for relative, line, expected in CASES:
        with tempfile.TemporaryDirectory() as root:
            planted(root, relative, line)
            problems = module.check(pathlib.Path(root))
        if problems != ([] if expected is None else [expected]):
            failures += 1
            print(f"FAIL {relative}: {line}\n  expected {expected!r}\n  got {problems}")

    # The script itself: silent with exit 0 on a good tree, one line per problem and exit 1 on a bad one.
    with tempfile.TemporaryDirectory() as root:
        planted(root, "src/util/uA.cpp", '#include "util/uB.h"')
        good = subprocess.run([sys.executable, check, root], capture_output=True, text=True, timeout=60)
        planted(root, "src/files/uFile.cpp", '#include "log/uLogger.h"')
        bad = subprocess.run([sys.executable, check, root], capture_output=True, text=True, timeout=60)
    runs = [(good.returncode, good.stderr), (bad.returncode, bad.stderr)]
    wanted = [(0, ""), (1, "src/files/uFile.cpp includes log/uLogger.h: files may not use log\n"
                           "1 include(s) break the layers (order in scripts/check-layers)\n")]
    if runs != wanted:
        failures += 1
        print(f"FAIL the script's exit codes and output\n  expected {wanted}\n  got {runs}")

    total = len(CASES) + 1
    print(f"{total - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
