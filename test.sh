#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds, checks the layers and formatting, then runs every test on
# the offscreen platform; then builds the cores again with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan/) and runs their tests there. Arguments go to both ctest runs.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$root/scripts/setup.sh"
"$root/scripts/check-sources.sh" "$root/build"
status=0
QT_QPA_PLATFORM=offscreen ctest --test-dir "$root/build" --output-on-failure -j2 "$@" || status=$?
# Run even when the ordinary tests failed: both sets of failures are worth seeing at once.
"$root/scripts/check-memory.sh" "$@" || status=$?
exit "$status"
