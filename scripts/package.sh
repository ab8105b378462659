#!/usr/bin/env bash
# Makes the Debian package build/package/tabvora_<version>_<arch>.deb: sets up and builds first when
# build/ is not configured yet, brings the build up to date otherwise, then runs cpack.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build
if [ ! -f "$build/CPackConfig.cmake" ]; then
    "$root/scripts/setup.sh"
else
    cmake --build "$build" -j2
fi
cd "$build"
cpack -G DEB -B "$build/package"
# cpack's staging copy is as large as the package's contents and of no further use.
rm -rf "$build/package/_CPack_Packages"
ls -l "$build"/package/tabvora_*.deb
