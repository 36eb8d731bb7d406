#!/usr/bin/env bash
# What an ombrel-log command costs on a big log:
#   tools/logtool_bench.sh OMBREL_LOG [GIB] [COMMAND]
# Writes a log of GIB GiB (default 1) in /var/tmp, made of records of a multi-threaded session
# with the thread and time options, runs COMMAND (default summary) over it under /usr/bin/time
# -v, its output to a file, prints MB/s and the peak resident memory, and removes the log.
set -euo pipefail
tool=${1:?usage: tools/logtool_bench.sh OMBREL_LOG [GIB]}
gib=${2:-1}
command=${3:-summary}
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
log=$(mktemp /var/tmp/ombrel-log-bench.XXXXXX)
out=$(mktemp /var/tmp/ombrel-log-bench-out.XXXXXX)
trap 'rm -f "$log" "$out"' EXIT
python3 - "$top/tests/logtool/golden/threads.log" "$log" "$gib" <<'PY'
import re, sys
src, dst, gib = sys.argv[1], sys.argv[2], float(sys.argv[3])
text = open(src).read()
rule = "=" * 78
head, rest = text.split("\n\n" + rule + "\n", 1)
body = "\n\n" + rule + "\n" + rest[:rest.rindex("\n\n" + rule + "\nLOG FINISHED AT ")]
# The records of the golden session (16 calls, 4.6 KB) again and again, renumbered.
numbers = re.compile(r"^( *\d+)(: CALL )|^(RETURN OF CALL: )(\d+)$", re.M)
with open(dst, "w") as f:
    f.write(head)
    done, base, want = 0, 0, int(gib * (1 << 30))
    while done < want:
        def renumber(m):
            if m.group(1):
                return "%3d%s" % (base + int(m.group(1)), m.group(2))
            return "%s%d" % (m.group(3), base + int(m.group(4)))
        chunk = numbers.sub(renumber, body * 1) 
        f.write(chunk)
        done += len(chunk)
        base += 16
    f.write("\n\n" + rule + "\nLOG FINISHED AT Thu Dec 24 17:41:57 2026\n")
PY
bytes=$(stat -c %s "$log")
sync
cat "$log" >/dev/null  # from the page cache, as a log just written is
/usr/bin/time -v "$tool" "$command" "$log" >"$out" 2>"$out.time" || { cat "$out.time"; exit 1; }
secs=$(awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2,t,":"); s=0; for(i=1;i<=n;i++) s=s*60+t[i]; print s}' "$out.time")
rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$out.time")
[ "$command" = summary ] && head -n 6 "$out"
rm -f "$out.time"
awk -v b="$bytes" -v s="$secs" -v r="$rss" 'BEGIN {
  printf "'"$command"' of %.2f GiB: %.2f s, %.0f MB/s, peak RSS %.1f MiB\n", b/1073741824, s, b/1e6/s, r/1024 }'
