#!/usr/bin/env bash
# Installs the packages that make_package.sh made with dpkg, as a user would, checks that
# each is installed and usable where the system looks (the programs, the library through
# ldconfig and pkg-config, the module from python3), then purges them and checks that none
# of their files stays. Packages of these names installed before are left alone: the test
# fails instead. Needs root; skipped (77) without.
#   install_package.sh <package folder>
set -euo pipefail
out=$1
names=(varnel libvarnel-client1 libvarnel-client-dev python3-varnel)
[ "$(id -u)" -eq 0 ] || { echo "skipped: installing packages needs root"; exit 77; }
installed() { dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null | grep -qvx 'not-installed'; }
for name in "${names[@]}"; do
  if installed "$name"; then
    echo "FAIL: $name is installed already; this test installs and removes only its own" >&2
    exit 1
  fi
done
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
purge() { dpkg --purge "${names[@]}" >/dev/null; }
trap purge EXIT

dpkg -i "$out"/*.deb >/dev/null
for name in "${names[@]}"; do
  [ "$(dpkg-query -W -f='${Status}' "$name")" = "install ok installed" ] || fail "$name is not installed"
done
/usr/bin/varnel-image --help >/dev/null || fail "the installed varnel-image does not run"
ldconfig -p | grep -q 'libvarnel-client\.so\.1 ' || fail "ldconfig does not know libvarnel-client.so.1"
[ "$(pkg-config --modversion varnel-client)" = 1.0.0 ] || fail "pkg-config finds no varnel-client 1.0.0"
[ "$(cd / && /usr/bin/python3 -c 'import varnel; print(varnel.__file__)')" = /usr/lib/python3/dist-packages/varnel/__init__.py ] ||
  fail "python3 does not import the installed varnel"

trap - EXIT
purge
for name in "${names[@]}"; do
  ! installed "$name" || fail "$name is still installed after its purge"
done
for package in "$out"/*.deb; do
  while read -r file; do
    [ ! -e "/$file" ] && [ ! -L "/$file" ] || fail "/$file stays after the purge"
  done < <(dpkg-deb -c "$package" | awk '$1 !~ /^d/ { print substr($6, 3) }')
done
[ "$failures" -eq 0 ] || exit 1
echo "packages installed, used and purged"
