// Cost per row of the Calculator action against the bare expression engine.
//
// Graph runs: an in-memory source of 1,048,576 rows (four numbers a, b, c, d and a text t) ->
// Calculator -> a sink that reads every value, driven by the host's GraphRunner:
//   - a*b + sqrt(c) - d/2 with muparser (useJIT='0') and compiled (useJIT='1');
//   - t // "!" with muparserx (a text output);
//   - the same source and sink with an action that only hands rows on in the Calculator's
//     place: the host's own share of each run.
// Bare loops over the same values: the four muparser variables set and Eval() called per row;
// the four values copied into the compiled function's data block and the function called per
// row; the muparserx text variable set and Eval() called per row.
//
// Every benchmark reports time_per_row (CPU time; items_per_second is the same figure inverted).
// With --benchmark_repetitions=N the summary takes the fastest repetition of each; on a shared
// machine add --benchmark_enable_random_interleaving=true so that every benchmark meets the same
// background load.
// The summary printed after the runs gives, for each engine, the action's own cost (graph run
// less the host's share) against the bare loop, and the whole graph run; the goal is an action
// cost at most 20 % above the bare loop.
#include <benchmark/benchmark.h>
#include <muParser.h>
#include <muparserx/mpParser.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "ExpressionGraphs.h"
#include "ExpressionRows.h"
#include "GraphBenchmark.h"
#include "common/exprjit/ExprJit.h"

namespace {

constexpr int kTableRows = 4096;
constexpr long long kRowsPerRun = 1 << 20;
constexpr double kGoal = 1.20;

const char kArithmetic[] = "a*b + sqrt(c) - d/2";

QString graphXml(const QString& calculator) {
    return QStringLiteral(
               "<Graph><MemorySource id='src' rows='%1'/>%2"
               "<DiscardSink id='sink' in='calc'/></Graph>")
        .arg(kRowsPerRun)
        .arg(calculator);
}

QString arithmeticCalculator(bool useJit) {
    return QStringLiteral(
               "<Calculator id='calc' in='src' useJIT='%1'><InputVars>"
               "<InputVar column='a' meta='F'/><InputVar column='b' meta='F'/>"
               "<InputVar column='c' meta='F'/><InputVar column='d' meta='F'/></InputVars>"
               "<OutputVars><OutputVar name='r'>%2</OutputVar></OutputVars></Calculator>")
        .arg(useJit ? 1 : 0)
        .arg(QString::fromLatin1(kArithmetic));
}

QString textCalculator() {
    return QStringLiteral(
        "<Calculator id='calc' in='src'><InputVars>"
        "<InputVar column='t' isNumber='0'/></InputVars>"
        "<OutputVars><OutputVar name='s' meta='U'>t // \"!\"</OutputVar></OutputVars>"
        "</Calculator>");
}

const char* const kNumberNames[ExpressionRows::kNumbers] = {"a", "b", "c", "d"};

// The bare loop of a numeric engine: per row, the four values copied into `vars` (read through
// the same column pointers as the action reads them), then `evaluate()`.
template <typename Evaluate>
void bareNumberLoop(benchmark::State& state, const ExpressionRows& table, double* vars,
                    Evaluate evaluate) {
    double sum = 0;
    for (auto _ : state) {
        int next = 0;
        for (long long i = 0; i < kRowsPerRun; ++i) {
            const void* const* row = table.row(next);
            for (int j = 0; j < ExpressionRows::kNumbers; ++j)
                std::memcpy(&vars[j], row[j], sizeof(double));
            sum += evaluate();
            if (++next == table.count()) next = 0;
        }
    }
    benchmark::DoNotOptimize(sum);
    reportRows(state, kRowsPerRun);
}

// The muparser variables bound once, then per row: set from the row's values, Eval().
void bareMuparser(benchmark::State& state, const ExpressionRows& table) {
    double vars[ExpressionRows::kNumbers] = {};
    mu::Parser parser;
    for (int j = 0; j < ExpressionRows::kNumbers; ++j) parser.DefineVar(kNumberNames[j], &vars[j]);
    parser.SetExpr(kArithmetic);
    bareNumberLoop(state, table, vars, [&parser] { return parser.Eval(); });
}

// The expression compiled once over a block of the four doubles, then per row: the block set
// from the row's values, the compiled function called through a pointer, as the action calls it.
void bareCompiled(benchmark::State& state, const ExpressionRows& table) {
    double vars[ExpressionRows::kNumbers] = {};
    exprjit::CompilerContext context;
    context.addBuiltIns();
    for (int j = 0; j < ExpressionRows::kNumbers; ++j)
        context.addVariable(kNumberNames[j], std::int32_t(j * sizeof(double)));
    exprjit::CompiledExpression expression;
    if (expression.compile(context, kArithmetic) != exprjit::kErrorOk) {
        state.SkipWithError("does not compile");
        return;
    }
    const exprjit::CompiledExpression::Function volatile call = expression.function();
    bareNumberLoop(state, table, vars, [call, &vars] {
        double result;
        call(&result, vars);
        return result;
    });
}

// The muparserx text variable bound once, then per row: set to the row's text, Eval().
void bareMuparserx(benchmark::State& state, const ExpressionRows& table) {
    mup::Value text(std::string{});
    mup::ParserX parser(mup::pckALL_NON_COMPLEX);
    parser.DefineVar("t", mup::Variable(&text));
    parser.SetExpr("t // \"!\"");
    std::size_t length = 0;
    for (auto _ : state) {
        int next = 0;
        for (long long i = 0; i < kRowsPerRun; ++i) {
            text = table.text(next);
            length += parser.Eval().GetString().size();
            if (++next == table.count()) next = 0;
        }
    }
    benchmark::DoNotOptimize(length);
    reportRows(state, kRowsPerRun);
}

// The console report, and the summary of each engine against its bare loop at the end.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto it = run.counters.find("time_per_row");
            if (it == run.counters.end() || run.run_type != Run::RT_Iteration) continue;
            // The fastest repetition: the one least disturbed by other work on the machine.
            const std::string name = run.run_name.function_name;
            const double value = double(it->second) * 1e9;
            auto& best = nsPerRow_[name];
            if (best == 0 || value < best) best = value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printSummary() const;

