#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds, lays out build/bin/ and starts tabvora.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$root/scripts/setup.sh"
# Skins and metronome sounds are found relative to the working directory, as the program expects.
cd "$root/build/bin"
exec ./tabvora "$@"
