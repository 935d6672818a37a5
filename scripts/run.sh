#!/usr/bin/env bash
# Installs what is missing, builds, and starts Varnel on the user's display (with a
# session bus of its own when the user has none). Without a display it plays the whole
# round trip on a virtual one and saves a screenshot of every step.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/install-deps.sh
scripts/build.sh build

host=build/bin/Varnel

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec scripts/demo.sh
fi
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  exec dbus-run-session -- "$host"
fi
exec "$host"
