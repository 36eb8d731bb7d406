#!/usr/bin/env python3
"""The manual pages as a user gets them: `cmake --install` of the build into a new prefix puts
ombrel-log(1) and ombrel(7) under share/man, and `man -l` renders each with its name and the
sections a reader looks for.

    man_pages.py CMAKE BUILD_DIR
Exit 77 (skipped): no man on this machine."""
import os
import shutil
import subprocess
import sys
import tempfile

cmake, build = sys.argv[1:3]
if shutil.which("man") is None:
    print("SKIP: no man (Debian: man-db)")
    sys.exit(77)
failures = 0
with tempfile.TemporaryDirectory(prefix="ombrel-man-") as prefix:
    subprocess.run([cmake, "--install", build, "--prefix", prefix], check=True,
                   stdout=subprocess.DEVNULL)
    pages = {
        "share/man/man1/ombrel-log.1": ("OMBREL-LOG(1)", "ombrel-log - ",
                                        ["SYNOPSIS", "COMMANDS", "--names current", "EXIT STATUS"]),
        "share/man/man7/ombrel.7": ("OMBREL(7)", "ombrel - ",
                                    ["CONFIGURATION", "OMBRELOPTIONS", "THE LOG", "RETURN VALUE:"]),
    }
    for page, (title, name, words) in pages.items():
        path = os.path.join(prefix, page)
        if not os.path.exists(path):
            print("FAILED %s is not installed" % page)
            failures += 1
            continue
        run = subprocess.run(["man", "-l", path], capture_output=True, text=True,
                             env=dict(os.environ, MANWIDTH="100", MANPAGER="cat", PAGER="cat"))
        text = run.stdout
        ok = run.returncode == 0 and text.startswith(title) and name in text and \
            all(w in text for w in words) and run.stderr == ""
        print(("ok     " if ok else "FAILED ") + page + " reads with man -l" +
              ("" if ok else ": " + run.stderr + text[:400]))
        failures += 0 if ok else 1
sys.exit(1 if failures else 0)
