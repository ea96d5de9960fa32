#!/bin/bash
# A qrun writing a CGel table is killed (SIGKILL) at random points. Each time, the table it
# leaves must be refused by a plain read and, read with readIncompleteFile, give a prefix of the
# source rows. Prints the rows delivered at each point.
#
#   kill_test.sh QRUN WORK_FOLDER [SEED]
set -u
QRUN=$1
WORK=$2
RANDOM=${3:-2026}  # a fixed seed: the same kill points on every run
POINTS=10

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

rm -rf "$WORK" && mkdir -p "$WORK" && cd "$WORK" || fail "cannot make $WORK"

# 60,000 rows of 8 text columns in blocks of 10 rows: with a 1 MiB memory budget each meta
# chunk holds 1,000 block records, so the table spans 6 chunks.
awk -v rows=60000 -v cols=8 'BEGIN {
    h = "c0"; for (c = 1; c < cols; c++) h = h ",c" c; print h
    for (r = 0; r < rows; r++) {
        l = r; for (c = 1; c < cols; c++) l = l "," (r * 7 + c * 13) % 1000; print l
    }
}' >in.csv
cat >write.xml <<'EOF'
<Graph>
  <CsvRead id="a" file="in.csv"/>
  <writeColumnarGel id="w" in="a" file="t.cgel" nRowsInBlock="10"/>
</Graph>
EOF
for incomplete in 0 1; do
    cat >read$incomplete.xml <<EOF
<Graph>
  <ReadColumnarGel id="r" fileName="t.cgel" readIncompleteFile="$incomplete"/>
  <CsvWrite id="o" in="r" file="out.csv"/>
</Graph>
EOF
done

u32() { od -An -tu4 -j"$2" -N4 "$1" | tr -d ' '; }

# The meta-stream chunks of a complete table (header, then chunks up to the end marker).
count_chunks() {
    local size pos chunks=0 length
    size=$(stat -c %s "$1")
    pos=$((9 + $(u32 "$1" 5)))
    while [ "$pos" -lt "$size" ]; do
        length=$(u32 "$1" "$pos")
        [ "$length" = 4294967295 ] && break
        pos=$((pos + 8 + length))
        chunks=$((chunks + 1))
    done
    echo "$chunks"
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Whole runs: how long one takes at the quickest (with the files cached, as the killed runs
# are) and that the table spans enough chunks to be cut between.
duration=
for run in 1 2 3; do
    start=$(now_ms)
    "$QRUN" write.xml --memory 1 --quiet || fail "the uninterrupted run failed"
    took=$(($(now_ms) - start))
    [ -z "$duration" ] || [ "$took" -lt "$duration" ] && duration=$took
done
chunks=$(count_chunks t.cgel)
echo "uninterrupted run: ${duration} ms, $chunks meta chunks"
[ "$chunks" -ge 5 ] || fail "the table spans $chunks meta chunks, fewer than 5"
"$QRUN" read0.xml --quiet || fail "the complete table does not read"
cmp -s out.csv in.csv || fail "the complete table does not read back as its source"

source_rows=$(($(wc -l <in.csv) - 1))
for point in $(seq 1 $POINTS); do
    rm -f t.cgel t.*.cs out.csv out.csv.incomplete
    # A point in the run, past qrun's start and before its last writes.
    delay_ms=$((duration / 10 + RANDOM % (duration * 7 / 10 + 1)))
    "$QRUN" write.xml --memory 1 --quiet 2>/dev/null &
    pid=$!
    sleep "$(printf '%d.%03d' $((delay_ms / 1000)) $((delay_ms % 1000)))"
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    status=$?
    if [ "$status" -ne 137 ]; then
        echo "point $point: ${delay_ms} ms, the run ended (status $status) before the kill"
        continue
    fi
    size=$(stat -c %s t.cgel 2>/dev/null || echo 0)
    complete=$(od -An -tu1 -j4 -N1 t.cgel 2>/dev/null | tr -d ' ')
    if [ "$complete" = 1 ]; then
        # Killed while qrun was ending, after the writer had closed the table.
        "$QRUN" read0.xml --quiet && cmp -s out.csv in.csv ||
            fail "point $point: a table marked complete does not read back whole"
        echo "point $point: ${delay_ms} ms, killed after the table was complete"
        continue
    fi
    if "$QRUN" read0.xml --quiet 2>/dev/null; then
        fail "point $point: the table left by a killed run was read without readIncompleteFile"
    fi
    rm -f out.csv out.csv.incomplete
    if ! "$QRUN" read1.xml --quiet 2>read1.err; then
        # Only a file cut inside its header (or not yet made) has nothing to read.
        [ "$size" -lt 29 ] || fail "point $point: readIncompleteFile refused a ${size}-byte table: $(cat read1.err)"
        echo "point $point: ${delay_ms} ms, killed before the header was whole (${size} bytes)"
        continue
    fi
    rows=$(($(wc -l <out.csv) - 1))
    [ "$rows" -lt 0 ] && rows=0
    if [ "$rows" -gt 0 ]; then
        cmp -s out.csv <(head -n $((rows + 1)) in.csv) ||
            fail "point $point: the $rows rows delivered are not the source's first rows"
    fi
    echo "point $point: ${delay_ms} ms, main file ${size} bytes, ${rows} of ${source_rows} rows delivered"
done
echo "kill test: $POINTS points tried"
