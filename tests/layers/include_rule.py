#!/usr/bin/env python3
"""The include rule: a file of each layer includes only its own layer and the layers its row
names, and a row names only layers above it, so includes run strictly downward.

include_rule.py SOURCE_DIR   prints every include that breaks the rule; exit status 1 if any.
include_rule.py --self-test  checks that a small tree with each kind of fault is refused.
"""
import os
import re
import sys
import tempfile

# Lowest first. Every folder under src/ must have a row: a new layer, or a tool beside the
# proxy, is one row here.
LAYERS = [
    ("include", []),
    ("src/text", ["include"]),
    ("src/core", ["include", "src/text"]),
    ("src/render", ["include", "src/text", "src/core"]),
    ("src/entry", ["include", "src/text", "src/core", "src/render"]),
    ("src/read", ["include", "src/text"]),
    ("src/logtool", ["include", "src/text", "src/read"]),
]

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
SOURCES = (".h", ".hpp", ".c", ".cc", ".cpp")


def layer_of(top, path):
    """The layer a file lies in, by its folder relative to the source tree."""
    folder = os.path.relpath(os.path.dirname(path), top)
    return folder.replace(os.sep, "/")


def resolve(top, including, name):
    """The file an include names: the including file's folder first, then include/, then src/."""
    for base in (os.path.dirname(including), os.path.join(top, "include"), os.path.join(top, "src")):
        candidate = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(candidate):
            return candidate
    return None


def check_table():
    faults = []
    above = set()
    for layer, allowed in LAYERS:
        for lower in allowed:
            if lower not in above:
                faults.append(f"{layer}: may include {lower}, which is not a layer above it")
        above.add(layer)
    return faults


def check_tree(top):
    allowed = {layer: set(below) | {layer} for layer, below in LAYERS}
    faults = []
    files = []
    for root in ("include", "src"):
        for folder, _, names in os.walk(os.path.join(top, root)):
            files += [os.path.join(folder, n) for n in sorted(names) if n.endswith(SOURCES)]
    for path in sorted(files):
        layer = layer_of(top, path)
        rel = os.path.relpath(path, top)
        if layer not in allowed:
            faults.append(f"{rel}: {layer} is not a layer of the include rule")
            continue
        with open(path, encoding="utf-8") as f:
            text = f.read()
        for name in INCLUDE.findall(text):
            target = resolve(top, path, name)
            if target is None:
                faults.append(f'{rel}: "{name}" is no file of the tree')
                continue
            if layer_of(top, target) not in allowed[layer]:
                faults.append(f'{rel}: {layer} must not include "{name}" ({layer_of(top, target)})')
    return faults


def self_test():
    tree = {
        "include/abi.h": "",
        "src/text/a.h": '#include "abi.h"\n#include "core/b.h"\n',  # upward
        "src/core/b.h": '#include "text/a.h"\n#include "b2.h"\n',
        "src/core/b2.h": "",
        "src/core/d.cpp": '#include "core/missing.h"\n',
        "src/stray/c.cpp": '#include "abi.h"\n',
    }
    expected = [
        'src/core/d.cpp: "core/missing.h" is no file of the tree',
        "src/stray/c.cpp: src/stray is not a layer of the include rule",
        'src/text/a.h: src/text must not include "core/b.h" (src/core)',
    ]
    with tempfile.TemporaryDirectory() as top:
        for name, text in tree.items():
            os.makedirs(os.path.dirname(os.path.join(top, name)), exist_ok=True)
            with open(os.path.join(top, name), "w", encoding="utf-8") as f:
                f.write(text)
        found = check_tree(top)
    if found != expected:
        print("expected:", *expected, "found:", *found, sep="\n  ")
        return 1
    return 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    top = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else ".")
    faults = check_table() + check_tree(top)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
