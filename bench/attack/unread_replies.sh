#!/usr/bin/env bash
# What clients that never read their replies cost: image_server (the broker's MyImage on a
# bus daemon of its own) holds a grid of 1348 x 6222 (32 MiB inline), one grid_client opens
# <readers> connections that each send <reads> inline reads of it (two: just under a client's
# bound of 64 MiB unread), and read none; another client, which came before them, looks the object up
# and reads it, round after round, throughout. Prints the peak resident memory of the daemon and the server,
# and the other client's slowest round (or how it failed).
#   bench/attack/unread_replies.sh <build folder> [<readers>] [<image_server>] [<reads>]
set -euo pipefail
build=$1
readers=${2:-1}
server_program=${3:-$build/tests/broker/image_server}
reads=${4:-2}
client=$build/tests/load/grid_client
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/data
mkfifo "$work/attacker-in"

source "$(dirname "$0")/image_server_on_own_bus.sh"
start_image_server "$server_program"

rss() { awk '/VmRSS/ {print int($2 / 1024)}' "/proc/$1/status"; }
echo "start: daemon $(rss $daemon) MiB, server $(rss $server) MiB"
"$client" rounds 15 >"$work/other-out" 2>&1 &
other=$!
sleep 1
"$client" unread "$reads" inline "$readers" 1348 6222 <"$work/attacker-in" >"$work/attacker-out" &
exec 4>"$work/attacker-in"
peakDaemon=0 peakServer=0
while kill -0 $other 2>/dev/null; do
  d=$(rss $daemon) s=$(rss $server)
  ((d > peakDaemon)) && peakDaemon=$d
  ((s > peakServer)) && peakServer=$s
  sleep 0.2
done
echo "$readers readers: peak daemon $peakDaemon MiB, server $peakServer MiB; other client: $(cat "$work/other-out")"
echo read >&4
timeout 120 bash -c "until grep -q done '$work/attacker-out'; do sleep 0.2; done" || true
echo "attacker: $(grep done "$work/attacker-out" || echo 'no end')"
