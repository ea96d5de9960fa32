#!/usr/bin/env python3
"""Builds the table of scripts/bench.sh from the benchmarks' JSON files and figures.txt.

usage: bench_table.py WORK_DIR MODE

Each line: the figure, what was measured, the goal, and "met" / "missed" ("info" for a figure
that has no goal of its own). Ratios are measured side by side in the same run wherever a limit
runs beside the figure; otherwise the absolute figure is compared with its anchor.
"""
import json
import os
import sys


def load(work, name):
    """name -> benchmark entry: of repeated runs the fastest, the one least disturbed by other
    work on the machine (aggregates are left out)."""
    path = os.path.join(work, name + ".json")
    runs = {}
    if not os.path.exists(path):
        return runs
    with open(path) as f:
        for b in json.load(f)["benchmarks"]:
            if b.get("error_occurred"):
                continue
            if b.get("run_type") == "aggregate":
                continue
            key = b.get("run_name", b["name"])
            if key not in runs or b["real_time"] < runs[key]["real_time"]:
                runs[key] = b
    return runs


def seconds(b):
    """Real time per iteration in seconds."""
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b.get("time_unit", "ns")]
    return b["real_time"] * scale


class Table:
    def __init__(self):
        self.lines = []

    def add(self, figure, measured, goal, ok):
        verdict = "info" if ok is None else ("met" if ok else "missed")
        self.lines.append((figure, measured, goal, verdict))

    def missing(self, figure, goal):
        self.lines.append((figure, "not measured", goal, "missed"))

    def show(self):
        widths = [max(len(line[i]) for line in self.lines + [self.head()]) for i in range(3)]
        for line in [self.head()] + self.lines:
            print("  ".join(line[i].ljust(widths[i]) for i in range(3)) + "  " + line[3])

    @staticmethod
    def head():
        return ("figure", "measured", "goal", "verdict")


def ratio_line(table, figure, num, den, fmt, goal_text, test):
    if num is None or den is None or den == 0:
        table.missing(figure, goal_text)
        return
    r = num / den
    table.add(figure, fmt.format(num=num, den=den, r=r), goal_text, None if test is None else test(r))


def counter(runs, name, key):
    b = runs.get(name)
    return None if b is None or key not in b else float(b[key])


