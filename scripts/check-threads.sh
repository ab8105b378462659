#!/usr/bin/env bash
# Builds the cores with ThreadSanitizer into build-tsan/ and runs the test programs of the parts that
# work on streaming threads: gst_tests, audio_tests and capture_tests (or the ones named as arguments).
# Each program runs whole, once; its output is kept in build-tsan/reports/<program>.log and the races
# found are summed up at the end, the ones with an access in our code first: those are the ones to read.
# Fails when a test fails. Reports alone do not fail the run: GLib, GStreamer and Qt hand data between
# threads through locks and reference counts the sanitizer cannot see (their code is not instrumented),
# so every hand-off through a bus, a pad probe's or an appsink's data or a queued call is reported too.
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
# Tests that measure positions and durations against the clock within a few milliseconds: the
# sanitizer slows the streaming threads tenfold, so they fail on time, not on threads.
export GTEST_FILTER=${GTEST_FILTER:-"-MediaPlayerTest.StoppingAndPausingKeepThePlaceAndTheFile:\
MediaPlayerTest.OpeningAgainStartsFromTheStart:MediaPlayerTest.TheSpeedMovesThePositionAgainstTheClock:\
RecordingTest.APauseWithSoundKeepsThePreviewAndLeavesNoGap:\
RecordingEndTest.WithSoundBothStreamsEndTogetherAndNoFrameIsCutOff"}
# The program's end code says whether the tests passed; the reports are counted below.
export TSAN_OPTIONS="exitcode=0${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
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
    ((code == 0)) || failed=1
done

# Each report names two accesses (or two lock orders); the first frame of each that is not the
# sanitizer's own says whose code made it. Our locks and atomics are seen, GLib's and GStreamer's are not
# (their mutexes are futexes in uninstrumented code), so reports whose accesses are all inside the
# libraries are most likely false; the ones with an access in our code come first.
classify() {
    awk -v ours="$root/" '
        function place(line,    i, n, f) {
            n = split(line, f, " ")
            for (i = 1; i <= n; i++) {
                if (index(f[i], ours) == 1) return substr(f[i], length(ours) + 1)
                # The build names our files relative to where each object is built.
                if (f[i] ~ /^(\.\.\/)+(src|tests)\//) { sub(/^(\.\.\/)+/, "", f[i]); return f[i] }
            }
            return ""
        }
        /^WARNING: ThreadSanitizer:/ {
            kind = $3; for (i = 4; i <= NF && $i !~ /^\(/; i++) kind = kind " " $i
            sides = 0; oursides = 0; first = ""; wanted = 0
        }
        /^  [A-Z]/ { wanted = ($0 ~ /^  (Previous )?(atomic )?([Rr]ead|[Ww]rite|Atomic)/ || $0 ~ /acquired here/) }
        /^ +#[0-9]+ / && wanted && $0 !~ /libsanitizer/ {
            wanted = 0; sides++
            where = place($0)
            if (where != "") { oursides++; if (first == "") first = where }
        }
        /^SUMMARY: ThreadSanitizer:/ {
            side = oursides == 0 ? "inside the libraries" : (oursides == sides ? "ours on every side" : "ours on one side")
            print kind "\t" side "\t" (first == "" ? "-" : first)
        }
    ' "$@"
}
logs=()
for program in "${programs[@]}"; do logs+=("$build/reports/$program.log"); done
echo
echo "== Reports by kind and whose code made the accesses"
classify "${logs[@]}" | cut -f1,2 | sort | uniq -c | sort -rn
echo
echo "== Reports with an access in our code, by the first such place"
classify "${logs[@]}" | awk -F'\t' '$3 != "-" { print $1 "\t" $3 }' | sort | uniq -c | sort -rn
echo
printf '%s\n' "${summary[@]}"
exit "$failed"
