#!/usr/bin/env bash
# Makes the Debian package from what the build folder has built (cpack builds nothing)
# and unpacks it into root/ beside it, as dpkg would install it.
#   make_package.sh <build folder> <package folder>
set -euo pipefail
build=$1
out=$2
rm -rf "$out"
mkdir -p "$out"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >/dev/null
packages=("$out"/*.deb)
if [ ${#packages[@]} -ne 1 ] || [ ! -f "${packages[0]}" ]; then
  echo "expected one package in $out, found: ${packages[*]}" >&2
  exit 1
fi
dpkg-deb -x "${packages[0]}" "$out/root"
