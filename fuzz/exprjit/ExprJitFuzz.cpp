// libFuzzer target of the expression compiler: any bytes are compiled (with and without SSE4.1;
// in the row-filter language for inputs of odd length) and, when they compile, evaluated on a few
// rows. It stops on a crash, a hang, an assertion, a read beyond the data block (which ends at a
// guard page), different results of the two compiles, a failing compile that names no error, or a
// FilterAnalysis verdict over the rows' ranges that one of the rows contradicts.
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "common/exprjit/ExprJit.h"

namespace {

using namespace exprjit;

double fromBits(std::uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::uint64_t bitsOf(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

double f1(double a) {
    return a * 3.0 - 1.0;
}
double f2(double a, double b) {
    return a - 2.0 * b;
}
double f3(double a, double b, double c) {
    return a * b + c;
}

constexpr int kSlots = 5;  // _n, x, y, z, w

CompilerContext makeContext() {
    CompilerContext context;
    context.addBuiltIns();
    context.addVariable("_n", 0, kVariableReadOnly);
    context.addVariable("x", 8);
    context.addVariable("y", 16);
    context.addVariable("z", 24);
    context.addVariable("w", 32);
    context.addConstant("_null", fromBits(~std::uint64_t{0}));
    context.addConstant("_nan", fromBits(0xFFF8000000000000u));
    context.addConstant("_infinity", INFINITY);
    context.addFunction("f1", reinterpret_cast<const void*>(&f1), 1);
    context.addFunction("f2", reinterpret_cast<const void*>(&f2), 2);
    context.addFunction("f3", reinterpret_cast<const void*>(&f3), 3);
    return context;
}

// The data block: the last bytes of a page followed by an inaccessible page.
double* guardedBlock() {
    const long page = sysconf(_SC_PAGESIZE);
    void* memory =
        mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) std::abort();
    char* base = static_cast<char*>(memory);
    if (mprotect(base + page, page, PROT_NONE) != 0) std::abort();
    return reinterpret_cast<double*>(base + page) - kSlots;
}

class CountingLog : public OutputLog {
  public:
    void log(const Message& message) override {
        if (message.kind == kMessageError) ++errors;
    }
    int errors = 0;
};

const double kRows[][kSlots] = {
    {0, 1.5, -2.5, 0.0, 7.0},
    {1, -0.0, 4503599627370495.5, -1e-310, 1e300},
    {2, INFINITY, -INFINITY, 0.5, -0.5},
    {3, NAN, -3.0, 2.0, 100.0},
};

// Every value of each slot of kRows: the ranges a block of those rows would have.
std::array<ValueRange, kSlots> rowRanges() {
    std::array<ValueRange, kSlots> ranges;
    for (int slot = 0; slot < kSlots; ++slot) {
        ValueRange& r = ranges[slot];
        r = ValueRange{INFINITY, -INFINITY, false, false};
        for (const auto& row : kRows) {
            const double v = row[slot];
            if (bitsOf(v) == ~std::uint64_t{0})
                r.mayHoldMissing = true;
            else if (v != v)
                r.mayHoldNaN = true;
            else
                r = ValueRange{std::fmin(r.min, v), std::fmax(r.max, v), r.mayHoldMissing,
                               r.mayHoldNaN};
        }
    }
    return ranges;
}

bool passes(double value) {
    return value != 0.0 && bitsOf(value) != ~std::uint64_t{0};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const CompilerContext context = makeContext();
    static double* const block = guardedBlock();
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    CountingLog log;
    CompiledExpression withSSE41, withoutSSE41;
    const std::uint32_t language = (size % 2 == 1) ? kOptionFilterOperators : 0;
    const std::uint32_t messages = (size % 4 == 0) ? kOptionVerbose | kOptionDebugTree : 0;
    const std::uint32_t error = withSSE41.compile(context, text, language | messages, &log);
    const std::uint32_t other =
        withoutSSE41.compile(context, text, language | kOptionDisableSSE4_1);
    if (error != other) std::abort();
    if (error != kErrorOk) {
        if (error != kErrorNoMemory && log.errors == 0) std::abort();
        return 0;
    }
    FilterAnalysis analysis;
    if (analysis.build(context, text, language) != kErrorOk) std::abort();
    static const std::array<ValueRange, kSlots> ranges = rowRanges();
    const BlockVerdict verdict = analysis.decide(ranges.data());
    for (const auto& row : kRows) {
        double a = 0, b = 0;
        std::memcpy(block, row, sizeof row);
        withSSE41.evaluate(&a, block);
        std::memcpy(block, row, sizeof row);
        withoutSSE41.evaluate(&b, block);
        if (bitsOf(a) != bitsOf(b) && !(a != a && b != b)) {
            std::fprintf(stderr, "SSE4.1 %.17g, SSE2 %.17g\n", a, b);
            std::abort();
        }
        if (verdict != BlockVerdict::kSomeRowsMayPass &&
            passes(a) != (verdict == BlockVerdict::kEveryRowPasses)) {
            std::fprintf(stderr, "verdict %d, but a row gives %.17g\n", static_cast<int>(verdict),
                         a);
            std::abort();
        }
    }
    return 0;
}
