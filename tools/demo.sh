#!/usr/bin/env bash
# Traces OpenSC's pkcs11-tool through the proxy and shows what the log says.
#   tools/demo.sh LIBOMBREL [MODULE]
# Without MODULE, the target is SoftHSM2 with a throw-away token made for this run (its own
# SOFTHSM2_CONF and token folder in a temporary folder, PINs generated per run). With MODULE,
# a module that is not SoftHSM2 gets the read-only steps only, unless OMBREL_DEMO_PIN holds
# its user PIN (and OMBREL_DEMO_TOKEN the token label; key pairs labelled "ombrel-demo" are then
# generated on that token).
# The session runs twice: with the default log, and with OMBRELOPTIONS when the proxy knows it.
# The 3.0 front (libombrel3.so) and the log tool (ombrel-log) are used when they lie beside the
# proxy (a build folder, or lib/ and bin/ of an install).
set -uo pipefail

proxy=${1:-}
target=${2:-/usr/lib/softhsm/libsofthsm2.so}
options="current thread time process"

die() {
  echo "demo: $*" >&2
  exit 1
}

[ -n "$proxy" ] || die "usage: tools/demo.sh <path to libombrel.so> [MODULE]"
[ -f "$proxy" ] || die "the proxy library $proxy does not exist (build it first: ./run demo)"
proxy=$(cd "$(dirname "$proxy")" && pwd)/$(basename "$proxy")
[ -e "$target" ] || die "the target module $target does not exist"
command -v pkcs11-tool >/dev/null || die "pkcs11-tool is not installed (Debian: apt-get install opensc)"

beside() {  # beside NAME: the file NAME in the proxy's build or install tree, if there is one
  local dir
  dir=$(dirname "$proxy")
  find "$dir" "$dir/../bin" -maxdepth 3 -name "$1" -type f 2>/dev/null | head -n 1
}
proxy3=$(beside libombrel3.so)
logtool=$(beside ombrel-log)

work=$(mktemp -d "${TMPDIR:-/tmp}/ombrel-demo.XXXXXX") || die "cannot make a temporary folder"
case "$work$proxy$proxy3$target" in
  *[,\ ]*) die "OMBREL separates its fields with commas and blanks: the paths $work, $proxy and $target must hold neither" ;;
esac
mkdir -p "$work/tokens"
# The token and its configuration go when the demo ends; the logs stay for reading.
trap 'rm -rf "$work/tokens" "$work/softhsm2.conf" "$work/data.txt" "$work"/*.sig' EXIT

softhsm=0
case "$(basename "$target")" in libsofthsm2*) softhsm=1 ;; esac

token_args=()
pin=
so_pin=
if [ "$softhsm" = 1 ]; then
  command -v softhsm2-util >/dev/null || die "softhsm2-util is not installed (apt-get install softhsm2)"
  export SOFTHSM2_CONF=$work/softhsm2.conf
  printf 'directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\n' \
    "$work/tokens" >"$SOFTHSM2_CONF"
  rand=$(od -An -tx1 -N6 /dev/urandom | tr -d ' \n')
  pin=demo-user-$rand
  so_pin=demo-so-$rand
  label=ombrel-demo
  softhsm2-util --module "$target" --init-token --free --label "$label" \
    --so-pin "$so_pin" --pin "$pin" >/dev/null ||
    die "could not make the throw-away token with softhsm2-util"
  token_args=(--token-label "$label")
  echo "Token:  throw-away SoftHSM2 token \"$label\" in $work/tokens (removed at the end)"
  echo "PINs:   user $pin, SO $so_pin (made for this run)"
elif [ -n "${OMBREL_DEMO_PIN:-}" ]; then
  pin=$OMBREL_DEMO_PIN
  [ -n "${OMBREL_DEMO_TOKEN:-}" ] && token_args=(--token-label "$OMBREL_DEMO_TOKEN")
else
  echo "Target $target is not SoftHSM2 and OMBREL_DEMO_PIN is not set: read-only steps only."
fi
echo "Proxy:  $proxy"
[ -n "$proxy3" ] && echo "        $proxy3 (the 3.0 front)"
echo "Target: $target"

tool=(pkcs11-tool --module "$proxy")
user=("${tool[@]}" "${token_args[@]}" --login --pin "$pin")
printf 'ombrel demo: data signed through the proxy\n' >"$work/data.txt"

steps=(info slots mechanisms)
[ -n "$proxy3" ] && steps+=(info-3.0)
[ -n "$pin" ] && steps+=(login keypair sign verify objects)

