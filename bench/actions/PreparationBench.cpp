// Preparation time of a Calculator with N chained output variables.
//
// Each output variable is an isInput one that reads the one before it (o0 = a + 1, oi = o(i-1)
// + 1), so that every expression may see all the outputs before it: the case where a scan of
// the earlier outputs per output made preparation grow with the cube of N. One graph run per
// iteration: an in-memory source of one row -> Calculator -> a sink that reads every value;
// the run is all preparation but for one row. N is 300, 1,000 and 3,000, for compiled numeric
// outputs (useJIT='1'), muparser (useJIT='0') and muparserx (text outputs). The goal is under
// one second for 3,000 outputs with each engine.
//
// Reports CPU time per run (time_per_row is the same figure, for one row).
#include <benchmark/benchmark.h>

#include "ExpressionGraphs.h"
#include "ExpressionRows.h"
#include "GraphBenchmark.h"

namespace {

enum class Engine { Compiled, Muparser, Muparserx };

QString chainGraph(Engine engine, int outputs) {
    const QString meta = engine == Engine::Muparserx ? QStringLiteral(" meta='U'") : QString();
    QString vars = QStringLiteral("<OutputVar name='o0' isInput='1'%1>a + 1</OutputVar>").arg(meta);
    for (int i = 1; i < outputs; ++i)
        vars += QStringLiteral("<OutputVar name='o%1' isInput='1'%2>o%3 + 1</OutputVar>")
                    .arg(i)
                    .arg(meta)
                    .arg(i - 1);
    return QStringLiteral(
               "<Graph><MemorySource id='src' rows='1'/>"
               "<Calculator id='calc' in='src' useJIT='%1'><InputVars>"
               "<InputVar column='a' meta='F'/></InputVars><OutputVars>%2</OutputVars>"
               "</Calculator><DiscardSink id='sink' in='calc'/></Graph>")
        .arg(engine == Engine::Compiled ? 1 : 0)
        .arg(vars);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const ExpressionRows table(1);
    const Graph::ActionFactory actions = expressionGraphFactory(table);

    struct EngineCase {
        const char* name;
        Engine engine;
    };
    const EngineCase engines[] = {{"ChainCompiled", Engine::Compiled},
                                  {"ChainMuparser", Engine::Muparser},
                                  {"ChainMuparserx", Engine::Muparserx}};
    for (const EngineCase& c : engines) {
        benchmark::RegisterBenchmark(c.name,
                                     [&c, &actions](benchmark::State& state) {
                                         const QString xml =
                                             chainGraph(c.engine, static_cast<int>(state.range(0)));
                                         runGraph(state, xml, actions, 1);
                                     })
            ->Arg(300)
            ->Arg(1000)
            ->Arg(3000)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
