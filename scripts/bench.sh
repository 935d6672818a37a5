#!/usr/bin/env bash
# Builds a Release tree and measures Varnel beside its baselines, in one run: every figure
# has its baseline measured in the same run, and the table gives their ratio, pair by
# pair, as median and min–max. Prints the table and writes it to out/bench/results.md.
#   scripts/bench.sh [RUNS]       RUNS (default 20) repetitions of every figure at least
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
runs=${1:-20}
build=build-release
out=out/bench

scripts/install-deps.sh
scripts/configure.sh "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --parallel "$(nproc)" --target \
  bench_host_transfer bench_client_over_tcp bench_inline_read_rate bench_inline_transfer bench_pixel_transfer bench_modify_image bench_user_actions \
  baseline_host baseline_plugin Varnel Plugin bench_picture_floor bench_open_picture bench_picture_label \
  bench_kit_transfer image_server bench_round_trips bench_plugin_round_trips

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

# Runs a benchmark TIMES times; each run prints its figures, each a median of three or more
# repetitions, with their baselines.
figures() {
  local name=$1 times=$2
  echo "== $name ($times runs)"
  for ((run = 0; run < times; run++)); do
    "$(program "$name")" 2>>"$log" | awk -f scripts/bench_figures.awk >>"$samples" ||
      echo "$name stopped in run $run: see $log" >&2
  done
}

# The transfers and the clients over TCP repeat each figure twenty times (the sealing of
# large grids seven), the inline read rate ten, the pixel transfer at least three times: a
# few runs of each keep RUNS repetitions of every figure and the whole run short.
figures bench_host_transfer $(((runs + 9) / 10))
figures bench_client_over_tcp $(((runs + 9) / 10))
figures bench_inline_read_rate $(((runs + 9) / 10))
# Inline gets and puts over TCP: twelve rounds a run, so the ratio's min–max spans runs.
figures bench_inline_transfer $(((runs + 3) / 4))
# varnel-client and the Python module beside the broker's client: thirty of each figure a run.
figures bench_kit_transfer $(((runs + 9) / 10))
figures bench_pixel_transfer $(((runs + 2) / 3))
figures bench_modify_image "$runs"

echo "== user actions, start-up and memory on a virtual display ($runs rounds)"
"$(program bench_user_actions)" "$(dirname "$(program baseline_host)")" "$runs" 2>>"$log" | awk -F'\t' 'NF == 4' >>"$samples" ||
  echo "bench_user_actions stopped early: see $log" >&2

# Opening a picture: the host from its start to its picture published, for 619 x 450 and
# 8192 x 8192 in each format, each beside a plain QImageReader and a label; on Qt's offscreen
# platform and a session bus of its own. Each open of 8192 x 8192 takes up to a second, so
# a third as many rounds.
open_figures() {
  local rounds=$(((runs + 2) / 3))
  echo "== opening a picture ($rounds rounds)"
  XDG_DATA_HOME=$(mktemp -d -p "$XDG_RUNTIME_DIR") QT_QPA_PLATFORM=offscreen \
    dbus-run-session -- "$(program bench_open_picture)" "$build/bin/Varnel" "$(program bench_picture_label)" "$rounds" \
    2>>"$log" | awk -F'\t' 'NF == 4' >>"$samples" || echo "bench_open_picture stopped early: see $log" >&2
}
open_figures

# A client's whole run through a relay that makes the link's round trip longer: each time,
# and the round trips it amounts to beyond the run at 0 ms.
echo "== varnel-image over a longer round trip ($runs runs)"
trips=$("$(program bench_round_trips)" "$build/bin" "$runs" 2>>"$log" |
  awk -F'\t' 'NF == 8 { printf "| %s | %s (%s–%s) ms | %s (%s–%s) |\n", $1, $3, $4, $5, $6, $7, $8 }') ||
  echo "bench_round_trips stopped early: see $log" >&2

# Plugin's Get Data and Close & Transfer on a virtual display through the same relay, and the
# bytes Close & Transfer sends beside the grid's.
echo "== Plugin over a longer round trip ($runs runs)"
plugin_trips=$("$(program bench_plugin_round_trips)" "$runs" 2>>"$log" |
  awk -F'\t' 'NF == 8 { printf "| %s | %s (%s–%s) ms | %s (%s–%s) |\n", $1, $3, $4, $5, $6, $7, $8 }
               NF == 5 { printf "| %s | %s–%s bytes of the grid'"'"'s %s |  |\n", $1, $3, $4, $5 }') ||
  echo "bench_plugin_round_trips stopped early: see $log" >&2

table=$(awk -F'\t' -f scripts/bench_table.awk "$samples")
{
  echo "Varnel beside its baselines, $(date -u +%Y-%m-%d), $(nproc) processors, $runs repetitions or more of each figure:"
  echo
  echo "$table"
  echo
  echo "| round trips of a client's whole run | time | round trips beyond 0 ms |"
  echo "|---|---|---|"
  echo "$trips"
  echo "$plugin_trips"
} >"$out/results.md"
echo
cat "$out/results.md"
