#!/usr/bin/env bash
# Sets up, builds and runs the bundled example graph; the result goes to standard output.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QUINDARA_BUILD_DIR:-$root/build}"

"$root/scripts/build.sh" -DQUINDARA_BUILD_TESTS=OFF -DQUINDARA_BUILD_BENCH=OFF
"$build/bin/qrun" "$root/examples/sales.xml" "$@"
