#!/usr/bin/env bash
# What a client that never reads its replies costs: image_server (the broker's MyImage on a
# bus daemon of its own) holds the largest inline grid, one grid_client sends 64 inline
# reads and reads none, and another client looks up a name of the object once a second.
# Prints the peak resident memory of the daemon and the server, and the other client's
# slowest answer, over 10 s.
#   bench/attack/unread_replies.sh <build folder with tests/broker/image_server> [<grid_client>]
set -euo pipefail
build=$1
client=${2:-$build/tests/load/grid_client}
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/data
mkfifo "$work/attacker-in"

dbus-daemon --session --nofork --print-address=3 3>"$work/address" 2>/dev/null &
daemon=$!
until [[ -s $work/address ]]; do sleep 0.1; done
export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/address")

"$build/tests/broker/image_server" "$work/log" >"$work/server-out" &
server=$!
until grep -q ready "$work/server-out"; do sleep 0.1; done
name=$(awk '/ready/ {print $2}' "$work/server-out")
gdbus call --session -d "$name" -o /org/varnel/test/ImageServer -m org.varnel.Test.ImageServer.Publish 1 >/dev/null

rss() { awk '/VmRSS/ {print int($2 / 1024)}' "/proc/$1/status"; }
echo "start: daemon $(rss $daemon) MiB, server $(rss $server) MiB"
"$client" unread 64 inline 1348 6223 <"$work/attacker-in" >"$work/attacker-out" &
exec 4>"$work/attacker-in"
until grep -q sent "$work/attacker-out"; do sleep 0.1; done

peakDaemon=0 peakServer=0 slowest=0 unanswered=0
for _ in $(seq 10); do
  start=$(date +%s%N)
  if ! timeout 30 gdbus call --session -d "$name" -o /org/varnel/objects/1 \
      -m org.varnel.Broker.Dispatch.GetIDsOfNames '["ImageData"]' >/dev/null 2>&1; then
    unanswered=$((unanswered + 1))
  fi
  took=$((($(date +%s%N) - start) / 1000000))
  ((took > slowest)) && slowest=$took
  d=$(rss $daemon) s=$(rss $server)
  ((d > peakDaemon)) && peakDaemon=$d
  ((s > peakServer)) && peakServer=$s
  sleep 1
done
echo "peak: daemon $peakDaemon MiB, server $peakServer MiB; other client: slowest ${slowest} ms, $unanswered of 10 unanswered"
echo read >&4
timeout 120 bash -c "until grep -q done '$work/attacker-out'; do sleep 0.2; done" || true
echo "attacker: $(grep done "$work/attacker-out" || echo 'no end')"
