#!/bin/sh
# Runs one fuzz target for a bounded time: first every input of its committed corpus and
# of its kept failures, then new inputs, which go to a scratch folder. An input that fails
# is written to the artifacts folder, to be kept under regressions/ once understood.
#   run_fuzzer.sh <fuzzer> <seconds> <artifacts folder> <corpus folder>...
set -eu
fuzzer=$1 seconds=$2 artifacts=$3
shift 3
mkdir -p "$artifacts"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$fuzzer" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -max_len=4096 \
  -print_final_stats=1 -artifact_prefix="$artifacts/" "$scratch" "$@"
