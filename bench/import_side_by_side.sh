#!/usr/bin/env bash
# Runs the bare insert loop, the window's import and cp -r of the same 2,000-file tree in one run,
# three times, and prints each run's figures.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench="$root/build/bench/import_bench"
[ -x "$bench" ] || cmake --build "$root/build" -j2 --target import_bench
for run in 1 2 3; do
    echo "== run $run"
    "$bench" --benchmark_counters_tabular=true
done
