// Per-row cost of a row filter evaluated a block at a time (CompiledBlockFilter, with AVX2 and
// with SSE2 only) against the row-at-a-time compiled expression on the same values.
//
// One block of 5000 rows (the reader's block size), columns _n, day, amount, a, b: days spread
// over 2024-02-25 ... 2024-03-15, amounts in [0, 200) with one in twenty missing, a and b in
// [-100, 100). The row-at-a-time form is what FilterRows does with compiled code: each row is a
// value area {_n, day, amount, a, b}, the function is called through its pointer and a true value
// appends the row to the selection. The block form reads the five columns and writes the
// selection in one call. Both give the same selection (checked before the runs).
//
// After the runs a summary gives ns per row and the ratio against the goal: the block filter at
// least 4x faster per row than the row-at-a-time expression.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "ExprJitBenchSupport.h"
#include "common/exprjit/ExprJit.h"

namespace {

constexpr std::uint32_t kRows = 5000;
constexpr std::uint32_t kColumns = 5;  // _n, day, amount, a, b

struct Row {
    double n, day, amount, a, b;
};

using exprjit::bench::bitsOf;
using exprjit::bench::isNullStandIn;
using exprjit::bench::nullValue;
using exprjit::bench::nvlStandIn;

struct Case {
    const char* label;
    const char* expression;
    bool callsFunctions;  // then the block filter runs the scalar function row by row
};

const Case kCases[] = {
    {"week", "day >= 20240301 && day < 20240308 && amount > 100", false},
    {"nulls", "!isNull(amount) && nvl(a, 0) * 2 - amount > -50", false},
    {"arithmetic", "a * b + sqrt(abs(a)) > 10 || b != round(b)", false},
    {"calls", "exp(a / 50) > 2 && amount > 100", true},
};

struct Table {
    std::vector<Row> rows;                    // the value areas of the row-at-a-time form
    std::vector<std::vector<double>> values;  // the columns of the block form
    std::vector<const double*> columns;
};

Table makeTable() {
    std::mt19937_64 random(20240301);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    static const double kDays[] = {20240225, 20240226, 20240227, 20240228, 20240229,
                                   20240301, 20240302, 20240303, 20240304, 20240305,
                                   20240306, 20240307, 20240308, 20240309, 20240310,
                                   20240311, 20240312, 20240313, 20240314, 20240315};
    Table table;
    table.rows.resize(kRows);
    for (std::uint32_t i = 0; i < kRows; ++i) {
        Row& r = table.rows[i];
        r.n = i;
        r.day = kDays[random() % 20];
        r.amount = random() % 20 == 0 ? nullValue() : 200.0 * uniform(random);
        r.a = 200.0 * uniform(random) - 100.0;
        r.b = 200.0 * uniform(random) - 100.0;
    }
    table.values.assign(kColumns, std::vector<double>(kRows));
    for (std::uint32_t i = 0; i < kRows; ++i) {
        const Row& r = table.rows[i];
        const double fields[kColumns] = {r.n, r.day, r.amount, r.a, r.b};
        for (std::uint32_t c = 0; c < kColumns; ++c) table.values[c][i] = fields[c];
    }
    for (const auto& column : table.values) table.columns.push_back(column.data());
    return table;
}

const Table& table() {
    static const Table data = makeTable();
    return data;
}

exprjit::CompilerContext compilerContext() {
    exprjit::CompilerContext context;
    context.addBuiltIns();
    context.addVariable("_n", offsetof(Row, n), exprjit::kVariableReadOnly);
    context.addVariable("day", offsetof(Row, day));
    context.addVariable("amount", offsetof(Row, amount));
    context.addVariable("a", offsetof(Row, a));
    context.addVariable("b", offsetof(Row, b));
    context.addFunction("isNull", reinterpret_cast<const void*>(&isNullStandIn),
                        exprjit::functionFlags(1, exprjit::kInlineIsNull));
    context.addFunction("nvl", reinterpret_cast<const void*>(&nvlStandIn),
                        exprjit::functionFlags(2, exprjit::kInlineNvl));
    return context;
}

bool isTrue(double value) {
    return value != 0.0 && bitsOf(value) != exprjit::kMissingNumberBits;
}

// The selection as FilterRows makes it with compiled code: one call per row.
std::uint32_t selectRowByRow(exprjit::CompiledExpression::Function function, std::vector<Row>& rows,
                             std::uint32_t* selection) {
    exprjit::CompiledExpression::Function volatile call = function;
    std::uint32_t count = 0;
    for (std::uint32_t i = 0; i < kRows; ++i) {
        double value;
        call(&value, &rows[i]);
        if (isTrue(value)) selection[count++] = i;
    }
    return count;
}

void timePerRow(benchmark::State& state) {
    state.counters["time_per_row"] = benchmark::Counter(
        static_cast<double>(kRows),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void benchRowByRow(benchmark::State& state, const Case* c) {
    exprjit::CompiledExpression expression;
    if (expression.compile(compilerContext(), c->expression, exprjit::kOptionFilterOperators) !=
        exprjit::kErrorOk) {
        state.SkipWithError("does not compile");
        return;
    }
    std::vector<Row> rows = table().rows;
    std::vector<std::uint32_t> selection(kRows);
    for (auto _ : state) {
        benchmark::DoNotOptimize(selectRowByRow(expression.function(), rows, selection.data()));
        benchmark::ClobberMemory();
    }
    timePerRow(state);
}

void benchBlock(benchmark::State& state, const Case* c, std::uint32_t options) {
    exprjit::CompiledBlockFilter filter;
    if (filter.compile(compilerContext(), c->expression,
                       exprjit::kOptionFilterOperators | options) != exprjit::kErrorOk) {
        state.SkipWithError("does not compile");
        return;
    }
    std::vector<std::uint32_t> selection(kRows);
    const double* const* columns = table().columns.data();
    for (auto _ : state) {
        benchmark::DoNotOptimize(filter.select(selection.data(), columns, kRows));
        benchmark::ClobberMemory();
    }
    timePerRow(state);
}

// Checks once that both forms select the same rows, so that the figures compare equal work.
bool selectionsAgree(const Case& c) {
    exprjit::CompiledExpression expression;
    exprjit::CompiledBlockFilter filter;
    const exprjit::CompilerContext context = compilerContext();
    if (expression.compile(context, c.expression, exprjit::kOptionFilterOperators) !=
            exprjit::kErrorOk ||
        filter.compile(context, c.expression, exprjit::kOptionFilterOperators) !=
            exprjit::kErrorOk) {
        std::fprintf(stderr, "%s: does not compile\n", c.label);
        return false;
    }
    std::vector<Row> rows = table().rows;
    std::vector<std::uint32_t> byRow(kRows), byBlock(kRows);
    const std::uint32_t rowCount = selectRowByRow(expression.function(), rows, byRow.data());
    const std::uint32_t blockCount = filter.select(byBlock.data(), table().columns.data(), kRows);
    byRow.resize(rowCount);
    byBlock.resize(blockCount);
    if (byRow != byBlock) {
        std::fprintf(stderr, "%s: %u rows row by row, %u by block\n", c.label, rowCount,
                     blockCount);
        return false;
    }
    std::printf("%-12s selects %u of %u rows\n", c.label, rowCount, kRows);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    for (const Case& c : kCases) {
        if (!selectionsAgree(c)) return 1;
        const std::string label = c.label;
        benchmark::RegisterBenchmark((label + "/row-by-row").c_str(), benchRowByRow, &c);
        benchmark::RegisterBenchmark((label + "/block-avx2").c_str(), benchBlock, &c,
                                     exprjit::kOptionNone);
        benchmark::RegisterBenchmark((label + "/block-sse2").c_str(), benchBlock, &c,
                                     exprjit::kOptionDisableAVX2);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    exprjit::bench::PerRowReporter reporter("time_per_row");
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%-12s %12s %12s %12s %12s %12s\n", "filter", "row-by-row", "block-avx2",
                "block-sse2", "avx2 gain", "sse2 gain");
    for (const Case& c : kCases) {
        const std::string label = c.label;
        auto get = [&](const char* form) { return reporter.nanoseconds(label + "/" + form); };
        const double row = get("row-by-row"), avx2 = get("block-avx2"), sse2 = get("block-sse2");
        if (row <= 0 || avx2 <= 0 || sse2 <= 0) continue;
        std::printf("%-12s %9.2f ns %9.2f ns %9.2f ns %11.1fx %11.1fx %s\n", c.label, row, avx2,
                    sse2, row / avx2, row / sse2,
                    c.callsFunctions  ? "(calls a function: row by row)"
                    : row / avx2 >= 4 ? ""
                                      : "(goal missed)");
    }
    benchmark::Shutdown();
    return 0;
}
