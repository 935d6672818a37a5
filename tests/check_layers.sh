#!/usr/bin/env bash
# Fails on an #include of platform/, host/, plugin/ or client/ that goes against the
# layering: a layer that includes a layer above it or beside it, a program (host/, plugin/,
# client/) that includes a Qt or D-Bus header itself, or a user of remoting that reaches
# past its facade into one of its folders. Each failure names the file, the line and the
# rule. The build runs it on every build (the top CMakeLists.txt).
set -euo pipefail
root=$1
cd "$root"

# The layers, lowest first, written only here: a layer includes its own files and those of
# the layers of the lines above its own. A name is a folder of platform/ or of the top.
layers=(
  "runtime"
  "broker gdi picture_file shell"
  "remoting ui cli"
  "pixel_transfer"
  "host plugin client"
)

rank_table=$(for i in "${!layers[@]}"; do for layer in ${layers[$i]}; do echo "$layer $i"; done; done)
below_table=$(for i in "${!layers[@]}"; do
  below="${layers[*]:0:$i}"
  for layer in ${layers[$i]}; do echo "$layer ${below:-nothing}"; done
done)

failures=$(
  grep -rnE --include='*.cpp' --include='*.h' '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' \
    platform host plugin client |
  awk -v ranks="$rank_table" -v belows="$below_table" '
    BEGIN {
      n = split(ranks, lines, "\n")
      for (i = 1; i <= n; i++) { split(lines[i], f, " "); rank[f[1]] = f[2] }
      n = split(belows, lines, "\n")
      for (i = 1; i <= n; i++) { name = lines[i]; sub(/ .*/, "", name); below[name] = substr(lines[i], length(name) + 2) }
    }
    {
      file = $0; sub(/:.*/, "", file)
      rest = substr($0, length(file) + 2); line = rest; sub(/:.*/, "", line)
      text = substr(rest, length(line) + 2)
      split(file, parts, "/")
      layer = parts[1] == "platform" ? parts[2] : parts[1]
      if (!match(text, /[<"][^>"]+[>"]/)) next
      included = substr(text, RSTART, RLENGTH)
      name = substr(included, 2, RLENGTH - 2)
      if (rank[layer] == 4 && substr(included, 1, 1) == "<" && name ~ /^(Q|dbus\/)/) {
        printf "%s:%s: includes %s: host/, plugin/ and client/ reach Qt and D-Bus only through platform/\n", file, line, included
        next
      }
      split(name, inc, "/")
      target = inc[1]
      if (substr(included, 1, 1) != "\"" || !(target in rank) || target == layer) next
      if (rank[target] >= rank[layer])
        printf "%s:%s: includes %s: %s may include only its own files and %s\n", file, line, included, layer, below[layer]
      else if (target == "remoting" && length(inc) > 2)
        printf "%s:%s: includes %s: the users of remoting include only its facade, platform/remoting/*.h\n", file, line, included
    }'
)
if [[ -n $failures ]]; then
  echo "includes against the layering (the layers: tests/check_layers.sh):" >&2
  echo "$failures" >&2
  exit 1
fi
echo "every include of platform/, host/, plugin/ and client/ keeps to the layers"
