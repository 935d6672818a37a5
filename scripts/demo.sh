#!/usr/bin/env bash
# Plays the whole round trip on a virtual display, with a session bus and a data folder
# of its own, and saves a screenshot of every step: open a picture, Run Plugin, Get Data,
# Modify Image, Close and transfer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
folder=${1:-$root/out/round-trip}
mkdir -p "$folder"
data_home=$(mktemp -d)
trap 'rm -rf "$data_home"' EXIT
XDG_DATA_HOME="$data_home" dbus-run-session -- "$root/build/tests/end-to-end/round_trip_demo" "$folder"
