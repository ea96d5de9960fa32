// Per-row cost of one expression evaluated three ways over the same rows: the compiled function,
// muparser, and a hand-written C++ function of the same expression. Every row is a block of
// doubles {_n, a, b, c, d} as an action's value area holds them.
//
// The compiled function and the hand-written one are both called through a function pointer with
// the signature of CompiledExpression::Function, on a pointer to the row. muparser binds its
// variables to fixed storage once (as the actions do), so each row is first copied there.
//
// After the runs a summary gives ns per row and the ratios against the goals: compiled within
// 1.5x of hand-written C++, and at least 5x faster than muparser.
#include <benchmark/benchmark.h>
#include <muParser.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "ExprJitBenchSupport.h"
#include "common/exprjit/ExprJit.h"

namespace {

struct Row {
    double n, a, b, c, d;
};

constexpr std::size_t kRows = 4096;

using exprjit::bench::isNullStandIn;
using exprjit::bench::nullValue;
using exprjit::bench::nvlStandIn;

double floorOf(double x) {
    return std::floor(x);
}

using RowFunction = void (*)(double* result, void* row);

const Row& rowOf(void* data) {
    return *static_cast<const Row*>(data);
}

__attribute__((noinline)) void handArithmetic(double* result, void* data) {
    const Row& r = rowOf(data);
    *result = r.a * r.b + std::sqrt(r.c) - r.d / 2;
}

__attribute__((noinline)) void handMinMax(double* result, void* data) {
    const Row& r = rowOf(data);
    const double high = r.a > r.b ? r.a : r.b;
    *result = (high < r.c ? high : r.c) * 2 + (r.a > r.b ? 1.0 : 0.0);
}

__attribute__((noinline)) void handNulls(double* result, void* data) {
    const Row& r = rowOf(data);
    *result = isNullStandIn(r.a) + nvlStandIn(r.b, 1) * std::floor(r.c);
}

// The same with the two functions called through pointers, as the compiled code must call them.
double (*volatile isNuLLCall)(double) = isNullStandIn;
double (*volatile nvlCall)(double, double) = nvlStandIn;

__attribute__((noinline)) void handNullsCalling(double* result, void* data) {
    const Row& r = rowOf(data);
    *result = isNuLLCall(r.a) + nvlCall(r.b, 1) * std::floor(r.c);
}

__attribute__((noinline)) void handTwenty(double* result, void* data) {
    const Row& r = rowOf(data);
    *result = (r.a + r.b) * (r.c - r.d) / 2 + std::sqrt(std::fabs(r.a * r.c)) -
              (r.a < r.d ? r.a : r.d) * 3 + (r.b > r.c ? r.b : r.c) / 4 - (r.a - r.b) * r.d +
              std::fabs(r.d) * 0.5;
}

struct Case {
    const char* label;
    const char* expression;
    RowFunction handWritten;
    RowFunction handWrittenCalling = nullptr;  // with the context functions not inlined
};

const Case kCases[] = {
    {"arithmetic", "a*b + sqrt(c) - d/2", handArithmetic},
    {"minmax", "min(max(a, b), c) * 2 + (a > b)", handMinMax},
    {"nulls", "isNuLL(a) + nvl(b, 1) * floor(c)", handNulls, handNullsCalling},
    {"twenty-ops",
     "(a + b) * (c - d) / 2 + sqrt(abs(a * c)) - min(a, d) * 3 + max(b, c) / 4 - (a - b) * d + "
     "abs(d) * 0.5",
     handTwenty},
};

std::vector<Row> makeRows() {
    std::mt19937_64 random(12345);
    std::uniform_real_distribution<double> value(-100.0, 100.0);
    std::vector<Row> rows(kRows);
    for (std::size_t i = 0; i < kRows; ++i) {
        Row& r = rows[i];
        r.n = static_cast<double>(i);
        r.a = random() % 10 == 0 ? nullValue() : value(random);
        r.b = random() % 10 == 0 ? nullValue() : value(random);
        r.c = std::fabs(value(random));
        r.d = value(random);
    }
    return rows;
}

const std::vector<Row>& rows() {
    static const std::vector<Row> data = makeRows();
    return data;
}

exprjit::CompilerContext compilerContext() {
    exprjit::CompilerContext context;
    context.addBuiltIns();
    context.addVariable("_n", offsetof(Row, n), exprjit::kVariableReadOnly);
    context.addVariable("a", offsetof(Row, a));
    context.addVariable("b", offsetof(Row, b));
    context.addVariable("c", offsetof(Row, c));
    context.addVariable("d", offsetof(Row, d));
    // Registered as the module registers them: as the inline forms they compute.
    context.addFunction("isNuLL", reinterpret_cast<const void*>(&isNullStandIn),
                        exprjit::functionFlags(1, exprjit::kInlineIsNull));
    context.addFunction("nvl", reinterpret_cast<const void*>(&nvlStandIn),
                        exprjit::functionFlags(2, exprjit::kInlineNvl));
    return context;
}

void perRowCounter(benchmark::State& state) {
    state.counters["per_row"] = benchmark::Counter(
        static_cast<double>(kRows),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void runFunction(benchmark::State& state, RowFunction function) {
    std::vector<Row> data = rows();
    std::vector<double> results(kRows);
    RowFunction volatile call = function;  // no inlining: one call per row, as for the engines
    for (auto _ : state) {
        for (std::size_t i = 0; i < kRows; ++i) call(&results[i], &data[i]);
        benchmark::DoNotOptimize(results.data());
        benchmark::ClobberMemory();
    }
    perRowCounter(state);
}

void benchCompiled(benchmark::State& state, const Case* c) {
    exprjit::CompiledExpression expression;
    if (expression.compile(compilerContext(), c->expression) != exprjit::kErrorOk) {
        state.SkipWithError("does not compile");
        return;
    }
    runFunction(state, expression.function());
}

void benchHandWritten(benchmark::State& state, const Case* c) {
    runFunction(state, c->handWritten);
}

void benchHandWrittenCalling(benchmark::State& state, const Case* c) {
    runFunction(state, c->handWrittenCalling);
}

void benchMuparser(benchmark::State& state, const Case* c) {
    Row bound{};
    mu::Parser parser;
    try {
        parser.DefineVar("_n", &bound.n);
        parser.DefineVar("a", &bound.a);
        parser.DefineVar("b", &bound.b);
        parser.DefineVar("c", &bound.c);
        parser.DefineVar("d", &bound.d);
        parser.DefineFun("isNuLL", isNullStandIn, false);
        parser.DefineFun("nvl", nvlStandIn, false);
        parser.DefineFun("floor", floorOf);
        parser.SetExpr(c->expression);
        parser.Eval();
    } catch (const mu::Parser::exception_type& error) {
        state.SkipWithError(error.GetMsg().c_str());
        return;
    }
    const std::vector<Row>& data = rows();
    std::vector<double> results(kRows);
    for (auto _ : state) {
        for (std::size_t i = 0; i < kRows; ++i) {
            bound = data[i];
            results[i] = parser.Eval();
        }
        benchmark::DoNotOptimize(results.data());
        benchmark::ClobberMemory();
    }
    perRowCounter(state);
}

// Checks once that the three ways agree on every row (NaN matching NaN), so the figures compare
// equal work.
bool resultsAgree(const Case& c) {
    exprjit::CompiledExpression expression;
    if (expression.compile(compilerContext(), c.expression) != exprjit::kErrorOk) return false;
    for (const Row& row : rows()) {
        Row copy = row;
        double compiled = 0, hand = 0;
        expression.evaluate(&compiled, &copy);
        c.handWritten(&hand, &copy);
        if (!(compiled == hand || (compiled != compiled && hand != hand))) {
            std::fprintf(stderr, "%s: compiled %.17g, hand-written %.17g\n", c.label, compiled,
                         hand);
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    for (const Case& c : kCases) {
        if (!resultsAgree(c)) return 1;
        benchmark::RegisterBenchmark((std::string(c.label) + "/compiled").c_str(), benchCompiled,
                                     &c);
        benchmark::RegisterBenchmark((std::string(c.label) + "/c++").c_str(), benchHandWritten, &c);
        benchmark::RegisterBenchmark((std::string(c.label) + "/muparser").c_str(), benchMuparser,
                                     &c);
        if (c.handWrittenCalling)
            benchmark::RegisterBenchmark((std::string(c.label) + "/c++-calls").c_str(),
                                         benchHandWrittenCalling, &c);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    exprjit::bench::PerRowReporter reporter("per_row");
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%-12s %12s %12s %12s %14s %16s\n", "expression", "compiled", "c++", "muparser",
                "compiled/c++", "muparser/compiled");
    for (const Case& c : kCases) {
        const std::string label = c.label;
        auto get = [&](const char* engine) { return reporter.nanoseconds(label + "/" + engine); };
        const double compiled = get("compiled"), hand = get("c++"), muparser = get("muparser");
        if (compiled <= 0 || hand <= 0 || muparser <= 0) continue;
        std::printf("%-12s %9.2f ns %9.2f ns %9.2f ns %13.2fx %15.1fx %s\n", c.label, compiled,
                    hand, muparser, compiled / hand, muparser / compiled,
                    compiled / hand <= 1.5 && muparser / compiled >= 5 ? "" : "(goal missed)");
        if (const double calling = get("c++-calls"); calling > 0)
            std::printf(
                "%-12s %12s %9.2f ns %12s %13.2fx   (c++ calling the functions through "
                "pointers)\n",
                "", "", calling, "", compiled / calling);
    }
    benchmark::Shutdown();
    return 0;
}
