#!/usr/bin/env bash
# Traces OpenSC's pkcs11-tool through the proxy.
#   tools/demo.sh LIBOMBREL [MODULE]
# Without MODULE, the target is SoftHSM2 with a throw-away token made for this run (its own
# SOFTHSM2_CONF and token folder in a temporary folder, PINs generated per run). With MODULE,
# a module that is not SoftHSM2 gets the read-only steps only, unless OMBREL_DEMO_PIN holds
# its user PIN (and OMBREL_DEMO_TOKEN the token label; a key pair labelled "ombrel-demo" is then
# generated on that token).
set -uo pipefail

proxy=${1:-}
target=${2:-/usr/lib/softhsm/libsofthsm2.so}

die() {
  echo "demo: $*" >&2
  exit 1
}

[ -n "$proxy" ] || die "usage: tools/demo.sh <path to libombrel.so> [MODULE]"
[ -f "$proxy" ] || die "the proxy library $proxy does not exist (build it first: ./run demo)"
proxy=$(cd "$(dirname "$proxy")" && pwd)/$(basename "$proxy")
[ -e "$target" ] || die "the target module $target does not exist"
command -v pkcs11-tool >/dev/null || die "pkcs11-tool is not installed (Debian: apt-get install opensc)"

work=$(mktemp -d "${TMPDIR:-/tmp}/ombrel-demo.XXXXXX") || die "cannot make a temporary folder"
case "$work$proxy$target" in
  *[,\ ]*) die "OMBREL separates its fields with commas and blanks: the paths $work, $proxy and $target must hold neither" ;;
esac
logs=$work/logs
mkdir -p "$logs" "$work/tokens"
# The token and its configuration go when the demo ends; the logs stay for reading.
trap 'rm -rf "$work/tokens" "$work/softhsm2.conf" "$work/data.txt" "$work/data.sig"' EXIT

softhsm=0
case "$(basename "$target")" in libsofthsm2*) softhsm=1 ;; esac

token_args=()
pin=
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
  echo "Throw-away SoftHSM2 token \"$label\" in $work/tokens (removed at the end)."
  echo "Throw-away PINs of this run: user $pin, SO $so_pin"
elif [ -n "${OMBREL_DEMO_PIN:-}" ]; then
  pin=$OMBREL_DEMO_PIN
  [ -n "${OMBREL_DEMO_TOKEN:-}" ] && token_args=(--token-label "$OMBREL_DEMO_TOKEN")
else
  echo "Target $target is not SoftHSM2 and OMBREL_DEMO_PIN is not set: read-only steps only."
fi
echo "Proxy:  $proxy"
echo "Target: $target"
echo

tool=(pkcs11-tool --module "$proxy")
user=("${tool[@]}" "${token_args[@]}" --login --pin "$pin")
printf 'ombrel demo: data signed through the proxy\n' >"$work/data.txt"

steps=(info slots tokens mechanisms)
if [ -n "$pin" ]; then
  steps+=(login keypair sign verify objects)
fi

argv_of() {
  case $1 in
    info) argv=("${tool[@]}" --show-info) ;;
    slots) argv=("${tool[@]}" --list-slots) ;;
    tokens) argv=("${tool[@]}" --list-token-slots) ;;
    mechanisms) argv=("${tool[@]}" "${token_args[@]}" --list-mechanisms) ;;
    login) argv=("${user[@]}" --list-objects) ;;
    keypair) argv=("${user[@]}" --keypairgen --key-type rsa:2048 --id d0 --label ombrel-demo) ;;
    sign) argv=("${user[@]}" --sign -m SHA256-RSA-PKCS --id d0 -i "$work/data.txt" -o "$work/data.sig") ;;
    verify) argv=("${user[@]}" --verify -m SHA256-RSA-PKCS --id d0 -i "$work/data.txt" --signature-file "$work/data.sig") ;;
    objects) argv=("${user[@]}" --list-objects) ;;
  esac
}

records() {
  if [ -f "$1" ]; then grep -c '^ *[0-9][0-9]*: CALL C_' "$1"; else echo 0; fi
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
    elif [ "$(records "$log")" -gt 0 ]; then
      echo "  The target itself answered with an error; last return values in the log:"
      grep '^RETURN VALUE:' "$log" | grep -v 'CKR_OK$' | tail -3 | sed 's/^/    /'
    fi
  elif ! grep -q "OMBREL: internal error" "$out"; then
    echo "  No log at $log."
  fi
}

n=0
failed=0
printf '%-4s %-11s %-5s %-8s %s\n' step what exit records log
for s in "${steps[@]}"; do
  n=$((n + 1))
  log=$logs/$(printf '%02d' $n)-$s.log
  out=$logs/$(printf '%02d' $n)-$s.out
  argv_of "$s"
  OMBREL="$target,$log,32" "${argv[@]}" >"$out" 2>&1
  rc=$?
  printf '%-4s %-11s %-5s %-8s %s\n' "$n" "$s" "$rc" "$(records "$log")" "$log"
  if [ $rc -eq 0 ]; then
    head -n 3 "$out" | sed 's/^/       | /'
    more=$(($(wc -l <"$out") - 3))
    [ $more -gt 0 ] && echo "       | ... ($more more lines in $out)"
  else
    echo "  pkcs11-tool failed; what it printed:"
    sed 's/^/    | /' "$out"
    explain "$log" "$out"
    failed=1
    break
  fi
done
echo

show=$logs/01-info.log
[ -f "$logs/07-sign.log" ] && show=$logs/07-sign.log
if [ -f "$show" ]; then
  echo "First 60 lines of $show ($(records "$show") records):"
  echo "------------------------------------------------------------------------------"
  head -n 60 "$show"
  echo "------------------------------------------------------------------------------"
  echo
fi
if [ -n "$pin" ] && grep -rqF -- "$pin" "$logs"/*.log 2>/dev/null; then
  echo "WARNING: the user PIN appears in a log."
  failed=1
fi
total=0
for l in "$logs"/*.log; do
  [ -f "$l" ] && total=$((total + $(records "$l")))
done
echo "Logs: $logs ($total records in $(ls "$logs"/*.log 2>/dev/null | wc -l) logs, one per pkcs11-tool run)."
echo "Remove them with: rm -r $work"
if [ $failed -ne 0 ]; then
  echo "demo: FAILED (see above)" >&2
  exit 1
fi
echo "demo: every step went through the proxy."
