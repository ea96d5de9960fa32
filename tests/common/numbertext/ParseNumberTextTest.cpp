/*
 * Checks parseNumberText, which reads a UTF-16 span of a given unit count and returns a double
 * along with an ok flag. A table of exact cases is compared bit for bit. It covers blank text,
 * signs (U+00AD reads as a minus), reads that stop at the first unusable unit, the nan, inf and
 * null words, and exponents clamped at both ends. Further tests check the unit count, the
 * seventeen-digit cap on fractions, scaling past the power table in two steps, and the power table
 * itself against strtod. A last test compares 20000 random ordinary numbers against strtod. The
 * tests share only the helper functions below, and each test sets up its own flag.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "common/numbertext/NumberText.h"
#include "common/numbertext/PowersOfTen.h"
#include "host/NumberFormat.h"

namespace {

// The result the reader gives for text that holds nothing but whitespace. Every case below that
// expects it also expects ok false.
constexpr double kBlank = 4294967294.0;
// The result for text that does not begin with a number. It is kept apart from kBlank so that bit
// comparisons can tell the two failures apart.
constexpr double kUnreadable = 4294967295.0;
constexpr double kInf = HUGE_VAL;

// Copies each byte into one UTF-16 unit, so only ASCII keeps its meaning. The same text can then
// go both to strtod and to the reader.
std::u16string widen(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

double parse(const std::u16string& text, bool& ok) {
    // Every caller here starts from false, so ok arrives as true. A case that expects false
    // therefore shows whether the reader really clears the flag.
    ok = !ok;  // the reader must set ok whatever its previous value
    return parseNumberText(text.data(), static_cast<int>(text.size()), ok);
}

// One row of the table: the text, the double expected bit for bit, and the expected flag.
struct ExactCase {
    std::u16string text;
    double expected;
    bool ok;
};

// Results compared bit for bit, so signs of zero and the two non-numbers count.
TEST(ParseNumberText, ReadsTextsExactly) {
    // Values out of range clamp: "1e400" gives the largest finite double and "1e-400" the smallest
    // normal one, each with its sign. A zero mantissa stays zero under any exponent. Reading stops
    // at the first unusable unit, so "12abc" gives 12 and "1e+" gives 1. The words must end the
    // number, though, so "nullx" and "info" are unreadable. A lone "." gives 0 but ok false.
    // "1e0005" gives 1e5 while "1e1234" gives 1e123, so at most three significant exponent digits
    // are read.
    const ExactCase cases[] = {
        {u"", kBlank, false},
        {u" \t\r\n", kBlank, false},
        {u"-", kUnreadable, false},
        {u"+", kUnreadable, false},
        {u"\u00AD", kUnreadable, false},
        {u"- 5", kUnreadable, false},
        {u"abc", kUnreadable, false},
        {u" 12.5 ", 12.5, true},
        {u"\t-12.5\n", -12.5, true},
        {u"+7", 7.0, true},
        {u"\u00AD7", -7.0, true},
        {u"-0", -0.0, true},
        {u"1,5", kUnreadable, false},
        {u"12 ,5", 12.0, true},
        {u"12abc", 12.0, true},
        {u"1.5x", 1.5, true},
        {u".5,3", 0.5, true},
        {u"5.", 5.0, true},
        {u"0.", 0.0, true},
        {u".0", 0.0, true},
        {u".5", 0.5, true},
        {u"-.5", -0.5, true},
        {u"\u00AD.5", -0.5, true},
        {u".", 0.0, false},
        {u".x", kUnreadable, false},
        {u".e5", kUnreadable, false},
        {u"000.25", 0.25, true},
        {u"0.000125", 0.000125, true},
        {u"nan", nanNumber(), true},
        {u"NaN", nanNumber(), true},
        {u"-nAN", nanNumber(), true},
        {u"inf", kInf, true},
        {u"INF", kInf, true},
        {u"+iNf", kInf, true},
        {u"-inf", -kInf, true},
        {u"\u00ADinf", -kInf, true},
        {u"inf5", kInf, true},
        {u"null", missingNumber(), true},
        {u"NuLL", missingNumber(), true},
        {u"-null ", missingNumber(), true},
        {u"nullx", kUnreadable, false},
        {u"nanx", kUnreadable, false},
        {u"info", kUnreadable, false},
        {u"infinity", kUnreadable, false},
        {u"in", kUnreadable, false},
        {u"nul", kUnreadable, false},
        {u"1e400", 1.7976931348623157e308, true},
        {u"-1e400", -1.7976931348623157e308, true},
        {u"1e-400", 2.2250738585072014e-308, true},
        {u"-1e-400", -2.2250738585072014e-308, true},
        {u"0e400", 0.0, true},
        {u"-0e400", -0.0, true},
        {u"0.0e-400", 0.0, true},
        {u"1e", 1.0, true},
        {u"1e+", 1.0, true},
        {u"1.5e-", 1.5, true},
        {u"1ex", 1.0, true},
        {u"1e5", 1e5, true},
        {u"1E+05", 1e5, true},
        {u"1e-5", 1e-5, true},
        {u"2.5e3", 2500.0, true},
        {u"-2.5E-3", -0.0025, true},
        {u"1e0005", 1e5, true},
        {u"1e1234", 1e123, true},
        {u"1e308", 1e308, true},
    };
    // The text shown in failure messages is narrowed unit by unit, so U+00AD prints as a single
    // byte.
    for (const ExactCase& c : cases) {
        bool ok = false;
        const double result = parse(c.text, ok);
        const std::string shown(c.text.begin(), c.text.end());
        // Comparing doubleBits instead of values keeps -0.0 apart from 0.0. It also lets the nan
        // rows match themselves, which == never would.
        EXPECT_EQ(doubleBits(result), doubleBits(c.expected))
            << '"' << shown << "\" gave " << result;
        EXPECT_EQ(ok, c.ok) << '"' << shown << '"';
    }
}

TEST(ParseNumberText, IgnoresCountBeyondTheGivenUnits) {
    const std::u16string text = u"12345";
    bool ok = false;
    // Only the first two units are read, so the result is 12 even though the buffer holds more
    // digits. A count of zero is treated like blank text.
    EXPECT_EQ(parseNumberText(text.data(), 2, ok), 12.0);
    EXPECT_TRUE(ok);
    EXPECT_EQ(parseNumberText(text.data(), 0, ok), kBlank);
    EXPECT_FALSE(ok);
}

TEST(ParseNumberText, ReadsAtMostSeventeenFractionDigits) {
    bool ok = false;
    const double seventeen = parse(u"0.12345678901234567", ok);
    // Fraction digits after the seventeenth are dropped, so this 21-digit fraction gives the same
    // bits as its seventeen-digit prefix.
    EXPECT_EQ(doubleBits(parse(u"0.123456789012345678999", ok)), doubleBits(seventeen));
    // Zeros after the point of a number below one do not count among the seventeen.
    EXPECT_DOUBLE_EQ(parse(u"0.000001234567890123456789", ok), 1.2345678901234567e-6);
    EXPECT_TRUE(ok);
    // The exponent after a long fraction still applies.
    EXPECT_DOUBLE_EQ(parse(u"1.23456789012345678e+05", ok), 123456.789012345678);
    EXPECT_DOUBLE_EQ(parse(u"-9.87654321098765432e-3", ok), -0.00987654321098765432);
}

// Powers above 10^22 are rounded and below 1e-308 a second division adds one more rounding, so
// the result may be a step away from the correctly rounded value.
TEST(ParseNumberText, ScalesBeyondThePowerTableInTwoSteps) {
    const double subnormalStep = 4.9406564584124654e-324;
    const std::string zeros300(300, '0');
    const std::string texts[] = {
        "1e-310",
        "12.5e-320",
        "0." + zeros300 + "1",
        "0." + zeros300 + "00000000000000000005",
        "0." + zeros300 + "000000000000001e2",
    };
    for (const std::string& text : texts) {
        bool ok = false;
        // strtod gives the correctly rounded value. The allowed gap is one subnormal step or a
        // relative 4e-16, whichever is larger, which is about two steps for a normal result.
        const double expected = std::strtod(text.c_str(), nullptr);
        EXPECT_NEAR(parse(widen(text), ok), expected, std::max(subnormalStep, 4e-16 * expected))
            << text.size() << " characters";
        EXPECT_TRUE(ok);
    }
    bool ok = false;
    // The exponent clamps below the smallest normal, so 1e-325 gives that smallest normal double
    // rather than a subnormal or zero.
    EXPECT_EQ(parse(u"1e-325", ok), 2.2250738585072014e-308);
    // Zeros right after the point do not count toward the digit cap. Even so, 700 of them take the
    // value below every subnormal, so the result is +0 with ok still true.
    const double far = parse(widen("0." + std::string(700, '0') + "7"), ok);
    EXPECT_EQ(doubleBits(far), doubleBits(0.0));
    EXPECT_TRUE(ok);
}

TEST(ParseNumberText, LongIntegersAccumulateWithoutLimit) {
    bool ok = false;
    // Integer digits have no seventeen-digit cap. The thirty digits all go into the value, which
    // then rounds once.
    EXPECT_DOUBLE_EQ(parse(u"123456789012345678901234567890", ok), 1.2345678901234568e29);
    // A 401-digit integer overflows to infinity, unlike a large exponent, which clamps to the
    // largest finite double.
    EXPECT_EQ(parse(u"1" + std::u16string(400, u'0'), ok), kInf);
    EXPECT_TRUE(ok);
}

TEST(PowersOfTen, EveryEntryIsTheNearestDouble) {
    for (int k = 0; k <= numbertext::kLargestPowerOfTen; ++k) {
        const std::string literal = "1e" + std::to_string(k);
        // Each entry from 0 to kLargestPowerOfTen must equal strtod's nearest double, because the
        // ordinary-number test depends on the scaling power being exact.
        EXPECT_EQ(numbertext::kPowersOfTen[k], std::strtod(literal.c_str(), nullptr)) << k;
    }
}

// Up to 15 significant digits and a power of ten no larger than 10^22 in either direction, so
// both the accumulated digits and the scaling power are exact and one rounding remains, as in
// strtod.
std::string randomOrdinaryNumber(std::mt19937_64& rng) {
    // Both bounds are inclusive.
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::string text;
    if (pick(0, 3) == 0) text += pick(0, 1) ? ' ' : '\t';
    if (const int sign = pick(0, 2); sign != 0) text += sign == 1 ? '-' : '+';

    // Between 1 and 15 digits with a nonzero first digit, so the whole digit string fits a double
    // exactly.
    const int significant = pick(1, 15);
    std::string digits;
    for (int i = 0; i < significant; ++i) digits += char('0' + pick(i == 0 ? 1 : 0, 9));
    const int integerDigits = pick(0, significant);
    // Leading zeros appear only when there is no integer part. They are capped at 22 -
    // significant, which keeps fractionDigits at 22 or below.
    const int leadingZeros = integerDigits == 0 ? pick(0, 22 - significant) : 0;
    const int fractionDigits = leadingZeros + significant - integerDigits;

    // With no integer digits the text begins with either "0" or nothing, which gives forms like
    // "0.5" and ".5".
    text += integerDigits == 0 ? (pick(0, 1) ? "0" : "") : digits.substr(0, integerDigits);
    // A point is written whenever fraction digits follow, and sometimes after a bare integer as
    // well, which produces forms like "5.".
    if (fractionDigits > 0 || pick(0, 4) == 0) text += '.';
    text += std::string(leadingZeros, '0') + digits.substr(integerDigits);

    if (pick(0, 2) == 0) {
        const int scale = pick(-22, 22);
        // Adding fractionDigits makes the net power applied to the digit integer equal to scale.
        // For example, "1.25" with scale -3 is written "1.25e-1", which is 125 × 10^-3.
        const int exponent = scale + fractionDigits;
        text += pick(0, 1) ? 'e' : 'E';
        if (exponent < 0)
            text += '-';
        else if (pick(0, 1))
            text += '+';
        text += std::to_string(std::abs(exponent));
    }
    if (pick(0, 3) == 0) text += ' ';
    return text;
}

TEST(ParseNumberText, MatchesStrtodOnOrdinaryNumbers) {
    // A fixed seed makes every run draw the same 20000 texts, so a failure can be reproduced.
    std::mt19937_64 rng(20240611);
    for (int i = 0; i < 20000; ++i) {
        const std::string text = randomOrdinaryNumber(rng);
        bool ok = false;
        const double result = parse(widen(text), ok);
        // ASSERT stops at the first mismatch and reports one bad text, not thousands.
        ASSERT_TRUE(ok) << text;
        ASSERT_EQ(doubleBits(result), doubleBits(std::strtod(text.c_str(), nullptr)))
            << '"' << text << '"';
    }
}

}  // namespace
