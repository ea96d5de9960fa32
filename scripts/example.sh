#!/usr/bin/env bash
# Sets up, builds and runs every example graph of examples/; results go to standard output.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QUINDARA_BUILD_DIR:-$root/build}"

"$root/scripts/build.sh" -DQUINDARA_BUILD_TESTS=OFF -DQUINDARA_BUILD_BENCH=OFF -DQUINDARA_SKIP_FOLDERS=
for graph in "$root"/examples/*.xml; do
  echo "== $(basename "$graph")"
  "$build/bin/qrun" "$graph" "$@"
done
