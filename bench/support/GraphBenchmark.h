// Running action graphs under Google Benchmark: the factory for the in-memory source and the
// discarding sink, one graph run per benchmark iteration, and the per-row figures every
// benchmark reports: rows/s (items_per_second) and time_per_row, both from CPU time, which the
// other work of a shared machine disturbs less than wall time.
//
// Free functions; they keep no state. Call them from the benchmark's own thread.
#pragma once

#include <benchmark/benchmark.h>

#include <QString>

#include "MemoryTable.h"
#include "host/Graph.h"

// The factory that makes MemorySource (over `table`, which must outlive every graph the factory
// builds) and DiscardSink, and hands every other type to `others`.
Graph::ActionFactory memoryGraphFactory(const MemoryTable& table, Graph::ActionFactory others);

// Reports `rowsPerIteration` rows per iteration as items_per_second and time_per_row.
void reportRows(benchmark::State& state, long long rowsPerIteration);

// Builds the graph `xml` with `factory` and runs it once per iteration on up to `threads`
// threads (the host's thread count), then reports `rowsPerRun` rows per run. A graph that does
// not parse, load or run ends the benchmark with the error. With more than one thread, register
// the benchmark with UseRealTime(): the CPU time is that of the waiting calling thread.
void runGraph(benchmark::State& state, const QString& xml, const Graph::ActionFactory& factory,
              long long rowsPerRun, int threads = 1);
