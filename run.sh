#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds, lays out build/bin/ and starts tabvora.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$root/scripts/setup.sh"
# Started from its own folder, as the program has always been: a skin or sound named relative to the
# working directory is found there too.
cd "$root/build/bin"
exec ./tabvora "$@"
