#!/usr/bin/env bash
# Installs what is missing, builds twice (plain, and with AddressSanitizer,
# UndefinedBehaviorSanitizer and leak checking) and runs every test of both builds; builds
# the programs once more as a CMake user would; then builds the fuzz targets with clang and
# runs each for a bounded time.
# The tests run on a virtual X display with a private session bus and a temporary data
# folder: they never touch the user's display, bus or class registry.
# With --quick it builds only the plain tree and runs its fast tests: all but those labelled
# end-to-end, load, package and fuzz.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

quick=0
if [[ ${1:-} == --quick ]]; then
  quick=1
elif [[ $# -gt 0 ]]; then
  echo "usage: $0 [--quick]" >&2
  exit 2
fi

scripts/install-deps.sh
# The trees the tests run in carry line tables only, which name every line in a backtrace or
# a sanitizer's report and build in two thirds of the time; the checked trees are optimised
# lightly as well. scripts/build.sh into a folder of its own keeps CMake's full -g.
tested_flags="-O2 -g1 -DNDEBUG"
scripts/build.sh build -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$tested_flags"
if [[ $quick == 1 ]]; then
  data_home=$(mktemp -d)
  trap 'rm -rf "$data_home"' EXIT
  echo "== fast tests in build"
  XDG_DATA_HOME="$data_home" xvfb-run -a -s "-screen 0 1280x1024x24" \
    dbus-run-session -- ctest --test-dir build --output-on-failure --timeout 300 -j "$(nproc)" \
    -LE '^(end-to-end|load|package|fuzz)$'
  exit
fi
checked_flags="-O1 -g1 -DNDEBUG"
scripts/build.sh build-asan -DVARNEL_SANITIZE=ON -DVARNEL_BENCH=OFF \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$checked_flags"
# The programs as a CMake user builds them, configured afresh each time: the default
# generator (Unix Makefiles) and no build type, which is to build as fortified as the package.
rm -f build-default/CMakeCache.txt
cmake -S "$root" -B "$root/build-default" -DVARNEL_TESTS=OFF -DVARNEL_BENCH=OFF >/dev/null
cmake --build "$root/build-default" --parallel "$(nproc)" --target Varnel Plugin varnel-image
symbols=$(readelf --dyn-syms -W build-default/bin/Varnel)
if ! grep -qE '__[a-z]+_chk@' <<<"$symbols"; then
  echo "FAIL: a build without a build type has no fortified calls" >&2
  exit 1
fi
CC=clang CXX=clang++ scripts/configure.sh build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$checked_flags" \
  -DVARNEL_FUZZ=ON -DVARNEL_TESTS=OFF -DVARNEL_BENCH=OFF
cmake --build "$root/build-fuzz" --parallel "$(nproc)" --target varnel_fuzz_targets

# libxkbcommon-x11 hands strndup atom names that are not NUL-terminated; ASan's
# strndup check would stop every program that opens a real X display.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:intercept_strndup=0"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizer/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# run_suite BUILD [JOBS]: JOBS tests at once, by default one per processor.
run_suite() {
  local build=$1
  local jobs=${2:-$(nproc)}
  local data_home
  data_home=$(mktemp -d)
  echo "== tests in $build"
  local status=0
  XDG_DATA_HOME="$data_home" xvfb-run -a -s "-screen 0 1280x1024x24" \
    dbus-run-session -- ctest --test-dir "$build" --output-on-failure --timeout 300 -j "$jobs" || status=$?
  rm -rf "$data_home"
  return $status
}

run_suite build
run_suite build-asan
# Each fuzz target runs for a fixed time, however many processors it shares: all at once.
run_suite build-fuzz "$(ctest --test-dir build-fuzz -N | grep -c 'Test *#')"
