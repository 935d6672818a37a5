#!/usr/bin/env bash
# Runs lintian on the packages that make_package.sh made and fails on any error or warning,
# and on any hardening tag: lintian reports a binary without bind-now, fortified calls or
# the like only as information.
#   lint_package.sh <package folder>
# One is accepted: the library is compiled fortified as everything is, but every call it
# makes that glibc can check has a bound the compiler already knows to fit (a local pollfd
# array, an eventfd counter), so none becomes a __*_chk call, and lintian takes a binary
# with no such call for an unfortified one.
set -euo pipefail
packages=("$1"/*.deb)
status=0
report=$(lintian --fail-on error,warning --display-info --tag-display-limit 0 "${packages[@]}") || status=$?
[ -z "$report" ] || echo "$report"
accepted='^I: libvarnel-client1: hardening-no-fortify-functions \[usr/lib/[^/]+/libvarnel-client\.so\.1\.[0-9.]+\]$'
if grep -v -E "$accepted" <<<"$report" | grep -q ': hardening-'; then
  echo "FAIL: binaries built without the usual hardening" >&2
  exit 1
fi
exit "$status"