argv_of() {  # argv_of STEP KEY-ID: sets argv
  local id=$2 sig=$work/$2.sig
  case $1 in
    info) argv=("${tool[@]}" --show-info) ;;
    slots) argv=("${tool[@]}" --list-slots) ;;
    mechanisms) argv=("${tool[@]}" "${token_args[@]}" --list-mechanisms) ;;
    info-3.0) argv=(pkcs11-tool --module "$proxy3" --show-info) ;;
    login) argv=("${user[@]}" --list-objects) ;;
    keypair) argv=("${user[@]}" --keypairgen --key-type rsa:2048 --id "$id" --label ombrel-demo) ;;
    sign) argv=("${user[@]}" --sign -m SHA256-RSA-PKCS --id "$id" -i "$work/data.txt" -o "$sig") ;;
    verify) argv=("${user[@]}" --verify -m SHA256-RSA-PKCS --id "$id" -i "$work/data.txt" --signature-file "$sig") ;;
    objects) argv=("${user[@]}" --list-objects) ;;
  esac
}

says() {  # says STEP OUTPUT KEY-ID LOG: the one thing pkcs11-tool said that matters here
  case $1 in
    info-3.0)
      if grep -q '^ *[0-9]*: CALL C_GetInterface' "$4"; then
        echo "through the 3.0 front: $(grep -m1 'Cryptoki version' "$2")"
      else
        grep -m1 'Cryptoki version' "$2"
      fi
      ;;
    info) grep -m1 'Cryptoki version' "$2" ;;
    slots) grep -m1 'token label' "$2" | sed 's/^ *//; s/  *:/:/' ;;
    mechanisms) echo "$(grep -c '^  ' "$2") mechanisms" ;;
    login | objects) echo "$(grep -c 'Object;' "$2") objects on the token" ;;
    keypair) grep -q 'Key pair generated' "$2" && echo "an RSA-2048 key pair, ID $3" ;;
    sign) echo "a $(wc -c <"$work/$3.sig") byte signature" ;;
    verify) grep -m1 'Signature is valid' "$2" ;;
  esac
}

records() {
  if [ -f "$1" ]; then grep -c '^ *[0-9][0-9]*: CALL C_' "$1"; else echo 0; fi
}

# record LOG FUNCTION: the first record of FUNCTION in LOG, from its separator line to its last
# non-blank line.
record() {
  awk -v call="$2" '
    /^=+$/ && length($0) == 78 { if (on) exit; sep = $0; next }
    sep != "" { if ($0 ~ "^ *[0-9]+: CALL " call "\\(\\):$") { on = 1; print sep } sep = "" }
    on { if ($0 == "") { blank++ } else { for (; blank > 0; blank--) print ""; print } }
  ' "$1"
}

# Says what went wrong in one step, from the log's binding-failure lines and the proxy's
# message on standard output.
explain() {
  local log=$1 out=$2
  if grep -q "OMBREL: internal error" "$out"; then
    echo "  The proxy has no log: it could not create $log (missing folder, no permission?)."
    echo "  Its message on standard output: $(grep -m1 'OMBREL: internal error' "$out")"
  fi
  if [ -f "$log" ]; then
    local failures
    failures=$(grep -E '^(dynamic loading of ".*" failed!|lookup of symbol "C_GetFunctionList" failed!|C_GetFunctionList\(\) failed!|wrong cryptoki version)' "$log" | sort -u)
    if [ -n "$failures" ]; then
      echo "  The proxy refused the calls (CKR_CRYPTOKI_NOT_INITIALIZED) because it could not bind the target:"
      printf '    %s\n' "$failures"
      case $failures in
        *"dynamic loading"*) echo "  The target $target cannot be loaded (not there, or not a shared library for this machine)." ;;
        *"lookup of symbol"*) echo "  $target is a shared library but not a PKCS #11 module (no C_GetFunctionList)." ;;
      esac
    elif grep '^RETURN VALUE:' "$log" | grep -qv 'CKR_OK$'; then
      echo "  The target itself answered with an error; last return values in the log:"
      grep '^RETURN VALUE:' "$log" | grep -v 'CKR_OK$' | tail -3 | sed 's/^/    /'
    elif [ "$(records "$log")" -gt 0 ]; then
      echo "  Every call in $log returned CKR_OK: pkcs11-tool itself gave up (see what it printed)."
    fi
  elif ! grep -q "OMBREL: internal error" "$out"; then
    echo "  No log at $log."
  fi
}

