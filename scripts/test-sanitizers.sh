#!/usr/bin/env bash
# Builds (clang) and runs the whole test suite under AddressSanitizer + UndefinedBehaviorSanitizer,
# then the tests that run threads under ThreadSanitizer. Build folders: build-asan/ and build-tsan/ (or $QUINDARA_ASAN_DIR,
# $QUINDARA_TSAN_DIR). Any sanitizer report fails the script.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
asan="${QUINDARA_ASAN_DIR:-$root/build-asan}"
tsan="${QUINDARA_TSAN_DIR:-$root/build-tsan}"
jobs="$(nproc)"

"$root/scripts/setup.sh" --sanitizers

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# configure DIR SANITIZERS: a clang build without benchmarks; every report is fatal.
configure() {
  cmake -S "$root" -B "$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    "${launcher[@]}" -DQUINDARA_SANITIZE="$2" \
    -DQUINDARA_BUILD_TESTS=ON -DQUINDARA_BUILD_BENCH=OFF -DQUINDARA_SKIP_FOLDERS= >/dev/null
}

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

echo "== ASan+UBSan: whole suite"
configure "$asan" address,undefined
cmake --build "$asan" -j"$jobs"
ctest --test-dir "$asan" --output-on-failure --no-tests=error -j"$jobs"

echo "== TSan: threaded tests"
# The writer, the reader and its action, the graph runner (its threaded stages included) and the
# vectorized calculator. Tests that start qrun as a child process are left out: clang 14's TSan
# runtime fails its own check in the forked child.
threaded=(columnar_writer_tests columnar_reader_tests columnar_read_action_tests host_test
  calculator_vectorized_tests)
configure "$tsan" thread
cmake --build "$tsan" -j"$jobs" --target "${threaded[@]}"
for test in "${threaded[@]}"; do
  echo "-- $test"
  "$tsan/bin/$test" --gtest_brief=1 --gtest_filter='-*Qrun*'
done
# The graph runner's stages on threads of their own: host_test's threaded cases above, and the
# in-process graphs of the columnar actions' tests run on 4 threads (the disk-full cases start
# qrun too).
cmake --build "$tsan" -j"$jobs" --target columnar_actions_tests
for test in columnar_read_action_tests columnar_actions_tests; do
  echo "-- $test, graphs on 4 threads"
  QUINDARA_TEST_THREADS=4 "$tsan/bin/$test" --gtest_brief=1 --gtest_filter='-*Qrun*:*WriteDiskFull*'
done
