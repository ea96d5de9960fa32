// What the module's functions cost per evaluation: `nvl(a, 0) + round2(b, 2)` against the bare
// `a + b`, in muparser and in muparserx, both filled by the environment set-up. Every evaluation
// reads new values of a and b (a null in every fourth row), as an action does row after row;
// the counter `per_eval` is the time of one evaluation.
#include <benchmark/benchmark.h>

#include <muParser.h>
#include <muparserx/mpParser.h>

#include <vector>

#include "functions/DateTimeOptions.h"
#include "functions/Environment.h"
#include "host/NumberFormat.h"

namespace {

constexpr std::size_t kRows = 4096;

struct Values {
    std::vector<double> a, b;
};

const Values& values() {
    static const Values data = [] {
        Values v;
        for (std::size_t i = 0; i < kRows; ++i) {
            v.a.push_back(i % 4 == 0 ? missingNumber() : 0.5 * static_cast<double>(i));
            v.b.push_back(1.0 / static_cast<double>(i + 3));
        }
        return v;
    }();
    return data;
}

void perEvaluation(benchmark::State& state) {
    state.counters["per_eval"] = benchmark::Counter(
        static_cast<double>(kRows),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void benchMuparser(benchmark::State& state, const char* expression) {
    DateTimeOptions options;
    double a = 0, b = 0;
    mu::Parser parser;
    parser.DefineVar("a", &a);
    parser.DefineVar("b", &b);
    defineNumericEnvironment(parser, options);
    parser.SetExpr(expression);
    const Values& data = values();
    double sum = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < kRows; ++i) {
            a = data.a[i];
            b = data.b[i];
            sum += parser.Eval();
        }
        benchmark::DoNotOptimize(sum);
    }
    perEvaluation(state);
}

void benchMuparserx(benchmark::State& state, const char* expression) {
    DateTimeOptions options;
    mup::Value a(0.0), b(0.0);
    mup::ParserX parser(mup::pckALL_NON_COMPLEX);
    parser.DefineVar("a", mup::Variable(&a));
    parser.DefineVar("b", mup::Variable(&b));
    defineMixedEnvironment(parser, options);
    parser.SetExpr(expression);
    const Values& data = values();
    double sum = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < kRows; ++i) {
            a = data.a[i];
            b = data.b[i];
            sum += parser.Eval().GetFloat();
        }
        benchmark::DoNotOptimize(sum);
    }
    perEvaluation(state);
}

BENCHMARK_CAPTURE(benchMuparser, bare, "a + b");
BENCHMARK_CAPTURE(benchMuparser, functions, "nvl(a, 0) + round2(b, 2)");
BENCHMARK_CAPTURE(benchMuparserx, bare, "a + b");
BENCHMARK_CAPTURE(benchMuparserx, functions, "nvl(a, 0) + round2(b, 2)");

}  // namespace

BENCHMARK_MAIN();
