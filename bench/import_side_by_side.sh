#!/usr/bin/env bash
# Runs the window's import, cp -r + sync of the same 2,000-file tree and the bare batched insert loop,
# three times, and prints each run's figures with the import's time over that of cp -r + sync
# (target: at most 1.6) and its resident-memory growth (target: under 50 MB).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench="$root/build/bench/import_bench"
[ -x "$bench" ] || cmake --build "$root/build" -j2 --target import_bench
for run in 1 2 3; do
    echo "== run $run"
    out=$("$bench" --benchmark_counters_tabular=true 2>/dev/null)
    echo "$out"
    # Columns: name, time, cpu, iterations[, counters]; the times are in seconds.
    import=$(awk '/^BM_WindowImport/ { print $2 }' <<<"$out")
    copy=$(awk '/^BM_CopyTreeAndSync/ { print $2 }' <<<"$out")
    awk -v i="$import" -v c="$copy" 'BEGIN { printf "import %.2f s, cp -r + sync %.2f s, ratio %.2f\n", i, c, i / c }'
done
