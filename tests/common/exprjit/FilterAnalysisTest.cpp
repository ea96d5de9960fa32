// FilterAnalysis: what a row filter can give over a block, from the ranges of its variables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "InlineForms.h"
#include "TestSupport.h"

namespace exprjit::test {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(ExprJitFilterAnalysis, BuildAcceptsAndRefusesWhatCompileDoes) {
    const CompilerContext context = standardContext();
    for (const char* text : {"x > 1", "x +", "a != 3", "min(x)", "x > 1; y", "(((x)"}) {
        SCOPED_TRACE(text);
        RecordingLog compileLog, buildLog;
        CompiledExpression expression;
        FilterAnalysis analysis;
        EXPECT_EQ(analysis.build(context, text, kOptionNone, &buildLog),
                  expression.compile(context, text, kOptionNone, &compileLog));
        EXPECT_EQ(buildLog.first(OutputLog::kMessageError).text,
                  compileLog.first(OutputLog::kMessageError).text);
        EXPECT_EQ(buildLog.first(OutputLog::kMessageError).position,
                  compileLog.first(OutputLog::kMessageError).position);
    }
}

TEST(ExprJitFilterAnalysis, VariableOffsetsAreTheVariablesLeftAfterFolding) {
    const CompilerContext context = standardContext();
    FilterAnalysis analysis;
    EXPECT_TRUE(analysis.variableOffsets().empty());
    ASSERT_EQ(analysis.build(context, "z > x + y * 0 + w - w; x; 1 * _n"), kErrorOk);
    EXPECT_EQ(analysis.variableOffsets(), (std::vector<std::int32_t>{0, 8, 16, 24, 32}));
    ASSERT_EQ(analysis.build(context, "w > 1 + 2; x * (1 + 0)"), kErrorOk);
    EXPECT_EQ(analysis.variableOffsets(), (std::vector<std::int32_t>{8, 32}));
    ASSERT_EQ(analysis.build(context, "3 > 2"), kErrorOk);
    EXPECT_TRUE(analysis.variableOffsets().empty());
    // A failed build keeps what the analysis had.
    EXPECT_NE(analysis.build(context, "x +"), kErrorOk);
    EXPECT_TRUE(analysis.variableOffsets().empty());
}

TEST(ExprJitFilterAnalysis, NothingIsProvenBeforeABuild) {
    const ValueRange anything{-kInf, kInf, true, true};
    const ValueRange ranges[5] = {anything, anything, anything, anything, anything};
    FilterAnalysis analysis;
    EXPECT_EQ(analysis.decide(ranges), BlockVerdict::kSomeRowsMayPass);
    FilterAnalysis moved = std::move(analysis);
    EXPECT_EQ(moved.decide(ranges), BlockVerdict::kSomeRowsMayPass);
}

// --- Verdicts the analysis must prove ------------------------------------------------------------

const ValueRange kAnything{-kInf, kInf, true, true};

ValueRange numbers(double min, double max, bool missing = false, bool nan = false) {
    return ValueRange{min, max, missing, nan};
}

ValueRange onlyMissing() {
    return ValueRange{kInf, -kInf, true, false};
}

double twice(double x) {
    return 2 * x;
}

// The context functions of every inline form, and `twice`, a call the analysis cannot see into.
CompilerContext filterContext() {
    CompilerContext context = formContext(true);
    context.addFunction("twice", reinterpret_cast<const void*>(&twice), 1);
    return context;
}

struct VerdictCase {
    const char* name;
    const char* text;
    ValueRange x, y;  // ranges of x (offset 8) and y (offset 16); _n, z and w know nothing
    BlockVerdict expected;
};

constexpr BlockVerdict kNone = BlockVerdict::kNoRowPasses;
constexpr BlockVerdict kSome = BlockVerdict::kSomeRowsMayPass;
constexpr BlockVerdict kEvery = BlockVerdict::kEveryRowPasses;

// x stands for a day (yyyymmdd), y for an amount.
constexpr const char* kWeek = "x >= 20240301 && x < 20240308 && y > 100";

const VerdictCase kVerdictCases[] = {
    {"WeekBlockBeforeTheRange", kWeek, numbers(20240101, 20240131), kAnything, kNone},
    {"WeekBlockAfterTheRange", kWeek, numbers(20240308, 20240430, true, true), kAnything, kNone},
    {"WeekBlockAcrossTheStart", kWeek, numbers(20240225, 20240303), kAnything, kSome},
    {"WeekAmountsAllSmall", kWeek, numbers(20240302, 20240303), numbers(0, 100, true, true), kNone},
    {"WeekAmountsOnlyMissing", kWeek, numbers(20240302, 20240303), onlyMissing(), kNone},
    {"WeekInsideWithLargeAmounts", kWeek, numbers(20240302, 20240305), numbers(100.5, 1e9), kEvery},
    // A NaN or a missing amount makes "y > 100" false for that row: nothing is proven.
    {"WeekInsideAmountsMayBeNaN", kWeek, numbers(20240302, 20240305),
     numbers(100.5, 1e9, false, true), kSome},
    {"WeekInsideDaysMayBeMissing", kWeek, numbers(20240302, 20240305, true, false),
     numbers(100.5, 1e9), kSome},
    {"OrEitherSideTrue", "x > 5 || y > 5", numbers(6, 7), kAnything, kEvery},
    {"OrBothSidesFalse", "x > 5 || y > 5", numbers(1, 2, true, true), numbers(-kInf, 5), kNone},
    {"NotOfAComparison", "!(x > 5)", numbers(6, 10), kAnything, kNone},
    {"NotEqualOutsideTheRange", "x != 3", numbers(4, 9), kAnything, kEvery},
    {"NotEqualOnANaN", "x != 3", numbers(3, 3, false, true), kAnything, kSome},
    {"EqualOnlyValue", "x == 3", numbers(3, 3), kAnything, kEvery},
    {"AbsIsNeverNegative", "abs(x) >= 0", numbers(-kInf, kInf), kAnything, kEvery},
    {"SqrtOfNegativesIsNaN", "sqrt(x) > 1", numbers(-5, -1), kAnything, kNone},
    {"SumBounds", "x + y > 10", numbers(1, 4), numbers(2, 6), kNone},
    {"ProductBounds", "x * y < 0", numbers(1, 4), numbers(2, 6), kNone},
    {"DivisionByARangeWithZero", "x / y > 10", numbers(1, 4), numbers(-1, 1), kSome},
    {"MinOfTwo", "min(x, y) < 3", numbers(1, 2), numbers(5, 6), kEvery},
    {"MinTakesTheSecondOnNaN", "min(x, y) > 4", numbers(1, 2, false, true), numbers(5, 6), kSome},
    {"FloorKeepsOrder", "floor(x) >= 2", numbers(2.5, 3.5), kAnything, kEvery},
    // Days 5 to 10 of a month: none is the first.
    {"RemainderOfASortedKey", "x % 100 == 1", numbers(20240305, 20240310), kAnything, kNone},
    {"ConstantFalse", "1 > 2", kAnything, kAnything, kNone},
    {"ConstantTrue", "2 > 1 && 3", kAnything, kAnything, kEvery},
    {"ValueNaNIsTrue", "0 / 0", kAnything, kAnything, kEvery},
    {"ValueMissingIsFalse", "_null", kAnything, kAnything, kNone},
    {"ValueOfTheLastStatement", "x > 100; y > 100", numbers(1, 2), numbers(200, 300), kEvery},
    {"ProgramWithoutValueIsNaN", "var a;", kAnything, kAnything, kEvery},
    {"OwnVariableIsNaN", "var a; a > 1", kAnything, kAnything, kNone},
    {"UnknownFunctionProvesNothing", "twice(x) > 100", numbers(1, 2), kAnything, kSome},
    {"IsNullWithoutMissing", "isNull(x)", numbers(1, 2, false, true), kAnything, kNone},
    {"NvlReplacesMissing", "nvl(x, 50) > 10", numbers(20, 30, true, false), kAnything, kEvery},
    {"NvlReplacementTooSmall", "nvl(x, 5) > 10", numbers(20, 30, true, false), kAnything, kSome},
    {"NanvlReplacesNaN", "nanvl(x, 0) < 1", numbers(-3, -2, true, true), kAnything, kEvery},
    {"IsTrueOfMissing", "isTrue(x)", onlyMissing(), kAnything, kNone},
    {"BlockWithoutNumbersHasNoRows", "x < 0", numbers(kInf, -kInf), kAnything, kNone},
    // Statistics stored as the missing pattern are read as knowing nothing.
    {"NaNBoundsKnowNothing", "x > 5", numbers(std::nan(""), std::nan("")), kAnything, kSome},
};

class ExprJitFilterVerdict : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(ExprJitFilterVerdict, IsProvenFromTheRanges) {
    const VerdictCase& c = GetParam();
    FilterAnalysis analysis;
    ASSERT_EQ(analysis.build(filterContext(), c.text, kOptionFilterOperators), kErrorOk);
    const ValueRange ranges[5] = {kAnything, c.x, c.y, kAnything, kAnything};
    EXPECT_EQ(analysis.decide(ranges), c.expected) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Cases, ExprJitFilterVerdict, ::testing::ValuesIn(kVerdictCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ExprJitFilterAnalysis, DeepTreesStayWithinTheOperandStack) {
    // A left-leaning chain is as high as it is long but needs two stack entries; a balanced
    // tree of 2^k leaves needs k + 1; calls nested in their last argument need the nested call
    // evaluated first.
    std::string chain = "x";
    for (int i = 0; i < 900; ++i) chain += " + 1";
    std::string balanced = "x";
    for (int i = 0; i < 12; ++i) balanced = "(" + balanced + ") + (" + balanced + ")";
    std::string calls = "x";
    for (int i = 0; i < 100; ++i) calls = "nvl2(x, x, " + calls + ")";
    const ValueRange ranges[5] = {kAnything, numbers(1, 2), kAnything, kAnything, kAnything};
    for (const std::string& text : {chain + " > 2", "(" + balanced + ") > 0", calls + " > 0"}) {
        FilterAnalysis analysis;
        ASSERT_EQ(analysis.build(filterContext(), text, kOptionFilterOperators), kErrorOk);
        EXPECT_EQ(analysis.decide(ranges), kEvery) << text.substr(0, 40);
    }
}

// --- Soundness over random filters and blocks ----------------------------------------------------

// Random texts of the filter language over x, y, z, with the constants that reach the corners of
// the arithmetic (zeros of both signs, infinities, a NaN made at run time, the missing number).
class ExpressionMaker {
  public:
    explicit ExpressionMaker(std::mt19937_64& random) : random_(random) {}

