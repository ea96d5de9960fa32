// The block-at-a-time row filter against the row-at-a-time compiled expression: for random
// expressions of the filter language (every operator and intrinsic, the filter operators, the
// inline forms, a context function that is called) over random blocks full of zeros of both
// signs, missing numbers, NaNs of both signs, infinities and subnormals, the selection must be
// exactly the rows, in order, whose scalar value is true (neither 0 nor the missing number).
// Each filter runs with AVX2 (when the processor has it), with SSE2 only, and without SSE4.1;
// the columns end where an inaccessible page begins and so does the selection, so that a read
// past a column or a write past rowCount entries crashes the test.
//
// EXPRJIT_BLOCK_SEED and EXPRJIT_BLOCK_COUNT override the seed and the number of expressions.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "InlineForms.h"
#include "ReferenceExpression.h"
#include "TestSupport.h"

namespace exprjit::test {
namespace {

constexpr std::uint32_t kVariableCount = 5;  // _n, x, y, z, w at offsets 0, 8, 16, 24, 32

std::uint64_t environmentNumber(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::strtoull(text, nullptr, 10) : fallback;
}

// `bytes` of memory whose end touches an inaccessible page.
class GuardedArray {
  public:
    explicit GuardedArray(std::size_t bytes) {
        const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        size_ = (bytes + page - 1) / page * page + page;
        memory_ = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory_ == MAP_FAILED) std::abort();
        mprotect(static_cast<char*>(memory_) + size_ - page, page, PROT_NONE);
        data_ = static_cast<char*>(memory_) + size_ - page - bytes;
    }
    ~GuardedArray() { munmap(memory_, size_); }
    GuardedArray(const GuardedArray&) = delete;
    GuardedArray& operator=(const GuardedArray&) = delete;

    template <typename T>
    T* as() const {
        return reinterpret_cast<T*>(data_);
    }

  private:
    void* memory_;
    std::size_t size_;
    char* data_;
};

// The columns of one block: _n (the row numbers) and x, y, z, w.
class Block {
  public:
    Block(std::uint32_t rowCount, std::mt19937_64& random, ExpressionGenerator& values)
        : rowCount_(rowCount) {
        for (std::uint32_t v = 0; v < kVariableCount; ++v) {
            columns_.push_back(std::make_unique<GuardedArray>(rowCount * sizeof(double)));
            double* column = columns_.back()->as<double>();
            for (std::uint32_t r = 0; r < rowCount; ++r)
                column[r] = v == 0 ? static_cast<double>(r) : value(random, values);
            pointers_.push_back(column);
        }
    }

    std::uint32_t rowCount() const { return rowCount_; }
    const double* const* columns() const { return pointers_.data(); }
    Row row(std::uint32_t r) const {
        return Row{pointers_[0][r], pointers_[1][r], pointers_[2][r], pointers_[3][r],
                   pointers_[4][r]};
    }

  private:
    // The generator's special and random values, and NaNs it does not make: positive, with a
    // payload, signalling.
    static double value(std::mt19937_64& random, ExpressionGenerator& values) {
        static const std::uint64_t kMoreNaNs[] = {0x7FF8000000000000u, 0xFFF0000000000001u,
                                                  0x7FF0000000000001u, 0x7FFFFFFFFFFFFFFFu,
                                                  0xFFFFFFFFFFFFFFFEu};
        if (random() % 12 == 0) return fromBits(kMoreNaNs[random() % 5]);
        return values.randomValue();
    }

    std::uint32_t rowCount_;
    std::vector<std::unique_ptr<GuardedArray>> columns_;
    std::vector<const double*> pointers_;
};

// Random texts of the filter language. `calls` admits the operations that call a function.
class FilterTextGenerator {
  public:
    explicit FilterTextGenerator(std::uint64_t seed) : random_(seed) {}

