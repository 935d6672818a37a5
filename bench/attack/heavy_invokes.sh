#!/usr/bin/env bash
# What Invoke calls of millions of cheap arguments cost the others: image_server (the broker's
# MyImage on a bus daemon of its own) is sent, by <callers> grid_client processes at once, one
# Invoke each whose av holds about <MiB> of variants of one byte (within a client's bounds,
# which count the values also as they are held decoded, up to 10 MiB; the member refuses so
# many arguments once they are read); another client, which came before
# them, looks the object up and reads it, round after round, throughout. Prints the CPU time
# that the server's UI thread and its intake thread spent meanwhile, and the other client's
# slowest round (or how it failed); and the time of the thread where QtDBus receives them,
# which reads every message whole before the intake sees it: the floor of what weighing the
# calls can cost. With <seconds> 0 there is no other client, and the
# times are the calls' alone.
#   bench/attack/heavy_invokes.sh <build folder> [<callers>] [<MiB>] [<seconds>]
set -euo pipefail
build=$1
callers=${2:-4}
mebibytes=${3:-10}
seconds=${4:-10}
client=$build/tests/load/grid_client
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/data

source "$(dirname "$0")/image_server_on_own_bus.sh"
start_image_server "$build/tests/broker/image_server"

# User and system time of one of the server's threads, in ms, by its name.
thread_ms() {
  local task
  for task in /proc/$server/task/*; do
    if [[ $(cat "$task/comm") == "$1" ]]; then
      awk -v tick="$(getconf CLK_TCK)" '{sub(/.*\) /, ""); print int(($12 + $13) * 1000 / tick)}' "$task/stat"
      return
    fi
  done
}
ui_before=$(thread_ms image_server) intake_before=$(thread_ms "varnel call int")
receiving_before=$(thread_ms QDBusConnection)

other=
if ((seconds > 0)); then
  "$client" rounds "$seconds" >"$work/other-out" 2>&1 &
  other=$!
  sleep 1
fi
callerPids=()
for ((i = 0; i < callers; ++i)); do
  "$client" heavy 1 "$mebibytes" av >"$work/caller-$i" 2>&1 &
  callerPids+=($!)
done
if ((callers > 0)); then wait "${callerPids[@]}" || true; fi
if [[ -n $other ]]; then wait $other || true; else echo none >"$work/other-out"; fi
echo "$callers callers of $mebibytes MiB: UI thread $(($(thread_ms image_server) - ui_before)) ms," \
     "intake $(($(thread_ms "varnel call int") - intake_before)) ms," \
     "receiving $(($(thread_ms QDBusConnection) - receiving_before)) ms; other client: $(cat "$work/other-out")"
for ((i = 0; i < callers; ++i)); do echo "caller $i: $(cat "$work/caller-$i")"; done