  private:
    double nsPerRow(const char* name) const {
        const auto it = nsPerRow_.find(name);
        return it == nsPerRow_.end() ? 0.0 : it->second;
    }

    std::map<std::string, double> nsPerRow_;  // the fastest repetition of each benchmark
};

void SummaryReporter::printSummary() const {
    const double host = nsPerRow("HostOnly");
    std::printf("\nns per row (host share: %.1f)\n", host);
    struct Line {
        const char* engine;
        const char* graph;
        const char* bare;
    };
    const Line lines[] = {{"muparser", "CalculatorMuparser", "BareMuparserLoop"},
                          {"compiled", "CalculatorCompiled", "BareCompiledLoop"},
                          {"muparserx", "CalculatorMuparserxText", "BareMuparserxLoop"}};
    for (const Line& line : lines) {
        const double graph = nsPerRow(line.graph);
        const double bare = nsPerRow(line.bare);
        if (graph <= 0 || bare <= 0) continue;
        const double own = graph - host;
        std::printf(
            "%-9s graph %7.1f  action %7.1f  bare %7.1f  action/bare %5.2f  "
            "graph/bare %5.2f  goal <= %.2f: %s\n",
            line.engine, graph, own, bare, own / bare, graph / bare, kGoal,
            own / bare <= kGoal ? "met" : "missed");
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const ExpressionRows table(kTableRows);
    const Graph::ActionFactory actions = expressionGraphFactory(table);

    struct GraphCase {
        const char* name;
        QString xml;
    };
    const GraphCase graphs[] = {
        {"HostOnly", graphXml(QStringLiteral("<PassThrough id='calc' in='src'/>"))},
        {"CalculatorMuparser", graphXml(arithmeticCalculator(false))},
        {"CalculatorCompiled", graphXml(arithmeticCalculator(true))},
        {"CalculatorMuparserxText", graphXml(textCalculator())},
    };
    for (const GraphCase& c : graphs) {
        benchmark::RegisterBenchmark(c.name, [&c, &actions](benchmark::State& state) {
            runGraph(state, c.xml, actions, kRowsPerRun);
        })->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BareMuparserLoop", [&table](benchmark::State& state) {
        bareMuparser(state, table);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BareCompiledLoop", [&table](benchmark::State& state) {
        bareCompiled(state, table);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BareMuparserxLoop", [&table](benchmark::State& state) {
        bareMuparserx(state, table);
    })->Unit(benchmark::kMillisecond);

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.printSummary();
    return 0;
}
