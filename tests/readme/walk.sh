#!/usr/bin/env bash
# Walks the README as a newcomer would, on a fresh clone of the source tree's HEAD:
#   the "Install" lines (into a temporary prefix instead of /usr/local, without sudo, the
#   exported proxy's path in that prefix),
#   the "Your own token" recipe and the first "A first trace" line,
# all as the ordinary user nobody with a home of its own, in one shell, as written.
#   tests/readme/walk.sh SOURCE_DIR
# Exit 77 (skipped) when it cannot run as another user (not root) or a tool is missing.
set -uo pipefail

src=${1:?usage: walk.sh SOURCE_DIR}
skip() {
  echo "SKIP: $*"
  exit 77
}
fail() {
  echo "FAIL: $*"
  exit 1
}

[ "$(id -u)" -eq 0 ] || skip "the walk runs as the user nobody, which needs root"
id nobody >/dev/null 2>&1 || skip "no user nobody on this machine"
for tool in git setpriv cmake softhsm2-util pkcs11-tool; do
  command -v $tool >/dev/null || skip "$tool is not installed"
done
[ -e /usr/lib/softhsm/libsofthsm2.so ] || skip "SoftHSM2 is not installed"

work=$(mktemp -d "${TMPDIR:-/tmp}/ombrel-readme.XXXXXX") || fail "no temporary folder"
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
git clone -q "$src" "$work/ombrel" || fail "git clone $src"
echo "== walking README.md of $(git -C "$work/ombrel" log -1 --format="%h %s")"
mkdir "$work/home" "$work/prefix"
chown -R nobody: "$work/ombrel" "$work/home" "$work/prefix"

# block HEADING: the first sh block of the README section with that heading, as written.
block() {
  awk -v h="## $1" '
    $0 == h { in_section = 1; next }
    in_section && /^## / { exit }
    in_section && /^```sh$/ { in_block = 1; next }
    in_block && /^```$/ { exit }
    in_block { print }
  ' "$work/ombrel/README.md"
}
install=$(block "Install")
token=$(block "Your own token")
trace=$(block "A first trace")
for b in install token trace; do
  [ -n "${!b}" ] || fail "README.md has no sh block under the heading of the $b step"
done

# The one change the walk makes: the install goes into a temporary prefix, as the user.
grep -q '^sudo cmake --install ' <<<"$install" || fail "the install lines have no 'sudo cmake --install'"
install=$(sed "s|^sudo cmake --install \\(.*\\)|cmake --install \\1 --prefix $work/prefix|" <<<"$install")
# ... and the proxy's path the install block exports names that prefix.
install=$(sed "s|=/usr/local/|=$work/prefix/|" <<<"$install")
if grep -q 'sudo' <<<"$install$token$trace"; then
  fail "a walked line needs sudo beyond the install:
$install$token$trace"
fi
{
  echo "set -ex"
  echo "cd $work/ombrel"
  echo "$install"
  echo 'installed=$(grep "/libombrel.so$" build/release/install_manifest.txt)'
  echo 'cd "$HOME"'
  echo "$token"
  echo "$trace" | sed "s|/usr/local/lib/libombrel.so|\$installed|g"
  echo 'echo "log: ${OMBREL#*,}"'
} >"$work/walk-commands.sh"
chmod 644 "$work/walk-commands.sh"

echo "== the walk, as nobody (HOME=$work/home):"
cat "$work/walk-commands.sh"
cd "$work/home" || fail "cd"
setpriv --reuid nobody --regid "$(id -g nobody)" --clear-groups \
  env -i HOME="$work/home" USER=nobody LOGNAME=nobody PATH=/usr/local/bin:/usr/bin:/bin \
  CMAKE_BUILD_PARALLEL_LEVEL=6 bash "$work/walk-commands.sh" >"$work/out.txt" 2>&1
rc=$?
echo "== what it printed:"
cat "$work/out.txt"
[ $rc -eq 0 ] || fail "the walk stopped with status $rc"

# The install built only what it installed: no test or benchmark program, no other library.
built=$(cd "$work/ombrel/build/release" && find . -path ./CMakeFiles -prune -o -path '*/CMakeFiles' -prune \
  -o -type f -perm -u+x -printf '%f\n' | sort)
installed=$(xargs -n1 basename <"$work/ombrel/build/release/install_manifest.txt" | sort)
[ "$built" = "$(comm -12 <(echo "$built") <(echo "$installed"))" ] ||
  fail "the install built programs or libraries it does not install: $(comm -23 <(echo "$built") <(echo "$installed") | tr '\n' ' ')"

# The recipe's token is what pkcs11-tool lists through the proxy, and the log says so.
label=$(grep -o -- '--label [^ ]*' <<<"$token" | head -n 1 | cut -d' ' -f2)
[ -n "$label" ] || fail "the token recipe names no --label"
grep -Eq "token label +: $label\$" "$work/out.txt" || fail "pkcs11-tool did not list the token $label"
log=$(sed -n 's/^log: \([^,]*\).*/\1/p' "$work/out.txt" | tail -n 1)
[ -f "$log" ] || fail "no log at '$log'"
[ "$(stat -c %U "$log")" = nobody ] || fail "the log $log is not the user's"
grep -q '^USING TARGET DLL "/usr/lib/softhsm/libsofthsm2.so"' "$log" || fail "the log names another target"
grep -A8 'CALL C_GetTokenInfo():' "$log" | grep -q "^label = '$label " || fail "no C_GetTokenInfo record of $label"
if grep '^RETURN VALUE:' "$log" | grep -v 'CKR_OK$'; then
  fail "a call through the proxy failed"
fi
grep -q '^LOG FINISHED AT ' "$log" || fail "the log has no footer"
echo "PASS: README walked as nobody ($(grep -c ': CALL C_' "$log") records in $log)"
