#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds, lays out build/bin/ and starts tabvora.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$root/scripts/setup.sh"
exec "$root/build/bin/tabvora" "$@"
