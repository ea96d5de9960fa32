// Code generation: what the generated functions compute, with SSE4.1 rounding and with the
// inline sequence, and the life of the generated code.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <thread>

#include "TestSupport.h"
#include "common/exprjit/CodeGenerator.h"
#include "common/exprjit/OperatorTable.h"
#include "common/exprjit/SyntaxTree.h"

namespace exprjit::test {
namespace {

// The module's null test and replacement (null is the double with all bits set).
double isNuLL(double x) {
    // Compared by bit pattern, not with ==, because null is a NaN and never equals itself; any
    // other NaN payload gives 0, which is what the `isNuLL(x)` with NaN check expects.
    return bitsOf(x) == kNullBits ? 1.0 : 0.0;
}
double nvl(double x, double y) {
    // Only the exact null bits are replaced, so an ordinary NaN in x comes back unchanged rather
    // than turning into y.
    return bitsOf(x) == kNullBits ? y : x;
}
double sum8(double a, double b, double c, double d, double e, double f, double g, double h) {
    // Each argument is weighted by its own power of ten, so with single-digit arguments the
    // result's decimal digits spell them back in reverse: sum8(1, 2, 3, 4, 5, 6, 7, 8) is
    // 87654321. Swapped or dropped arguments show up as wrong digits.
    return a + 10 * b + 100 * c + 1000 * d + 1e4 * e + 1e5 * f + 1e6 * g + 1e7 * h;
}
double minus(double a, double b) {
    // Not commutative, so minus(10, 3) giving 7 rather than -7 shows that the two arguments arrive
    // in order.
    return a - b;
}

// The parameter is a set of option bits that is OR-ed into every compile, so each TEST_P runs once
// with SSE4.1 rounding allowed and once with it disabled.
class ExprJitCodegen : public ::testing::TestWithParam<std::uint32_t> {
  protected:
    // Compiles `text` and evaluates it on `row`; fails the test when it does not compile.
    double eval(const std::string& text, Row row = Row()) {
        // EXPECT rather than ASSERT: a text that fails to compile is reported, but the test goes
        // on and the returned value is whatever the outcome holds.
        Outcome outcome = run(context_, text, row, GetParam());
        EXPECT_EQ(outcome.error, kErrorOk) << text << ": " << outcome.message;
        return outcome.value;
    }
    // Only x and y are set; _n, z and w keep Row's defaults.
    Row with(double x, double y = 0.0) {
        Row row;
        row.x = x;
        row.y = y;
        return row;
    }
    // Each test gets its own context, so a test that adds variables copies it first rather than
    // changing it for the rest of the fixture.
    CompilerContext context_ = makeContext();