# session DIR KEY-ID [OMBRELOPTIONS]: every step once, one pkcs11-tool run and one log each.
# Stops at the first failing step (status 1), or after the first step when the proxy writes no
# OPTIONS line for the options given (status 2).
session() {
  local dir=$1 id=$2 opts=${3:-} n=0 s log out rc
  mkdir -p "$dir"
  echo "Logs in $dir (maxdatasize 32):"
  printf '  %-3s %-11s %-4s %-8s %s\n' step what exit records "pkcs11-tool said"
  for s in "${steps[@]}"; do
    n=$((n + 1))
    log=$dir/$n-$s.log
    out=$dir/$n-$s.out
    argv_of "$s" "$id"
    if [ -n "$opts" ]; then
      OMBRELOPTIONS=$opts OMBREL="$target,$log,32" "${argv[@]}" >"$out" 2>&1
    else
      OMBREL="$target,$log,32" "${argv[@]}" >"$out" 2>&1
    fi
    rc=$?
    if [ $rc -ne 0 ]; then
      printf '  %-3s %-11s %-4s %-8s %s\n' "$n" "$s" "$rc" "$(records "$log")" "(failed)"
      echo "  pkcs11-tool failed; what it printed:"
      sed 's/^/    | /' "$out" | head -n 20
      explain "$log" "$out"
      return 1
    fi
    printf '  %-3s %-11s %-4s %-8s %s\n' "$n" "$s" "$rc" "$(records "$log")" "$(says "$s" "$out" "$id" "$log")"
    if [ -n "$opts" ] && [ $n -eq 1 ] && ! grep -q '^OPTIONS:' "$log"; then
      echo "  This build of the proxy writes no OPTIONS line: it does not know OMBRELOPTIONS yet."
      return 2
    fi
  done
}

step_log() {  # step_log DIR STEP: the log of that step of a session
  local f
  for f in "$1"/*-"$2".log; do echo "$f"; done
}

section=0
heading() {
  section=$((section + 1))
  echo
  echo "== $section. $*"
}

# show TITLE LOG FUNCTION...: the records of the functions, one after the other.
show() {
  local title=$1 log=$2 f
  shift 2
  heading "$title ($(basename "$log"))"
  for f in "$@"; do
    [ "$f" = "$1" ] || echo
    record "$log" "$f"
  done
}

failed=0
logs=$work/logs
heading "The session through the proxy, default log"
session "$logs/default" d0 || failed=1

if [ $failed -eq 0 ] && [ -n "$pin" ]; then
  show "The login: the PIN is never written" "$(step_log "$logs/default" login)" C_Login
  show "The signature: mechanism, data, signature" "$(step_log "$logs/default" sign)" C_SignInit C_Sign
  if grep -q 'mechanism=CKM_UNKNOWN (0x40)' "$(step_log "$logs/default" sign)"; then
    echo "The default log knows the names of PKCS #11 2.10 only: 0x40 is CKM_SHA256_RSA_PKCS."
  fi
elif [ $failed -eq 0 ]; then
  show "The library information" "$logs/default/1-info.log" C_GetInfo
fi

if [ $failed -eq 0 ]; then
  heading "The same session with OMBRELOPTIONS=\"$options\""
  session "$logs/options" d1 "$options"
  case $? in
    0)
      first=$logs/options/1-info.log
      grep -E '^(OPTIONS|PROCESS):' "$first" | sed 's/^/  header: /'
      if [ -n "$pin" ]; then
        show "The signature with the options" "$(step_log "$logs/options" sign)" C_SignInit C_Sign
      fi
      ;;
    1) failed=1 ;;
  esac
fi

if [ $failed -eq 0 ] && [ -n "$logtool" ]; then
  heading "ombrel-log summary of every log of this demo"
  "$logtool" summary "$logs"/*/*.log >"$work/summary.txt" 2>&1 || {
    echo "  ombrel-log failed:"
    failed=1
  }
  head -n 30 "$work/summary.txt"
  more=$(($(wc -l <"$work/summary.txt") - 30))
  [ $more -gt 0 ] && echo "... ($more more lines in $work/summary.txt)"
fi

echo
for secret in "$pin" "$so_pin"; do
  if [ -n "$secret" ] && grep -rqF -- "$secret" "$logs" --include='*.log' 2>/dev/null; then
    echo "WARNING: a PIN appears in a log."
    failed=1
  fi
done
total=0
count=0
for l in "$logs"/*/*.log; do
  [ -f "$l" ] || continue
  total=$((total + $(records "$l")))
  count=$((count + 1))
done
echo "Logs: $logs ($total records in $count logs, one per pkcs11-tool run). Remove them with: rm -r $work"
if [ $failed -ne 0 ]; then
  echo "demo: FAILED (see above)" >&2
  exit 1
fi
echo "demo: every step went through the proxy."
