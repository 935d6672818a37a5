#!/usr/bin/env bash
# Configures the given folder; further arguments go to CMake. A new folder gets Ninja; one
# configured before keeps the generator it was made with, as CMake allows no other (a user's
# own `cmake -B build` makes Unix Makefiles).
#   scripts/configure.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1
shift
generator=(-G Ninja)
[ ! -f "$root/$dir/CMakeCache.txt" ] || generator=()
cmake -S "$root" -B "$root/$dir" "${generator[@]}" "$@" >/dev/null
