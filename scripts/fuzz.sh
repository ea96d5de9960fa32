#!/usr/bin/env bash
# Builds one libFuzzer target (clang, ASan+UBSan) into build-fuzz/ (or $QUINDARA_FUZZ_DIR) and
# runs it for SECONDS on its seed corpus, with its dictionary when it has one. New inputs go
# to a scratch corpus in the build folder, so the seeds in fuzz/ stay small; a crash leaves its
# input in the current folder. Extra arguments go to the fuzzer (e.g. -jobs=2 -workers=2).
#   scripts/fuzz.sh cgel_reader_fuzz 600
# Targets: exprjit_fuzz cgel_format_fuzz cgel_reader_fuzz graph_fuzz csvread_fuzz numbertext_fuzz
set -euo pipefail
if (($# < 2)); then
  echo "usage: scripts/fuzz.sh TARGET SECONDS [fuzzer options]" >&2
  exit 2
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QUINDARA_FUZZ_DIR:-$root/build-fuzz}"
target="$1"
seconds="$2"
shift 2

# The target's seeds and dictionary.
case "$target" in
  exprjit_fuzz) seeds=fuzz/exprjit/corpus dict=fuzz/exprjit/exprjit.dict ;;
  cgel_format_fuzz) seeds=fuzz/columnar/corpus dict= ;;
  cgel_reader_fuzz) seeds=fuzz/columnar/corpus_reader dict=fuzz/columnar/cgel_reader.dict ;;
  graph_fuzz) seeds=fuzz/host/corpus/graph dict=fuzz/host/graph.dict ;;
  csvread_fuzz) seeds=fuzz/host/corpus/csv dict=fuzz/host/csv.dict ;;
  numbertext_fuzz) seeds=fuzz/numbertext/corpus dict=fuzz/numbertext/numbertext.dict ;;
  *)
    echo "fuzz.sh: unknown target '$target'" >&2
    exit 2
    ;;
esac

"$root/scripts/setup.sh" --sanitizers
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  "${launcher[@]}" -DQUINDARA_BUILD_FUZZ=ON -DQUINDARA_SANITIZE=address,undefined \
  -DQUINDARA_BUILD_TESTS=OFF -DQUINDARA_BUILD_BENCH=OFF -DQUINDARA_SKIP_FOLDERS= >/dev/null
cmake --build "$build" --target "$target" -j"$(nproc)"

scratch="$build/corpus/$target"
mkdir -p "$scratch"
options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1)
if [[ -n $dict ]]; then
  options+=(-dict="$root/$dict")
fi
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export ASAN_OPTIONS="detect_leaks=1"
exec "$build/bin/$target" "${options[@]}" "$@" "$scratch" "$root/$seeds"
