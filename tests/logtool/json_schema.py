#!/usr/bin/env python3
"""`ombrel-log json` on every golden log against the schema table of the README: each object has
exactly the fields the table gives for its type, in that order and of those types, the pairs
are [name, value] pairs, and the header comes first and the footer last.

    json_schema.py OMBREL_LOG README GOLDEN_DIR"""
import glob
import json
import os
import re
import subprocess
import sys

TYPES = {"string": str, "integer": int, "number": (int, float), "boolean": bool, "array": list,
         "null": type(None)}


def schema(readme):
    fields = {}
    for line in open(readme):
        m = re.match(r"^\| (header|note|record|footer) \| `(\w+)` \| ([a-z ]+) \|", line)
        if m:
            kinds = tuple(TYPES[t] for t in m.group(3).split(" or "))
            fields.setdefault(m.group(1), []).append((m.group(2), kinds))
    return fields


def pair_problems(pairs):
    for p in pairs:
        if not (isinstance(p, list) and len(p) == 2 and isinstance(p[0], (str, type(None))) and
                (isinstance(p[1], str) or (isinstance(p[1], dict) and
                                           all(isinstance(v, str) for v in p[1].values())))):
            yield "not a [name, value] pair: %r" % (p,)


def main():
    tool, readme, golden = sys.argv[1:4]
    fields = schema(readme)
    if sorted(fields) != ["footer", "header", "note", "record"]:
        print("FAILED: the README's JSON table gives %s" % sorted(fields))
        return 1
    problems, objects, bad = [], 0, set()
    for log in sorted(glob.glob(os.path.join(golden, "*.log"))):
        r = subprocess.run([tool, "json", log], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        lines = r.stdout.decode().splitlines()
        types = []
        for n, line in enumerate(lines, 1):
            o = json.loads(line)
            objects += 1
            where = "%s object %d" % (os.path.basename(log), n)
            before = len(problems)
            kind = o.get("type")
            types.append(kind)
            want = fields.get(kind)
            if want is None:
                problems.append("%s: type %r" % (where, kind))
                continue
            if list(o) != [f for f, _ in want]:
                problems.append("%s: fields %s, the README gives %s" % (where, list(o), [f for f, _ in want]))
            for f, kinds in want:
                v = o.get(f)
                if f in o and (not isinstance(v, kinds) or (isinstance(v, bool) and bool not in kinds)):
                    problems.append("%s: %s is %r" % (where, f, v))
            for f in ("arguments", "results"):
                problems += ["%s: %s: %s" % (where, f, p) for p in pair_problems(o.get(f, []))]
            if len(problems) > before:
                bad.add(where)
        if not types or types[0] != "header" or ("footer" in types and types[-1] != "footer"):
            problems.append("%s: header first and footer last: %s" % (log, types))
    for p in problems:
        print("FAILED " + p)
    print("schema: %d passed, %d failed" % (objects - len(bad), len(bad)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
