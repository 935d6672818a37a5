#!/usr/bin/env bash
# Configures (see configure.sh) and builds into the given folder; further arguments go to
# CMake.
#   scripts/build.sh build                       a normal build
#   scripts/build.sh build-asan -DVARNEL_SANITIZE=ON
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-build}
shift || true
"$root/scripts/configure.sh" "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build "$root/$dir" --parallel "$(nproc)"