    std::string generate(int depth, bool calls) {
        if (depth <= 0 || pick(5) == 0) return leaf();
        switch (pick(calls ? 10 : 9)) {
            case 0:
            case 1: {
                static const char* const kPrefix[] = {"-", "!", "- ", "!("};
                const int which = pick(4);
                const std::string operand = generate(depth - 1, calls);
                if (which == 3) return std::string("!(") + operand + ")";
                return std::string(kPrefix[which]) + "(" + operand + ")";
            }
            case 2:
            case 3: {
                static const char* const kInline[] = {"isinf", "signbit", "round", "roundeven",
                                                      "trunc", "floor",   "ceil",  "abs",
                                                      "sqrt",  "frac",    "recip"};
                return std::string(kInline[pick(11)]) + "(" + generate(depth - 1, calls) + ")";
            }
            case 4:
            case 5:
            case 6: {
                static const char* const kOperators[] = {
                    "==", "=", "!=", "<", "<=", ">", ">=", "+", "-", "*", "/", "%", "&&", "||"};
                return "(" + generate(depth - 1, calls) + " " + kOperators[pick(14)] + " " +
                       generate(depth - 1, calls) + ")";
            }
            case 7: {
                static const char* const kIntrinsics[] = {"avg", "min", "max", "copysign"};
                return std::string(kIntrinsics[pick(4)]) + "(" + generate(depth - 1, calls) + ", " +
                       generate(depth - 1, calls) + ")";
            }
            case 8: {
                const auto& forms = formFunctions();
                const FormFunction& f =
                    forms[static_cast<std::size_t>(pick(static_cast<int>(forms.size())))];
                std::string text = std::string(f.name.name) + "(";
                for (int i = 0; i < f.name.arguments; ++i)
                    text += (i ? ", " : "") + generate(depth - 1, calls);
                return text + ")";
            }
            default: {
                static const char* const kCalled[] = {"exp(", "ln(", "sin(", "atan(", "f1("};
                static const char* const kCalled2[] = {"pow(", "atan2(", "hypot(", "f2("};
                if (pick(2) == 0)
                    return std::string(kCalled[pick(5)]) + generate(depth - 1, calls) + ")";
                return std::string(kCalled2[pick(4)]) + generate(depth - 1, calls) + ", " +
                       generate(depth - 1, calls) + ")";
            }
        }
    }

  private:
    std::string leaf() {
        static const char* const kLeaves[] = {"x",      "y",    "z",     "w",    "x",   "y",
                                              "_n",     "0",    "1",     "2.5",  "0.5", "100",
                                              "1e-310", "_nan", "_null", "_inf", "e",   "-0"};
        return kLeaves[pick(sizeof kLeaves / sizeof kLeaves[0])];
    }

    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }

    std::mt19937_64 random_;
};

CompilerContext filterContext() {
    CompilerContext context = formContext(true);
    addTestFunctions(context);
    return context;
}

bool isTrue(double value) {
    return value != 0.0 && bitsOf(value) != kNullBits;
}

// The rows whose scalar value is true.
std::vector<std::uint32_t> expectedRows(const CompiledExpression& scalar, const Block& block) {
    std::vector<std::uint32_t> rows;
    for (std::uint32_t r = 0; r < block.rowCount(); ++r) {
        Row row = block.row(r);
        double value = 0.0;
        scalar.evaluate(&value, &row);
        if (isTrue(value)) rows.push_back(r);
    }
    return rows;
}

std::vector<std::uint32_t> selectedRows(const CompiledBlockFilter& filter, const Block& block) {
    GuardedArray selection(block.rowCount() * sizeof(std::uint32_t));
    const std::uint32_t count =
        filter.select(selection.as<std::uint32_t>(), block.columns(), block.rowCount());
    if (count > block.rowCount()) return std::vector<std::uint32_t>(block.rowCount() + 1, 0);
    const std::uint32_t* rows = selection.as<std::uint32_t>();
    return std::vector<std::uint32_t>(rows, rows + count);
}

struct Variant {
    const char* name;
    std::uint32_t options;
};

const Variant kVariants[] = {
    {"AVX2", kOptionNone},
    {"SSE2", kOptionDisableAVX2},
    {"AVX2 without SSE4.1", kOptionDisableSSE4_1},
    {"SSE2 without SSE4.1", kOptionDisableAVX2 | kOptionDisableSSE4_1},
};

std::string describeRow(const Block& block, std::uint32_t r) {
    const Row row = block.row(r);
    return "row " + std::to_string(r) + ": x=" + describe(row.x) + " y=" + describe(row.y) +
           " z=" + describe(row.z) + " w=" + describe(row.w);
}

::testing::AssertionResult sameRows(const char* label, const std::vector<std::uint32_t>& actual,
                                    const std::vector<std::uint32_t>& expected, const Block& block,
                                    const std::string& text) {
    if (actual == expected) return ::testing::AssertionSuccess();
    std::size_t i = 0;
    while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) ++i;
    const std::uint32_t row = i < expected.size() ? expected[i] : actual[i];
    return ::testing::AssertionFailure()
           << label << ": " << actual.size() << " rows selected, " << expected.size()
           << " expected, first difference at " << describeRow(block, row) << "\n  " << text;
}