    std::string make(int depth) {
        if (depth == 0 || pick(5) == 0) return leaf();
        static const char* const kUnary[] = {
            "-",     "!",       "abs", "sqrt", "floor", "ceil", "round", "roundeven", "trunc",
            "isinf", "signbit", "exp", "ln",   "log10", "frac", "recip", "sin",       "twice"};
        static const char* const kInfix[] = {"+",  "-",  "*",  "/",  "%",  "<",  "<=", ">", ">=",
                                             "==", "!=", "&&", "||", "&&", "||", ">",  "<", "!="};
        static const char* const kBinary[] = {"min", "max", "avg", "copysign", "pow"};
        switch (pick(4)) {
            case 0:
                return std::string(kUnary[pick(std::size(kUnary))]) + "(" + make(depth - 1) + ")";
            case 1:
                return "(" + make(depth - 1) + " " + kInfix[pick(std::size(kInfix))] + " " +
                       make(depth - 1) + ")";
            case 2:
                return std::string(kBinary[pick(std::size(kBinary))]) + "(" + make(depth - 1) +
                       ", " + make(depth - 1) + ")";
            default: {
                const FormFunction& f = formFunctions()[pick(formFunctions().size())];
                std::string text = std::string(f.name.name) + "(";
                for (int i = 0; i < f.name.arguments; ++i)
                    text += (i ? ", " : "") + make(depth - 1);
                return text + ")";
            }
        }
    }

