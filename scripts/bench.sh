#!/usr/bin/env bash
# Builds a Release tree and measures Varnel beside its baselines, in one run: every figure
# has its baseline measured in the same run, and the table gives their ratio, pair by
# pair, as median and min–max. Prints the table and writes it to out/bench/results.md.
#   scripts/bench.sh [RUNS]       RUNS (default 20) pairs per figure
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
runs=${1:-20}
build=build-release
out=out/bench

scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target \
  bench_remote_transfer bench_pixel_transfer bench_modify_image bench_user_actions \
  bench_memcpy bench_qpainter_stamps baseline_host baseline_plugin Varnel Plugin

mkdir -p "$out"
samples=$out/samples.tsv
log=$out/bench.log
: >"$samples"
: >"$log"
export XDG_RUNTIME_DIR
XDG_RUNTIME_DIR=$(mktemp -d)
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
# Each benchmark by its name, wherever in bench/ it is built (the newest, should a
# program have moved and left an old build behind).
program() { find "$build/bench" -type f -perm -u+x -name "$1" -printf '%T@ %p\n' | sort -nr | head -n 1 | cut -d' ' -f2-; }

sample() { printf '%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$4" >>"$samples"; }
memcpy_ms() { "$(program bench_memcpy)" "$1" | cut -f2; }

echo "== grids between two processes over the broker ($runs runs)"
for ((run = 0; run < runs; run++)); do
  # One line per figure: figure, median, min, max, the baseline's median (ms).
  "$(program bench_remote_transfer)" 2>>"$log" |
    while IFS=$'\t' read -r figure median _ _ baseline; do
      sample "$figure" ms varnel "$median"
      sample "$figure" ms baseline "$baseline"
    done
done

echo "== capture and paint of the host's picture area ($runs runs)"
grid_bytes=$((619 * 450 * 4))
for ((run = 0; run < runs; run++)); do
  shown=$("$(program bench_pixel_transfer)" 2>>"$log")
  copy=$(memcpy_ms "$grid_bytes")
  for step in capture paint; do
    sample "$step of the picture area, against memcpy" ms varnel "$(awk -v step="$step" '$1 == step { print $2 }' <<<"$shown")"
    sample "$step of the picture area, against memcpy" ms baseline "$copy"
  done
done

echo "== Modify Image ($runs runs)"
for ((run = 0; run < runs; run++)); do
  stamped=$("$(program bench_modify_image)" 2>>"$log" | awk '$1 == "modify-image" { print $2 }')
  sample "Modify Image's two stamps, against QPainter" ms varnel "$stamped"
  sample "Modify Image's two stamps, against QPainter" ms baseline "$("$(program bench_qpainter_stamps)" 2>>"$log")"
done

echo "== user actions, start-up and memory on a virtual display ($runs rounds)"
"$(program bench_user_actions)" "$(dirname "$(program baseline_host)")" "$runs" 2>>"$log" | awk -F'\t' 'NF == 4' >>"$samples" ||
  echo "bench_user_actions stopped early: see $log" >&2

table=$(awk -F'\t' -f scripts/bench_table.awk "$samples")
{
  echo "Varnel beside its baselines, $(date -u +%Y-%m-%d), $(nproc) processors ($runs runs each):"
  echo
  echo "$table"
} >"$out/results.md"
echo
cat "$out/results.md"