  private:
    // The functions are registered as untyped pointers, so each argument count given here must
    // match the C signature; a mismatch would make the generated call read the wrong registers.
    static CompilerContext makeContext() {
        CompilerContext context = standardContext();
        context.addFunction("isNuLL", reinterpret_cast<const void*>(&isNuLL), 1);
        context.addFunction("nvl", reinterpret_cast<const void*>(&nvl), 2);
        context.addFunction("sum8", reinterpret_cast<const void*>(&sum8), 8);
        context.addFunction("minus", reinterpret_cast<const void*>(&minus), 2);
        return context;
    }
};

// kOptionNone lets the generator use SSE4.1 rounding when the host has it, while
// kOptionDisableSSE4_1 forces the other sequence. The lambda turns the two values into the
// readable suffixes SSE41 and SSE2.
INSTANTIATE_TEST_SUITE_P(Rounding, ExprJitCodegen,
                         ::testing::Values(kOptionNone, kOptionDisableSSE4_1),
                         [](const auto& info) {
                             return info.param == kOptionNone ? std::string("SSE41")
                                                              : std::string("SSE2");
                         });

TEST_P(ExprJitCodegen, RoundHalvesUpFoldedOrComputed) {
    // Halves go toward +infinity, so round(2.5) is 3 and round(-2.5) is -2; each case is checked
    // once as a constant and once computed from x.
    EXPECT_EQ(eval("round(2.5)"), 3.0);
    EXPECT_EQ(eval("round(-2.5)"), -2.0);
    EXPECT_EQ(eval("round(x)", with(2.5)), 3.0);
    EXPECT_EQ(eval("round(x)", with(-2.5)), -2.0);
    EXPECT_EQ(eval("round(x)", with(-2.6)), -3.0);
    // The rule is floor plus 1 when x - floor(x) >= 0.5. Here 0.49999999999999994 - 0 is below
    // 0.5, so the result is 0. Adding 0.5 and flooring would instead round the sum to 1.0 and give
    // 1.
    EXPECT_EQ(eval("round(x)", with(0.49999999999999994)), 0.0);
    // floor(-0) is -0 and the difference is 0, so no 1 is added and the sign of zero survives.
    EXPECT_EQ(bitsOf(eval("round(x)", with(-0.0))), bitsOf(-0.0));  // as the helper
    EXPECT_EQ(bitsOf(eval("round(-0)")), bitsOf(-0.0));
    // floor(-0.2) is -1 and the difference 0.8 is at least 0.5, so the result is -1 + 1, which is
    // +0, not -0.
    EXPECT_EQ(bitsOf(eval("round(x)", with(-0.2))), bitsOf(0.0));  // floor -1, plus 1
    EXPECT_EQ(bitsOf(eval("round(-0.2)")), bitsOf(0.0));
}

TEST_P(ExprJitCodegen, LogarithmsFoldedOrComputed) {
    // log is base ten here, the same as log10. Every result must match exactly, with no tolerance.
    EXPECT_EQ(eval("log2(8)"), 3.0);
    EXPECT_EQ(eval("log(100)"), 2.0);
    EXPECT_EQ(eval("log10(100)"), 2.0);
    EXPECT_EQ(eval("ln(e)"), 1.0);
    EXPECT_EQ(eval("log2(x)", with(8)), 3.0);
    EXPECT_EQ(eval("log(x)", with(100)), 2.0);
    EXPECT_EQ(eval("log10(x)", with(100)), 2.0);
    EXPECT_EQ(eval("ln(x)", with(std::exp(1.0))), 1.0);
}

TEST_P(ExprJitCodegen, ModuloHasTheSignOfTheDividendFoldedOrComputed) {
    // With a - trunc(a / b) * b: trunc(7 / -3) = -2, so 7 - 6 = 1; trunc(-7 / 3) = -2, so -7 + 6 =
    // -1; trunc(7 / 2.5) = 2, so 7 - 5 = 2.
    EXPECT_EQ(eval("7 % -3"), 1.0);
    EXPECT_EQ(eval("-7 % 3"), -1.0);
    EXPECT_EQ(eval("x % y", with(7, -3)), 1.0);
    EXPECT_EQ(eval("x % y", with(-7, 3)), -1.0);
    EXPECT_EQ(eval("x % 2.5", with(7)), 2.0);
    // Computed as a - trunc(a / b) * b: x % 0 is NaN, x % inf is NaN (fmod would give x).
    EXPECT_TRUE(std::isnan(eval("x % y", with(7, 0))));
    // 7 / inf is 0, trunc gives 0, and 0 * inf is NaN, so the whole expression is NaN.
    EXPECT_TRUE(std::isnan(eval("x % _inf", with(7))));
    EXPECT_EQ(eval("7 % _inf"), 7.0);  // folded with fmod
}

// The folded forms propagate NaN from either side. The computed forms return the second operand
// whenever the comparison is unordered or equal, which is why min(0, -0) and max(0, -0) both give
// -0.
TEST_P(ExprJitCodegen, MinAndMaxOfNaNDifferFoldedAndComputed) {
    EXPECT_TRUE(std::isnan(eval("min(_nan, 1)")));
    EXPECT_TRUE(std::isnan(eval("max(_nan, 1)")));
    EXPECT_EQ(eval("min(x, 1)", with(NAN)), 1.0);
    EXPECT_EQ(eval("max(x, 1)", with(NAN)), 1.0);
    EXPECT_TRUE(std::isnan(eval("min(1, x)", with(NAN))));  // the second operand
    EXPECT_EQ(eval("min(x, y)", with(3, -2)), -2.0);
    EXPECT_EQ(eval("max(x, y)", with(3, -2)), 3.0);
    EXPECT_EQ(bitsOf(eval("min(x, y)", with(0.0, -0.0))), bitsOf(-0.0));
    EXPECT_EQ(bitsOf(eval("max(x, y)", with(0.0, -0.0))), bitsOf(-0.0));
}

TEST_P(ExprJitCodegen, NeutralOperandsKeepTheOperandsBits) {
    // Folding x + 0 and x * 1 to plain x keeps -0 and the null bits. A real IEEE addition would
    // turn -0 + 0 into +0, as the computed x + y shows.
    EXPECT_EQ(bitsOf(eval("x + 0", with(-0.0))), bitsOf(-0.0));
    EXPECT_EQ(bitsOf(eval("0 + x", with(-0.0))), bitsOf(-0.0));
    EXPECT_EQ(bitsOf(eval("x * 1", with(-0.0))), bitsOf(-0.0));
    EXPECT_EQ(bitsOf(eval("x + y", with(-0.0, 0.0))), bitsOf(0.0));  // computed: IEEE
    EXPECT_EQ(bitsOf(eval("x + 0", with(nullValue()))), kNullBits);
    EXPECT_EQ(bitsOf(eval("x", with(nullValue()))), kNullBits);
}

TEST_P(ExprJitCodegen, NotIsOneExactlyForZeros) {
    // Only +0 and -0 give 1. NaN, null and the subnormal 1e-320 are all nonzero and give 0.
    EXPECT_EQ(eval("!(x)", with(0.0)), 1.0);
    EXPECT_EQ(eval("!(x)", with(-0.0)), 1.0);
    EXPECT_EQ(eval("!(x)", with(NAN)), 0.0);
    EXPECT_EQ(eval("!(x)", with(nullValue())), 0.0);
    EXPECT_EQ(eval("!(x)", with(5.0)), 0.0);
    EXPECT_EQ(eval("!(x)", with(1e-320)), 0.0);
    EXPECT_EQ(eval("!_nan"), 0.0);
    EXPECT_EQ(eval("!-0"), 1.0);
}

TEST_P(ExprJitCodegen, ComparisonsGiveOneOrZeroAndNaNIsUnordered) {
    EXPECT_EQ(eval("x < y", with(1, 2)), 1.0);
    EXPECT_EQ(eval("x <= y", with(2, 2)), 1.0);
    EXPECT_EQ(eval("x > y", with(1, 2)), 0.0);
    EXPECT_EQ(eval("x >= y", with(2, 2)), 1.0);
    EXPECT_EQ(eval("x == y", with(-0.0, 0.0)), 1.0);
    // Every comparison with a NaN is false, including x == x.
    for (const char* text : {"x < y", "x <= y", "x > y", "x >= y", "x == y", "y < x", "x == x"})
        EXPECT_EQ(eval(text, with(NAN, 1)), 0.0) << text;
}

TEST_P(ExprJitCodegen, TheOtherIntrinsics) {
    EXPECT_EQ(eval("isinf(x)", with(-INFINITY)), 1.0);
    EXPECT_EQ(eval("isinf(x)", with(NAN)), 0.0);
    EXPECT_EQ(eval("isinf(x)", with(1e308)), 0.0);
    EXPECT_EQ(eval("signbit(x)", with(-0.0)), 1.0);
    EXPECT_EQ(eval("signbit(x)", with(0.0)), 0.0);
    // Null has every bit set, sign bit included, so signbit reports 1.
    EXPECT_EQ(eval("signbit(x)", with(nullValue())), 1.0);
    EXPECT_EQ(eval("abs(x)", with(-3)), 3.0);
    EXPECT_EQ(bitsOf(eval("abs(x)", with(-0.0))), bitsOf(0.0));
    EXPECT_EQ(eval("sqrt(x)", with(2)), std::sqrt(2.0));
    EXPECT_TRUE(std::isnan(eval("sqrt(x)", with(-1))));
    // frac is x - floor(x): -1.25 - (-2) = 0.75.
    EXPECT_EQ(eval("frac(x)", with(-1.25)), 0.75);
    EXPECT_EQ(eval("recip(x)", with(4)), 0.25);
    EXPECT_EQ(eval("recip(x)", with(-0.0)), -INFINITY);
    EXPECT_EQ(eval("avg(x, y)", with(1, 4)), 2.5);
    EXPECT_EQ(eval("copysign(x, y)", with(3, -0.0)), -3.0);
    EXPECT_EQ(eval("copysign(x, y)", with(-3, 1)), 3.0);
    EXPECT_EQ(eval("pow(x, y)", with(2, 10)), 1024.0);
    EXPECT_EQ(eval("hypot(x, y)", with(3, 4)), 5.0);
    EXPECT_EQ(eval("atan2(x, y)", with(1, 1)), std::atan2(1.0, 1.0));
    EXPECT_EQ(eval("exp(x)", with(1)), std::exp(1.0));
    EXPECT_EQ(eval("-x", with(0.0)), -0.0);
    EXPECT_EQ(bitsOf(eval("-x", with(nanValue()))), 0x7FF8000000000000u);
    EXPECT_EQ(eval("sin(x) + cos(x) + tan(x) + sinh(x) + cosh(x) + tanh(x)", with(0.5)),
              std::sin(0.5) + std::cos(0.5) + std::tan(0.5) + std::sinh(0.5) + std::cosh(0.5) +
                  std::tanh(0.5));
    EXPECT_EQ(eval("asin(x) + acos(x) + atan(x)", with(0.5)),
              std::asin(0.5) + std::acos(0.5) + std::atan(0.5));
}

// floor, ceil, trunc, roundeven, round and frac of awkward values equal the C library's, bit for
// bit, with either rounding implementation.
TEST_P(ExprJitCodegen, RoundingOfSpecialValuesMatchesTheCLibrary) {
    // The values mix halves, the largest double below one half, subnormals and numbers near 2^52
    // and 2^53, where the spacing between doubles reaches 0.5 and 1. Some of the literals are not
    // representable and round when parsed.
    const double values[] = {0.0,
                             -0.0,
                             0.5,
                             -0.5,
                             1.5,
                             -1.5,
                             2.5,
                             -2.5,
                             0.49999999999999994,
                             -0.49999999999999994,
                             1e-310,
                             -1e-310,
                             0.7,
                             -0.7,
                             1.0,
                             -1.0,
                             4503599627370495.5,
                             -4503599627370495.5,
                             4503599627370496.0,
                             -4503599627370496.0,
                             4503599627370497.0,
                             2251799813685248.5,
                             -2251799813685248.5,
                             9007199254740993.0,
                             1e300,
                             -1e300,
                             INFINITY,
                             -INFINITY,
                             123456.789,
                             -123456.789};
    for (double v : values) {
        SCOPED_TRACE(describe(v));
        EXPECT_EQ(bitsOf(eval("floor(x)", with(v))), bitsOf(std::floor(v)));
        EXPECT_EQ(bitsOf(eval("ceil(x)", with(v))), bitsOf(std::ceil(v)));
        EXPECT_EQ(bitsOf(eval("trunc(x)", with(v))), bitsOf(std::trunc(v)));
        // nearbyint rounds in the current mode, which by default is to-nearest-even, the same as
        // roundeven.
        EXPECT_EQ(bitsOf(eval("roundeven(x)", with(v))), bitsOf(std::nearbyint(v)));
        const double down = std::floor(v);
        // round has no exact C library counterpart, so its expected value is rebuilt from floor
        // with the half-up rule and compared with sameResult instead of by bits.
        EXPECT_TRUE(sameResult(eval("round(x)", with(v)), v - down >= 0.5 ? down + 1 : down));
        EXPECT_TRUE(sameResult(eval("frac(x)", with(v)), v - down));
    }
    for (const char* text : {"floor(x)", "ceil(x)", "trunc(x)", "roundeven(x)", "round(x)"}) {
        EXPECT_TRUE(std::isnan(eval(text, with(NAN)))) << text;
        // Null is a NaN too, so every rounding function must pass it through as a NaN.
        EXPECT_TRUE(std::isnan(eval(text, with(nullValue())))) << text;
    }
}

// Division by an immediate power of two is generated as a multiplication by its reciprocal, which
// must give the same bits as the division for every dividend.
TEST_P(ExprJitCodegen, DivisionByAPowerOfTwoIsExact) {
    // Dividends cover zeros of both signs, infinities, subnormals, the largest double and values
    // that are inexact in binary.
    const double dividends[] = {1.0,       3.0,
                                -7.5,      0.0,
                                -0.0,      INFINITY,
                                -INFINITY, 1e-308,
                                -5e-324,   1.7976931348623157e308,
                                0.1,       4503599627370497.0};
    // Among the divisors are 2^1023, 2^-1022 and 2^-1074; the reciprocal of the last is far beyond
    // the double range. "3" is not a power of two and checks the ordinary division path.
    const char* const divisors[] = {"2",
                                    "0.5",
                                    "1024",
                                    "(-0.25)",
                                    "8.98846567431158e307",
                                    "2.2250738585072014e-308",
                                    "4.9406564584124654e-324",
                                    "3"};
    for (const char* divisor : divisors) {
        // The leading parenthesis is skipped so strtod reads -0.25 and stops at the closing one.
        const double d = std::strtod(divisor[0] == '(' ? divisor + 1 : divisor, nullptr);
        for (double x : dividends) {
            SCOPED_TRACE(std::string(divisor) + " " + describe(x));
            EXPECT_EQ(bitsOf(eval(std::string("x / ") + divisor, with(x))), bitsOf(x / d));
        }
        EXPECT_TRUE(std::isnan(eval(std::string("x / ") + divisor, with(NAN))));
    }
    RecordingLog log;
    CompiledExpression expression;
    // With kOptionDebugMachineCode the generated code is written to the log, where the listing for
    // x / 2 must show a multiplication and no division instruction.
    ASSERT_EQ(expression.compile(context_, "x / 2", GetParam() | kOptionDebugMachineCode, &log),
              kErrorOk);
    const std::string listing = log.first(OutputLog::kMessageMachineCode).text;
    EXPECT_NE(listing.find("mulsd"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("divsd"), std::string::npos) << listing;
}

TEST_P(ExprJitCodegen, ContextFunctionsTakeTheirArgumentsInOrder) {
    EXPECT_EQ(eval("minus(x, y)", with(10, 3)), 7.0);
    EXPECT_EQ(eval("sum8(1, 2, 3, 4, 5, 6, 7, 8)"), 87654321.0);
    // With x = 1 and y = 2 alternating, the digits read 21212121.
    EXPECT_EQ(eval("sum8(x, y, x, y, x, y, x, y)", with(1, 2)), 21212121.0);
    // Row is _n, x, y, z, w: isNuLL(null) is 1, nvl(null, 1) is 1 and floor(2.5) is 2, so 1 + 1 *
    // 2 = 3.
    EXPECT_EQ(eval("isNuLL(x) + nvl(y, 1) * floor(z)", Row{0, nullValue(), nullValue(), 2.5, 0}),
              3.0);
    EXPECT_EQ(eval("isNuLL(x)", with(NAN)), 0.0);  // NaN is not null
    EXPECT_EQ(eval("isNuLL(_null)"), 1.0);         // calls are not folded
    // With x = 5 and y = 3: minus(4, 1) is 3 and sum8(5, 0, 0, 0, 0, 0, 0, 1) is 5 + 1e7, which
    // mixes nested calls with an eight-argument call.
    EXPECT_EQ(eval("minus(minus(x, 1), minus(y, 2)) * sum8(x, 0, 0, 0, 0, 0, 0, 1)", with(5, 3)),
              3.0 * 10000005.0);
}

TEST_P(ExprJitCodegen, AProgramWithoutAValueStoresTheModulesNaN) {
    // An uninitialised var counts as having no value, just like an empty program, and the stored
    // bits must equal kNaNBits exactly.
    for (const char* text : {"", ";", "{}", "var a;", "var a; a"})
        EXPECT_EQ(bitsOf(eval(text)), kNaNBits) << text;
}

TEST_P(ExprJitCodegen, ReadsTheRowNumberAtOffsetZero) {
    // Row's first field is _n, so 21 read from offset 0 and doubled gives 42.
    EXPECT_EQ(eval("_n * 2", Row{21, 0, 0, 0, 0}), 42.0);
}

// The machine-code listing shows each variable loaded once and each constant once in the pool.
TEST_P(ExprJitCodegen, VariablesLoadOnceAndConstantsAppearOnce) {
    // Works on a copy so that far, at byte offset 4000, stays local to this test.
    CompilerContext context = context_;
    context.addVariable("far", 4000);
    RecordingLog log;
    CompiledExpression expression;
    ASSERT_EQ(
        expression.compile(context, "far * 2.5 + far * far + sin(far) * 2.5 + far / 2.5 + far",
                           GetParam() | kOptionDebugMachineCode, &log),
        kErrorOk);
    const std::string listing = log.first(OutputLog::kMessageMachineCode).text;
    auto count = [&](const std::string& needle) {
        std::size_t n = 0;
        for (std::size_t at = listing.find(needle); at != std::string::npos;
             at = listing.find(needle, at + 1))
            ++n;
        return n;
    };
    // far is used five times, but its memory operand may appear only once in the listing; 2.5 is
    // used three times, but its bit pattern may appear only once.
    EXPECT_EQ(count("+4000]"), 1u) << listing;
    EXPECT_EQ(count("0x4004000000000000"), 1u) << listing;  // 2.5

    // Element 500 lies at byte offset 500 * 8 = 4000, which is where far is read. Every other
    // element, x and y included, is 0.
    std::vector<double> data(600, 0.0);
    data[500] = 2.0;
    double result = 0;
    expression.evaluate(&result, data.data());
    EXPECT_EQ(result, 2.0 * 2.5 + 4.0 + std::sin(2.0) * 2.5 + 2.0 / 2.5 + 2.0);
}

TEST_P(ExprJitCodegen, UsesRoundsdOnlyWhenAllowedAndAvailable) {
    RecordingLog log;
    CompiledExpression expression;
    ASSERT_EQ(expression.compile(context_, "floor(x)", GetParam() | kOptionDebugMachineCode, &log),
              kErrorOk);
    const std::string listing = log.first(OutputLog::kMessageMachineCode).text;
    // roundsd may appear only when the option leaves SSE4.1 enabled and the processor actually has
    // it.
    const bool expected = GetParam() == kOptionNone && hostHasSSE4_1();
    EXPECT_EQ(listing.find("roundsd") != std::string::npos, expected) << listing;
}

TEST(ExprJitCompiledExpression, EmptyFunctionResetAndReplacement) {
    CompilerContext context = standardContext();
    CompiledExpression expression;
    EXPECT_FALSE(expression.isCompiled());
    double result = 99.0;
    Row row;
    // A never-compiled expression still has a callable function, and that function leaves the
    // result untouched.
    expression.evaluate(&result, &row);  // the empty function does nothing
    EXPECT_EQ(result, 99.0);

    ASSERT_EQ(expression.compile(context, "1 + 1"), kErrorOk);
    EXPECT_TRUE(expression.isCompiled());
    expression.evaluate(&result, &row);
    EXPECT_EQ(result, 2.0);

    // A failed compile keeps the previous code.
    EXPECT_NE(expression.compile(context, "1 +"), kErrorOk);
    expression.evaluate(&result, &row);
    EXPECT_EQ(result, 2.0);

    ASSERT_EQ(expression.compile(context, "3"), kErrorOk);
    expression.evaluate(&result, &row);
    EXPECT_EQ(result, 3.0);

    // A move hands the code over and leaves the source uncompiled.
    CompiledExpression moved(std::move(expression));
    EXPECT_FALSE(expression.isCompiled());
    moved.evaluate(&result, &row);
    EXPECT_EQ(result, 3.0);

    moved.reset();
    EXPECT_FALSE(moved.isCompiled());
    result = 5.0;
    moved.evaluate(&result, &row);
    EXPECT_EQ(result, 5.0);
    // A null text is refused as an invalid argument rather than being treated as an empty program.
    EXPECT_EQ(moved.compile(context, static_cast<const char*>(nullptr)), kErrorInvalidArgument);
}

TEST(ExprJitCompiledExpression, OneFunctionRunsOnManyThreadsAndCompilesRunInParallel) {
    const CompilerContext context = standardContext();
    CompiledExpression shared;
    ASSERT_EQ(shared.compile(context, "x * 2 + floor(y)"), kErrorOk);
    std::vector<std::thread> threads;
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                // x is i and y is t + 0.5, so floor(y) is t and the shared function must return 2i
                // + t on every thread.
                Row row{0, double(i), t + 0.5, 0, 0};
                double result = 0;
                shared.evaluate(&result, &row);
                if (result != 2.0 * i + t) ++failures[t];
                CompiledExpression own;
                // Only every 50th iteration compiles its own function. On the other iterations own
                // is uncompiled, its evaluate leaves result untouched, and that result is not
                // checked.
                if (i % 50 == 0 && (own.compile(context, "x - " + std::to_string(t)) != kErrorOk))
                    ++failures[t];
                own.evaluate(&result, &row);
                if (i % 50 == 0 && result != i - t) ++failures[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(failures[t], 0) << t;
}

// The assignment operator is in the table and the generator, though no text can produce it: a
// tree built by hand shows that written context variables are stored back into the data block.
TEST(ExprJitCodeGenerator, WrittenContextVariablesAreStoredBack) {
    Zone zone;
    Symbol x;
    x.name = "x";
    x.kind = SymbolKind::kVariable;
    x.isContextVariable = true;
    // Offsets 8 and 16 are where Row stores x and y; each symbol is given its own slot.
    x.offset = 8;
    x.slot = 0;
    Symbol y = x;
    y.name = "y";
    y.offset = 16;
    y.slot = 1;

    // x = y * 2; x + 1
    auto* program = zone.make<BlockNode>(0u);
    auto* assign = zone.make<BinaryNode>(0u, static_cast<std::uint8_t>(kOpAssign));
    auto* target = zone.make<VarNode>(0u, &x);
    auto* product = zone.make<BinaryNode>(0u, static_cast<std::uint8_t>(kOpMul));
    product->left = zone.make<VarNode>(0u, &y);
    product->right = zone.make<ImmNode>(0u, 2.0);
    assign->left = target;
    assign->right = product;
    auto* sum = zone.make<BinaryNode>(0u, static_cast<std::uint8_t>(kOpAdd));
    sum->left = zone.make<VarNode>(0u, &x);
    sum->right = zone.make<ImmNode>(0u, 1.0);
    ASSERT_TRUE(program->statements.append(zone, assign));
    ASSERT_TRUE(program->statements.append(zone, sum));

    Diagnostics diagnostics("", kOptionNone, nullptr);
    CompiledExpression::Function function = nullptr;
    ASSERT_EQ(generateFunction(program, 2, diagnostics, &function), kErrorOk);
    Row row{0, 100, 20, 0, 0};
    double result = 0;
    function(&result, &row);
    // y * 2 = 40 is assigned to x, so x + 1 gives 41. x is then written back into the row while y
    // stays 20.
    EXPECT_EQ(result, 41.0);
    EXPECT_EQ(row.x, 40.0);
    EXPECT_EQ(row.y, 20.0);
    // Frees the generated code, which is needed because this function was produced outside any
    // CompiledExpression.
    releaseFunction(function);
}

}  // namespace
}  // namespace exprjit::test
