#!/usr/bin/env bash
# Installs what is missing, builds, and makes the Debian package build/varnel_<version>_<arch>.deb.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/install-deps.sh
scripts/build.sh build
cpack --config build/CPackConfig.cmake -G DEB -B build