  private:
    std::size_t pick(std::size_t n) { return static_cast<std::size_t>(random_() % n); }

    std::string leaf() {
        static const char* const kLeaves[] = {
            "x",  "y",   "z",     "x",    "y",     "z",     "0",     "-0",  "1", "2.5",
            "-3", "100", "1e300", "_inf", "-_inf", "(0/0)", "_null", "0.5", "x", "y"};
        return kLeaves[pick(std::size(kLeaves))];
    }

    std::mt19937_64& random_;
};

// Random columns of a block: narrow windows, sorted runs, constants and wild values, with
// missing values, NaNs of both signs and infinities sprinkled in.
class BlockMaker {
  public:
    explicit BlockMaker(std::mt19937_64& random) : random_(random) {}

    std::vector<double> column(std::size_t rows) {
        std::vector<double> values(rows);
        const double base = kBases[pick(std::size(kBases))];
        const double step = kSteps[pick(std::size(kSteps))];
        switch (pick(5)) {
            case 0:  // a narrow window
                for (double& v : values) v = base + static_cast<double>(pick(5)) * step;
                break;
            case 1:  // a sorted run
                for (std::size_t i = 0; i < rows; ++i)
                    values[i] = base + static_cast<double>(i) * step;
                break;
            case 2:  // one value
                for (double& v : values) v = base;
                break;
            case 3:  // missing and NaNs only
                for (double& v : values) v = pick(2) == 0 ? nullValue() : special();
                break;
            default:
                for (double& v : values) v = special();
                break;
        }
        if (pick(2) == 0)
            for (std::size_t k = pick(3); k > 0; --k) values[pick(rows)] = special();
        return values;
    }

