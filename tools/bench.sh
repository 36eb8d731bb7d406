#!/usr/bin/env bash
# tools/bench.sh BUILD_DIR [--callgrind | --threads 1,2,4,8,16 [threads_bench options]]
#                          [--compare OTHER/libombrel.so]
# Runs the application-like benchmark against a throw-away SoftHSM2 token: directly and through
# the proxy in alternation, with the log on disk, for maxdatasize 8 and -1. With --threads, the
# threads benchmark instead: the same token on that many threads at once. --compare measures
# another build of the proxy (an older one) in the same rounds.
set -euo pipefail
build=$(cd "$1" && pwd)
shift
module=${OMBREL_BENCH_MODULE:-/usr/lib/softhsm/libsofthsm2.so}
work=$(mktemp -d "${TMPDIR:-/var/tmp}/ombrel-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/tokens"
printf 'directories.tokendir = %s/tokens\nobjectstore.backend = file\n' "$work" >"$work/softhsm2.conf"
export SOFTHSM2_CONF=$work/softhsm2.conf
pin=$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')
softhsm2-util --init-token --free --label bench --so-pin "so$pin" --pin "$pin" >/dev/null

echo "module: $module"
echo "log:    $work/log.txt, $work/threads-log.txt (on $(df -P "$work" | awk 'NR==2 {print $1}'))"
if [ "${1:-}" = "--threads" ]; then
  [ -x "$build/threads_bench" ] || { echo "threads_bench is not built" >&2; exit 1; }
  echo
  echo "== threads: each its own session, medians of alternating rounds, every proxied round's log checked"
  OMBREL="$module,$work/threads-log.txt,8" \
    "$build/threads_bench" "$module" "$build/libombrel.so" "$pin" "$work/threads-log.txt" "$@"
  exit
fi
if [ "${1:-}" = "--callgrind" ]; then
  # With maxdatasize 8 the options rows count the proxy with the words thread time process, in
  # a last pass with the word current.
  for run in 8 -1 8current; do
    size=${run%current}
    label="maxdatasize=$size"
    [ "$run" = 8current ] && label="$label, OMBRELOPTIONS=current against the default"
    echo
    echo "== instructions per iteration (callgrind, user space: module and proxy), $label"
    rm -f "$work"/callgrind.out.*
    options=()
    [ "$run" = 8 ] && options=(--options "thread time process")
    [ "$run" = 8current ] && options=(--options current)
    OMBREL="$module,$work/log.txt,$size" valgrind --tool=callgrind --collect-atstart=no \
      --callgrind-out-file="$work/callgrind.out.%p" \
      "$build/app_bench" "$module" "$build/libombrel.so" "$pin" --callgrind all "${options[@]}" \
      >/dev/null 2>&1
    for f in "$work"/callgrind.out.*; do
      desc=$(sed -n 's/^desc: Trigger: Client Request: //p' "$f")
      [ -n "$desc" ] || continue
      ir=$(sed -n 's/^summary: //p' "$f")
      n=${desc##*x}
      awk -v d="$desc" -v ir="$ir" -v n="$n" 'BEGIN { printf "%-52s %10.0f\n", d, ir / n }'
    done | sort
  done
  exit 0
fi
for size in 8 -1; do
  echo
  echo "== maxdatasize=$size (medians of alternating batches; floor = direct + two writes per call)"
  OMBREL="$module,$work/log.txt,$size" "$build/app_bench" "$module" "$build/libombrel.so" "$pin" "$@"
done

for size in 8 -1; do
  echo
  echo "== maxdatasize=$size, the word current against the default (medians of alternating batches)"
  OMBREL="$module,$work/log.txt,$size" "$build/app_bench" "$module" "$build/libombrel.so" "$pin" \
    --options current
done

echo
echo "== maxdatasize=8, the record options thread time process (medians of alternating batches)"
OMBREL="$module,$work/log.txt,8" "$build/app_bench" "$module" "$build/libombrel.so" "$pin" \
  --options "thread time process"

echo
echo "== renderer and record microbenchmarks (Google Benchmark; log to /dev/null and to a memfd)"
for b in render_bench record_bench; do
  if [ -x "$build/$b" ]; then "$build/$b" --benchmark_min_time=0.5; else echo "($b not built)"; fi
done
