#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QUINDARA_BUILD_DIR:-$root/build}"

"$root/scripts/build.sh" -DQUINDARA_BUILD_TESTS=ON -DQUINDARA_BUILD_BENCH=ON -DQUINDARA_SKIP_FOLDERS= "$@"
ctest --test-dir "$build" --output-on-failure --no-tests=error -j"$(nproc)"
