#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds, checks the layers and formatting, then runs every test on
# the offscreen platform.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$root/scripts/setup.sh"
"$root/scripts/check-sources.sh" "$root/build"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$root/build" --output-on-failure -j2 "$@"
