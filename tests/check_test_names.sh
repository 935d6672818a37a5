#!/usr/bin/env bash
# Fails on a ctest name of this build that is not a case's own name: one that carries a
# printed parameter (a space, a byte outside printable ASCII, "# GetParam() = ..."), or ends
# in a case's bare index where its suite has no name generator. Such a name differs between
# builds, or says nothing of what the case is about.
set -euo pipefail
ctest=$1
build=$2

names=$("$ctest" --test-dir "$build" -N | sed -n 's/^ *Test *#[0-9]*: //p')
if [[ -z $names ]]; then
  echo "no tests listed in $build" >&2
  exit 1
fi
bad=$(LC_ALL=C grep -E '[^!-~]|#|-byte object|/[0-9]+(\.|$)' <<<"$names" || true)
if [[ -n $bad ]]; then
  echo "names that are not a case's own name:" >&2
  LC_ALL=C cat -v <<<"$bad" >&2
  exit 1
fi
echo "$(wc -l <<<"$names") names, each a case's own"
