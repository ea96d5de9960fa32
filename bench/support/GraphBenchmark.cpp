/*
 * Builds benchmark graphs from XML through a factory that handles the in-memory source and the
 * discarding sink before any other type, and times them with Google Benchmark. runGraph() parses
 * the XML once, then in each iteration makes fresh parameters, loads and runs the graph, so
 * loading counts in every iteration's time. reportRows() turns the row count into the reported
 * rates.
 */
#include "GraphBenchmark.h"

#include <cstdint>
#include <memory>
#include <utility>

#include "DiscardSink.h"
#include "MemorySource.h"
#include "host/GraphRunner.h"

Graph::ActionFactory memoryGraphFactory(const MemoryTable& table, Graph::ActionFactory others) {
    // The table is captured by reference and the fallback factory by move, so the returned factory
    // depends on the table staying alive.
    return
        [&table, others = std::move(others)](const QString& type, const XMLNode& element,
                                             GlobalParameters* gp) -> std::unique_ptr<ActionItem> {
            if (type == QLatin1String("MemorySource"))
                return std::make_unique<MemorySource>(element, gp, table);
            if (type == QLatin1String("DiscardSink"))
                return std::make_unique<DiscardSink>(element, gp);
            return others(type, element, gp);
        };
}

void reportRows(benchmark::State& state, long long rowsPerIteration) {
    // For example, 1,000,000 rows per iteration over 12 iterations reports 12,000,000 items.
    // Inverting the rate gives seconds per row instead of rows per second.
    const double rows = double(rowsPerIteration) * double(state.iterations());
    state.SetItemsProcessed(static_cast<std::int64_t>(rows));
    state.counters["time_per_row"] =
        benchmark::Counter(rows, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void runGraph(benchmark::State& state, const QString& xml, const Graph::ActionFactory& factory,
              long long rowsPerRun, int threads) {
    QString error;
    // Parsed outside the timed loop, so XML parsing never counts in the measured time.
    const XMLNode root = XMLNode::parseString(xml, &error);
    if (root.isEmpty()) {
        state.SkipWithError(error.toUtf8().constData());
        return;
    }
    for (auto _ : state) {
        // Fresh per iteration, so thread settings and graph state never carry over from one run to
        // the next.
        GlobalParameters gp;
        gp.setDefaultThreadCount(threads);
        std::unique_ptr<Graph> graph =
            Graph::load(root, QStringLiteral("bench.xml"), gp, factory, &error);
        if (!graph) {
            state.SkipWithError(error.toUtf8().constData());
            return;
        }
        GraphRunner runner(*graph, gp);
        if (!runner.run()) {
            state.SkipWithError("the graph run failed");
            return;
        }
    }
    reportRows(state, rowsPerRun);
}
