#!/usr/bin/env bash
# Builds the cores and their tests with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ and runs those tests (run by test.sh after the ordinary tests). The first report ends the
# test program, so a report fails its test. Arguments go to ctest (e.g. -R Recording).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build-asan

# Without optimisation the tests' real-time pipelines would run slowly; -O1 keeps the stacks readable.
# Assertions stay on: this build is for finding mistakes.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
    -DTABVORA_CORE_ONLY=ON -DTABVORA_SANITIZE=address,undefined
cmake --build "$build" -j2
QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure -j2 "$@"
