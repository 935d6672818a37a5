# Sourced by the attack scripts: starts a bus daemon of its own (its pid in $daemon) and on
# it <server program> (its pid in $server), which publishes one MyImage; $work is the
# script's folder for files.
#   start_image_server <server program>
start_image_server() {
  dbus-daemon --session --nofork --print-address=3 3>"$work/address" 2>/dev/null &
  daemon=$!
  until [[ -s $work/address ]]; do sleep 0.1; done
  export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/address")

  "$1" "$work/log" >"$work/server-out" &
  server=$!
  until grep -q ready "$work/server-out"; do sleep 0.1; done
  local name
  name=$(awk '/ready/ {print $2}' "$work/server-out")
  gdbus call --session -d "$name" -o /org/varnel/test/ImageServer -m org.varnel.Test.ImageServer.Publish 1 >/dev/null
}