def main():
    work, mode = sys.argv[1], sys.argv[2]
    figures = {}
    with open(os.path.join(work, "figures.txt")) as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 2:
                figures[parts[0]] = parts[1:]
    t = Table()

    # P1, P2: ns per row of the compiled function, hand-written C++ and muparser.
    jit = load(work, "exprjit")
    for expr in ("arithmetic", "minmax", "nulls", "twenty-ops"):
        per_row = {k: counter(jit, expr + "/" + k, "per_row") for k in ("compiled", "c++", "muparser")}
        ns = {k: (v * 1e9 if v is not None else None) for k, v in per_row.items()}
        ratio_line(t, "P1 compiled / C++ per row, " + expr, ns["compiled"], ns["c++"],
                   "{num:.2f} / {den:.2f} ns = {r:.2f}x", "<= 1.50x", lambda r: r <= 1.5)
    for expr in ("arithmetic", "minmax", "nulls", "twenty-ops"):
        ns = {k: counter(jit, expr + "/" + k, "per_row") for k in ("compiled", "muparser")}
        ns = {k: (v * 1e9 if v is not None else None) for k, v in ns.items()}
        ratio_line(t, "P2 muparser / compiled per row, " + expr, ns["muparser"], ns["compiled"],
                   "{num:.2f} / {den:.2f} ns = {r:.1f}x faster", ">= 5x", lambda r: r >= 5)

    # P3: the action's own cost (graph run less the host's share) against the bare loop.
    calc = load(work, "calculator")
    host = counter(calc, "HostOnly", "time_per_row")
    for engine, graph, bare in (("compiled", "CalculatorCompiled", "BareCompiledLoop"),
                                ("muparser", "CalculatorMuparser", "BareMuparserLoop"),
                                ("muparserx", "CalculatorMuparserxText", "BareMuparserxLoop")):
        g, b = counter(calc, graph, "time_per_row"), counter(calc, bare, "time_per_row")
        own = None if g is None or host is None else (g - host) * 1e9
        figure = "P3 Calculator / bare loop, " + engine
        if own is not None and own <= 0 and b is not None:
            # The graph ran no slower than the host alone: the action's cost is within noise.
            t.add(figure, "%.2f ns (host share %.2f) / %.2f ns: within noise" %
                  (own, host * 1e9, b * 1e9), "<= 1.20x", True)
            continue
        ratio_line(t, figure, own, None if b is None else b * 1e9,
                   "{num:.2f} / {den:.2f} ns = {r:.2f}x", "<= 1.20x", lambda r: r <= 1.2)

    # P4: codec speeds (SSE2 path) against the anchors measured here, and the block checksum.
    fmt = load(work, "format")
    anchors = {("KeyCodec", "random0to15"): (600, 4800), ("KeyCodec", "ascending"): (400, 4000),
               ("SortedKeyCodec", "ascending"): (3300, 5900)}
    for codec in ("KeyCodec", "SortedKeyCodec"):
        for data in ("random0to15", "outliers", "ascending"):
            for i, op in enumerate(("encode", "decode")):
                name = "%sBench/%s_%s/1" % (op, codec, data)
                v = counter(fmt, name, "items_per_second")
                figure = "P4 %s %s %s, M ints/s" % (codec, op, data)
                anchor = anchors.get((codec, data))
                if v is None:
                    t.missing(figure, "-")
                elif anchor is None:
                    t.add(figure, "%.0f" % (v / 1e6), "no anchor", None)
                else:
                    goal = 0.8 * anchor[i]
                    t.add(figure, "%.0f (%.2fx anchor %d)" % (v / 1e6, v / 1e6 / anchor[i], anchor[i]),
                          ">= %.0f (0.8x)" % goal, v / 1e6 >= goal)
    v = counter(fmt, "checksumBench/1048576", "bytes_per_second")
    if v is None:
        t.missing("P4 blockChecksum, 1 MiB blocks", "no anchor")
    else:
        t.add("P4 blockChecksum, 1 MiB blocks", "%.2f GB/s" % (v / 1e9), "no anchor", None)

    # P5: the writer against raw Snappy of the same column bytes on one thread.
    wr = load(work, "writer")
    snappy = counter(wr, "BM_RawSnappy/iterations:1/real_time", "input_MB_per_s")
    for threads, goal in ((1, None), (2, 0.7)):
        name = "BM_Writer/%d/iterations:1/real_time" % threads
        mbs, rps = counter(wr, name, "input_MB_per_s"), counter(wr, name, "rows_per_s")
        figure = "P5 writer %d thread%s / raw Snappy, MB/s" % (threads, "" if threads == 1 else "s")
        fmt_text = "{num:.0f} / {den:.0f} MB/s = {r:.2f}x" + (
            ", %.2f M rows/s" % (rps / 1e6) if rps else "")
        ratio_line(t, figure, mbs, snappy, fmt_text, ">= %.2fx" % goal if goal else "no goal",
                   (lambda r, g=goal: r >= g) if goal else None)
    size = counter(wr, "BM_Writer/2/iterations:1/real_time", "file_MB")
    if size is not None:
        t.add("P5 file size", "%.1f MB" % size, "no goal", None)
    else:
        t.missing("P5 file size", "no goal")

    # P6, P7: the reader against decoding the same blocks in one loop; the filtered read.
    rd = load(work, "reader")
    limit_all = counter(rd, "BM_DecodeLimit/-1/process_time/real_time", "rows_per_s")
    limit_one = counter(rd, "BM_DecodeLimit/4/process_time/real_time", "rows_per_s")
    for ahead in (2, 8):
        for what, bench, limit in (("all columns", "BM_ReadAll", limit_all),
                                   ("one column", "BM_ReadOneColumn", limit_one)):
            rps = counter(rd, "%s/%d/process_time/real_time" % (bench, ahead), "rows_per_s")
            ratio_line(t, "P6 reader %s, %d blocks ahead / one loop" % (what, ahead),
                       None if rps is None else rps / 1e6, None if limit is None else limit / 1e6,
                       "{num:.1f} / {den:.1f} M rows/s = {r:.2f}x", ">= 0.80x",
                       lambda r: r >= 0.8)
    for ahead in (2, 8):
        full = rd.get("BM_ReadAll/%d/process_time/real_time" % ahead)
        part = rd.get("BM_ReadFiltered/%d/process_time/real_time" % ahead)
        ratio_line(t, "P7 1 %% of blocks / full read, %d blocks ahead" % ahead,
                   None if part is None else seconds(part) * 1e3,
                   None if full is None else seconds(full) * 1e3,
                   "{num:.1f} / {den:.1f} ms = {r:.3f}x", "<= 0.030x", lambda r: r <= 0.03)

    # P8: qrun end to end with 1 and 2 threads.
    rows = float(figures.get("e2e_rows", ["0"])[0])
    for figure, output in (("e2e_ns_%d", "CGel"), ("e2e_csv_ns_%d", "CSV")):
        rate = {}
        for threads in (1, 2):
            ns = figures.get(figure % threads)
            rate[threads] = rows / (float(ns[0]) * 1e-9) if ns and rows else None
        ratio_line(t, "P8 qrun CSV->Calculator->FilterRows->%s, 2 / 1 threads" % output,
                   None if rate[2] is None else rate[2] / 1e6,
                   None if rate[1] is None else rate[1] / 1e6,
                   "{num:.2f} / {den:.2f} M rows/s = {r:.2f}x", ">= 1.60x", lambda r: r >= 1.6)

    # P9: peak memory at the large row count against the small one.
    small, big = figures.get("rss_rows", ["0", "0"])
    for who in ("writer", "reader"):
        a, b = figures.get("%s_rss_kib_%s" % (who, small)), figures.get("%s_rss_kib_%s" % (who, big))
        num = float(b[0]) / 1024 if b and b[0].isdigit() else None
        den = float(a[0]) / 1024 if a and a[0].isdigit() else None
        ratio_line(t, "P9 %s peak RSS, %s M / %s M rows" % (who, int(big) // 10**6, int(small) // 10**6),
                   num, den, "{num:.1f} / {den:.1f} MiB = {r:.3f}x", "<= 1.05x",
                   lambda r: r <= 1.05)

    print("benchmark table (%s run, %s rows)" % (mode, figures.get("e2e_rows", ["?"])[0]))
    t.show()


if __name__ == "__main__":
    main()
