#!/usr/bin/env bash
# scripts/bench.sh [--quick]: builds the benchmark programs and qrun in Release (into
# build-benchmarks/, or $QUINDARA_BENCH_BUILD_DIR), runs them on the benchmark table generated
# from a fixed seed (id, cat, a, b, c, d, city, day), and prints one table: one line per figure
# with its goal and whether it was met.
#
# Full run: 10 M rows, peak memory at 1 M and 10 M rows. --quick: 1 M rows, peak memory at 1 M
# and 2 M rows, shorter timing runs. Data and outputs go to a temporary folder under
# $CGEL_BENCH_DIR (default: the system temp folder), removed at the end. Not run by CI.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QUINDARA_BENCH_BUILD_DIR:-$root/build-benchmarks}"

quick=0
for arg in "$@"; do
    case "$arg" in
        --quick) quick=1 ;;
        *) echo "usage: scripts/bench.sh [--quick]" >&2; exit 2 ;;
    esac
done
# Timing runs are repeated, interleaved, and the table takes the fastest of each: the machine
# may be busy with other work.
repeat=(--benchmark_repetitions=3 --benchmark_enable_random_interleaving=true)
if ((quick)); then
    rows=1000000 small=1000000 big=2000000 min_time=(--benchmark_min_time=0.1 "${repeat[@]}")
else
    rows=10000000 small=1000000 big=10000000 min_time=("${repeat[@]}")
fi

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
echo "building Release in $build ..." >&2
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUINDARA_BUILD_BENCH=ON \
    "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)" --target exprjit_bench bench_calculator \
    bench_columnar_format bench_columnar_writer bench_columnar_reader qrun >/dev/null

work="$(mktemp -d "${CGEL_BENCH_DIR:-${TMPDIR:-/tmp}}/quindara-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
export CGEL_BENCH_DIR="$work" QUINDARA_BENCH_ROWS="$rows"
graphs="$root/bench/graphs"
qrun="$build/bin/qrun"
start=$(date +%s)

run_json() {  # run_json NAME PROGRAM [ARGS...]: Google Benchmark JSON into $work/NAME.json
    local name="$1" program="$2"
    shift 2
    echo "running $name ..." >&2
    "$build/bin/$program" --benchmark_out="$work/$name.json" --benchmark_out_format=json \
        "$@" >"$work/$name.log" 2>&1 || { cat "$work/$name.log" >&2; return 1; }
}

run_json exprjit exprjit_bench "${min_time[@]}" --benchmark_filter='/(compiled|c\+\+|muparser)$'
run_json calculator bench_calculator "${min_time[@]}"
run_json format bench_columnar_format "${min_time[@]}" \
    --benchmark_filter='(encodeBench|decodeBench)/.*/1$|checksumBench/1048576'
run_json writer bench_columnar_writer "${repeat[@]}"
run_json reader bench_columnar_reader --benchmark_min_time=0.01 "${repeat[@]}"

figures="$work/figures.txt"
: >"$figures"
peak_kib() {  # the peak RSS, in KiB, that GNU time wrote last on standard error in $1
    tail -n 1 "$1"
}

# Peak memory of the writer (in-process generator, 2 threads) and of a qrun read into Stats.
for n in "$small" "$big"; do
    echo "peak memory at $n rows ..." >&2
    table="$work/table$n.cgel_quindara"
    line="$("$build/bin/bench_columnar_writer" --rss-rows="$n" --threads=2 --out="$table")"
    echo "writer_rss_kib_$n ${line##*peak_rss_kib=}" >>"$figures"
    /usr/bin/time -f %M "$qrun" "$graphs/read_stats.xml" --param table="$table" \
        --param stats="$work/stats$n.csv" >/dev/null 2>"$work/read$n.err"
    echo "reader_rss_kib_$n $(peak_kib "$work/read$n.err")" >>"$figures"
done

# End to end: the table as CSV -> Calculator -> FilterRows -> CGel, with 1 and 2 threads.
table="$work/table$rows.cgel_quindara"
[[ -f "$table" ]] || "$build/bin/bench_columnar_writer" --rss-rows="$rows" --out="$table" >/dev/null
"$qrun" "$graphs/cgel_to_csv.xml" --param table="$table" --param csv="$work/table.csv" >/dev/null
# e2e_ns_N: into a CGel table; e2e_csv_ns_N: into a CSV file.
for threads in 1 2; do
    for output in cgel csv; do
        echo "qrun end to end into $output, $threads thread(s) ..." >&2
        rm -f "$work"/e2e*
        target="$work/e2e.cgel_quindara" figure="e2e_ns_$threads"
        [[ $output == csv ]] && target="$work/e2e.csv" figure="e2e_csv_ns_$threads"
        t0=$(date +%s%N)
        "$qrun" "$graphs/csv_calc_filter_$output.xml" --threads "$threads" \
            --param csv="$work/table.csv" --param out="$target" \
            >/dev/null 2>"$work/e2e$threads.err" || { cat "$work/e2e$threads.err" >&2; exit 1; }
        t1=$(date +%s%N)
        echo "$figure $((t1 - t0))" >>"$figures"
    done
done
echo "e2e_rows $rows" >>"$figures"
echo "rss_rows $small $big" >>"$figures"

mode=full
((quick)) && mode=quick
echo "run ($mode, $rows rows) took $(($(date +%s) - start)) s, not counting the build" >&2
python3 "$root/scripts/bench_table.py" "$work" "$mode"
