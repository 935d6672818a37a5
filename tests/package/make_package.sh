#!/usr/bin/env bash
# Makes the Debian packages from what the build folder has built (cpack builds nothing)
# and unpacks them all into root/ beside them, as dpkg would install them.
#   make_package.sh <build folder> <package folder>
set -euo pipefail
build=$1
out=$2
rm -rf "$out"
mkdir -p "$out"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >/dev/null
expected="libvarnel-client-dev_19.0_amd64.deb libvarnel-client1_19.0_amd64.deb python3-varnel_19.0_all.deb varnel_19.0_amd64.deb"
made=$(cd "$out" && echo *.deb)
if [ "$made" != "$expected" ]; then
  echo "expected the packages $expected in $out, found: $made" >&2
  exit 1
fi
for package in "$out"/*.deb; do
  dpkg-deb -x "$package" "$out/root"
done