    // What a reader knows of the column: min and max of the numbers, whether a value is
    // missing, and whether one is another NaN (exactly, or assumed as for every number column).
    ValueRange range(const std::vector<double>& values) {
        ValueRange r{kInf, -kInf, false, pick(2) == 0};
        for (double v : values) {
            if (bitsOf(v) == kNullBits)
                r.mayHoldMissing = true;
            else if (v != v)
                r.mayHoldNaN = true;
            else {
                r.min = std::min(r.min, v);
                r.max = std::max(r.max, v);
            }
        }
        // The statistics of a column without numbers are stored as the missing pattern.
        if (r.min > r.max && pick(2) == 0) r.min = r.max = nullValue();
        return r;
    }

  private:
    std::size_t pick(std::size_t n) { return static_cast<std::size_t>(random_() % n); }

    double special() {
        static const double kSpecials[] = {nullValue(),
                                           nanValue(),
                                           -nanValue(),
                                           fromBits(0x7FF0000000000001u),
                                           fromBits(0x7FFFFFFFFFFFFFFFu),
                                           INFINITY,
                                           -INFINITY,
                                           0.0,
                                           -0.0,
                                           1.0,
                                           -1.0,
                                           0.5,
                                           3.0,
                                           100.0,
                                           1e300,
                                           -1e300,
                                           5e-324,
                                           -5e-324,
                                           -1e-20};
        return kSpecials[pick(std::size(kSpecials))];
    }

    static constexpr double kBases[] = {-5, -1, -0.0, 0,   0.25,  1,     2,
                                        3,  99, 100,  101, 1e300, -1e300};
    static constexpr double kSteps[] = {0, 1, 0.5, -1, 1e-3, 7};

    std::mt19937_64& random_;
};

bool passes(double value) {
    return value != 0.0 && bitsOf(value) != kNullBits;
}

// The key property: a block proven to pass nothing holds no row for which the compiled filter
// is true, and a block proven to pass every row holds no row for which it is false.
TEST(ExprJitFilterAnalysis, VerdictsAgreeWithTheCompiledFilterOnRandomBlocks) {
    const CompilerContext context = filterContext();
    std::mt19937_64 random(20240301);
    ExpressionMaker expressions(random);
    BlockMaker blocks(random);
    int proven[3] = {0, 0, 0};
    int failures = 0;
    const int kExpressions = 3000;
    const int kBlocksPerExpression = 6;
    for (int i = 0; i < kExpressions && failures < 10; ++i) {
        const std::string text = expressions.make(1 + static_cast<int>(random() % 4));
        CompiledExpression expression;
        FilterAnalysis analysis;
        // Rounding is computed with and without SSE4.1 on alternate filters.
        const std::uint32_t options =
            kOptionFilterOperators | (i % 2 ? kOptionDisableSSE4_1 : kOptionNone);
        ASSERT_EQ(expression.compile(context, text, options), kErrorOk) << text;
        ASSERT_EQ(analysis.build(context, text, kOptionFilterOperators), kErrorOk) << text;
        for (int b = 0; b < kBlocksPerExpression; ++b) {
            const std::size_t rows = 1 + static_cast<std::size_t>(random() % 12);
            const std::vector<double> columns[3] = {blocks.column(rows), blocks.column(rows),
                                                    blocks.column(rows)};
            const ValueRange ranges[5] = {kAnything, blocks.range(columns[0]),
                                          blocks.range(columns[1]), blocks.range(columns[2]),
                                          kAnything};
            const BlockVerdict verdict = analysis.decide(ranges);
            ++proven[static_cast<int>(verdict)];
            if (verdict == kSome) continue;
            for (std::size_t r = 0; r < rows; ++r) {
                Row row;
                row.x = columns[0][r];
                row.y = columns[1][r];
                row.z = columns[2][r];
                double value;
                expression.evaluate(&value, &row);
                if (passes(value) != (verdict == kEvery)) {
                    ADD_FAILURE() << text << "\n  verdict "
                                  << (verdict == kEvery ? "every row passes" : "no row passes")
                                  << ", but x = " << describe(row.x) << ", y = " << describe(row.y)
                                  << ", z = " << describe(row.z) << " gives " << describe(value);
                    ++failures;
                    break;
                }
            }
        }
    }
    // The analysis has to prove something to be of use: a good share of the blocks is decided.
    const int blocksSeen = proven[0] + proven[1] + proven[2];
    EXPECT_GT(proven[static_cast<int>(kNone)], blocksSeen / 10);
    EXPECT_GT(proven[static_cast<int>(kEvery)], blocksSeen / 10);
}

}  // namespace
}  // namespace exprjit::test
