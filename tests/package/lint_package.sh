#!/usr/bin/env bash
# Runs lintian on the package that make_package.sh made and fails on any error or warning,
# and on any hardening tag: lintian reports a binary without bind-now, fortified calls or
# the like only as information.
#   lint_package.sh <package folder>
set -euo pipefail
packages=("$1"/*.deb)
status=0
report=$(lintian --fail-on error,warning --display-info --tag-display-limit 0 "${packages[@]}") || status=$?
[ -z "$report" ] || echo "$report"
if grep -q ': hardening-' <<<"$report"; then
  echo "FAIL: binaries built without the usual hardening" >&2
  exit 1
fi
exit "$status"