// The rows of every variant are those of the scalar code, which gives the same rows with and
// without SSE4.1.
::testing::AssertionResult selectsAsScalar(const std::string& text, const Block& block) {
    const CompilerContext context = filterContext();
    std::vector<std::uint32_t> expected[2];
    for (int withoutSse41 = 0; withoutSse41 < 2; ++withoutSse41) {
        CompiledExpression scalar;
        RecordingLog log;
        const std::uint32_t options =
            kOptionFilterOperators | (withoutSse41 ? kOptionDisableSSE4_1 : kOptionNone);
        if (scalar.compile(context, text, options, &log) != kErrorOk)
            return ::testing::AssertionFailure()
                   << "does not compile: " << log.first(OutputLog::kMessageError).text << "\n  "
                   << text;
        expected[withoutSse41] = expectedRows(scalar, block);
    }
    if (auto same = sameRows("scalar without SSE4.1", expected[1], expected[0], block, text); !same)
        return same;
    for (const Variant& variant : kVariants) {
        CompiledBlockFilter filter;
        if (filter.compile(context, text, kOptionFilterOperators | variant.options) != kErrorOk)
            return ::testing::AssertionFailure() << variant.name << " does not compile\n  " << text;
        if (auto same =
                sameRows(variant.name, selectedRows(filter, block), expected[0], block, text);
            !same)
            return same;
    }
    return ::testing::AssertionSuccess();
}

const std::uint32_t kRowCounts[] = {0, 1, 2, 3, 4, 5, 7, 8, 1000, 4099};

TEST(ExprJitBlockFilter, RandomFiltersSelectTheRowsTheScalarCodeFindsTrue) {
    const std::uint64_t seed = environmentNumber("EXPRJIT_BLOCK_SEED", 20261213);
    const std::uint64_t count = environmentNumber("EXPRJIT_BLOCK_COUNT", 3000);
    SCOPED_TRACE("seed " + std::to_string(seed));
    FilterTextGenerator texts(seed);
    ExpressionGenerator values(seed + 1);
    std::mt19937_64 random(seed + 2);

    int failures = 0;
    for (std::uint64_t i = 0; i < count && failures < 10; ++i) {
        // One expression in four may call functions (the row-by-row form); the rest are packed.
        const std::string text = texts.generate(1 + static_cast<int>(i % 5), i % 4 == 0);
        const std::uint32_t rowCount = kRowCounts[i % (sizeof kRowCounts / sizeof kRowCounts[0])];
        const Block block(rowCount, random, values);
        const ::testing::AssertionResult ok = selectsAsScalar(text, block);
        EXPECT_TRUE(ok) << "expression " << i;
        if (!ok) ++failures;
    }
}

// Forms the random texts do not make: statements and blocks (the value of the last one), a `var`
// never given a value (NaN: true), a program without a value, constant filters.
TEST(ExprJitBlockFilter, StatementsDeclarationsAndConstantsSelectAsTheScalarCode) {
    std::mt19937_64 random(3);
    ExpressionGenerator values(4);
    const Block block(11, random, values);
    for (const char* text : {"x > 0; y > 0", "{ x > 0; } y", "var a; a", "var a; a && x", ";", "",
                             "1", "0", "-0", "_null", "_nan", "!_null", "x; 0", "_n % 3 != 1"})
        EXPECT_TRUE(selectsAsScalar(text, block));
}

// The filter's life: nothing selected before a compile, a refused text keeps the filter (and
// says why), a move hands the code over, reset drops it.
TEST(ExprJitBlockFilter, KeepsItsFilterUntilAnotherCompilesAndSelectsNothingWithout) {
    std::mt19937_64 random(1);
    ExpressionGenerator values(2);
    const Block block(9, random, values);
    std::vector<std::uint32_t> selection(block.rowCount());
    const CompilerContext context = filterContext();

    CompiledBlockFilter filter;
    EXPECT_FALSE(filter.isCompiled());
    EXPECT_EQ(filter.select(selection.data(), block.columns(), block.rowCount()), 0u);

    ASSERT_EQ(filter.compile(context, "_n >= 3 && _n != 5", kOptionFilterOperators), kErrorOk);
    RecordingLog log;
    EXPECT_EQ(filter.compile(context, "_n >=", kOptionFilterOperators, &log), kErrorInvalidSyntax);
    EXPECT_EQ(log.first(OutputLog::kMessageError).text, "Unexpected end of the program.");
    EXPECT_EQ(filter.compile(context, "_n != 5"), kErrorInvalidSyntax);  // not without the option

    CompiledBlockFilter moved(std::move(filter));
    EXPECT_FALSE(filter.isCompiled());
    ASSERT_EQ(moved.select(selection.data(), block.columns(), block.rowCount()), 5u);
    EXPECT_EQ(std::vector<std::uint32_t>(selection.begin(), selection.begin() + 5),
              (std::vector<std::uint32_t>{3, 4, 6, 7, 8}));
    moved.reset();
    EXPECT_FALSE(moved.isCompiled());
    EXPECT_EQ(moved.select(selection.data(), block.columns(), block.rowCount()), 0u);
}

}  // namespace
}  // namespace exprjit::test
