#!/usr/bin/env bash
# Builds the cores with ThreadSanitizer into build-tsan/ and runs the test programs of the parts that
# work on streaming threads: gst_tests, audio_tests and capture_tests (or the ones named as arguments).
# Each program runs whole, once; its output is kept in build-tsan/reports/<program>.log and the races
# found are summed up at the end. Fails when a program fails or a race is reported.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build-tsan
programs=("$@")
((${#programs[@]})) || programs=(gst_tests audio_tests capture_tests)

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
    -DTABVORA_CORE_ONLY=ON -DTABVORA_SANITIZE=thread || exit 1
cmake --build "$build" -j2 --target "${programs[@]}" || exit 1

mkdir -p "$build/reports"
export QT_QPA_PLATFORM=offscreen
failed=0
summary=()
for program in "${programs[@]}"; do
    log=$build/reports/$program.log
    echo "== $program (output in $log)"
    "$build/tests/$program" >"$log" 2>&1
    code=$?
    races=$(grep -c '^WARNING: ThreadSanitizer:' "$log")
    tail -n 3 "$log"
    summary+=("$program: exit code $code, $races ThreadSanitizer reports")
    ((code == 0 && races == 0)) || failed=1
done

echo
echo "== Reports by place (the first frame of ours in each)"
cat "$build"/reports/*.log | grep '^SUMMARY: ThreadSanitizer:' | sed 's/^SUMMARY: ThreadSanitizer: //' |
    sort | uniq -c | sort -rn
printf '%s\n' "${summary[@]}"
exit "$failed"
