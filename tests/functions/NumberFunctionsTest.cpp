// Rounding, calendar and distance functions in every engine that has them; atan2, hdist2 and the
// number/text conversions in muparserx.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "EngineHarness.h"
#include "host/NumberFormat.h"

namespace functionstest {
namespace {

// missingNumber() is the engines' null number: a null argument anywhere in a call below gives it
// back, as in floor2(7, null) or hdist(null, 0, 1, 0).
const double kNull = missingNumber();
const double kNaN = nanNumber();
// As a digit count, -kInf rounds 1234 to 0; as the value itself, round2 returns it unchanged.
const double kInf = std::numeric_limits<double>::infinity();
// 180 times the one-degree distance checked in HdistOfOneDegreeOfTheEquator, that is 6371 × 180 ×
// 0.017453292519944444. hdist gives it for the two poles and for longitudes 0 and 180 on the
// equator.
const double kHalfEarth = 20015.08679602189;

TEST(NumberFunctions, EveryEngineGivesTheSameNumbers) {
    // The last field is 'f' on exactly the rows expecting kNull or kNaN, and 'n' on the rest. A
    // digit count of -400 gives 0, while 1e300 at 10 digits and 9007199254740993.0 come back as
    // the same double. In nDaysInMonth a month of 2.9 counts as February, and 13 or 0.5 give 0. A
    // NaN month, or a null or infinite year, gives kNull.
    const NumberCase cases[] = {
        {"ceil(a)", 1.2, 0, 0, 2, 'n'},
        {"ceil(a)", -1.2, 0, 0, -1, 'n'},
        {"ceil(a)", kNull, 0, 0, kNull, 'f'},
        {"floor(a)", 1.8, 0, 0, 1, 'n'},
        {"floor(a)", kNull, 0, 0, kNull, 'f'},
        {"floor2(a, b)", 7, 2, 0, 6, 'n'},
        {"floor2(a, b)", -7, 2, 0, -8, 'n'},
        {"floor2(a, b)", 7.5, 0.5, 0, 7.5, 'n'},
        {"floor2(a, b)", kNull, 2, 0, kNull, 'f'},
        {"floor2(a, b)", 7, kNull, 0, kNull, 'f'},
        {"round(a)", 2.5, 0, 0, 3, 'n'},
        {"round(a)", -2.5, 0, 0, -2, 'n'},
        {"round(a)", 0.4, 0, 0, 0, 'n'},
        // Where floor(a + 0.5) goes wrong: the sum rounds up to 1, or to the even neighbour.
        {"round(a)", 0.49999999999999994, 0, 0, 0, 'n'},
        {"round(a)", 4503599627370497.0, 0, 0, 4503599627370497.0, 'n'},
        {"round(a)", -4503599627370497.0, 0, 0, -4503599627370497.0, 'n'},
        {"round(a)", kNull, 0, 0, kNull, 'f'},
        {"round2(a, b)", 2.5, 0, 0, 3, 'n'},
        {"round2(a, b)", -2.5, 0, 0, -3, 'n'},
        {"round2(a, b)", 1234, -2, 0, 1200, 'n'},
        {"round2(a, b)", 1250, -2, 0, 1300, 'n'},
        {"round2(a, b)", 3.14159, 2, 0, 3.14, 'n'},
        {"round2(a, b)", -3.14159, 2, 0, -3.14, 'n'},
        {"round2(a, b)", 1234.5678, 2.9, 0, 1234.57, 'n'},  // digits truncated to 2
        {"round2(a, b)", 1234.5678, -0.5, 0, 1235, 'n'},    // digits truncated to 0
        {"round2(a, b)", 1.2345678901234567, 17, 0, 1.2345678901234567, 'n'},
        {"round2(a, b)", 1.2345678901234567, 16.5, 0, 1.2345678901234567, 'n'},
        {"round2(a, b)", 1234, -400, 0, 0, 'n'},
        {"round2(a, b)", 1234, -kInf, 0, 0, 'n'},
        {"round2(a, b)", 1e300, 10, 0, 1e300, 'n'},  // the scaling overflows: nothing to round
        {"round2(a, b)", 9007199254740993.0, 0, 0, 9007199254740993.0, 'n'},
        {"round2(a, b)", kInf, 2, 0, kInf, 'n'},
        {"round2(a, b)", kNull, 2, 0, kNull, 'f'},
        {"round2(a, b)", 2, kNull, 0, kNull, 'f'},
        {"round2(a, b)", 2, kNaN, 0, kNaN, 'f'},
        {"roundUp(a, b)", 1.21, 1, 0, 1.3, 'n'},
        {"roundUp(a, b)", -1.21, 1, 0, -1.3, 'n'},
        {"roundUp(a, b)", 1201, -2, 0, 1300, 'n'},
        {"roundUp(a, b)", -1201, -2, 0, -1300, 'n'},
        {"roundUp(a, b)", 1.2, 0, 0, 2, 'n'},
        {"roundUP(a, b)", 1.21, 1, 0, 1.3, 'n'},
        {"roundup(a, b)", -1.21, 1, 0, -1.3, 'n'},
        {"roundDown(a, b)", 1.29, 1, 0, 1.2, 'n'},
        {"roundDown(a, b)", -1.29, 1, 0, -1.2, 'n'},
        {"roundDown(a, b)", 1299, -2, 0, 1200, 'n'},
        {"roundDown(a, b)", -1299, -2, 0, -1200, 'n'},
        {"roundDOWN(a, b)", 1.29, 1, 0, 1.2, 'n'},
        {"rounddown(a, b)", -1.29, 1, 0, -1.2, 'n'},
        {"roundDown(a, b)", kNull, 1, 0, kNull, 'f'},
        {"sqr(a)", 3, 0, 0, 9, 'n'},
        {"sqr(a)", -2, 0, 0, 4, 'n'},
        {"sqr(a)", kNull, 0, 0, kNull, 'f'},
        {"nDaysInMonth(a, b)", 2, 1900, 0, 29, 'n'},
        {"nDaysInMonth(a, b)", 2, 2000, 0, 29, 'n'},
        {"nDaysInMonth(a, b)", 2, 2001, 0, 28, 'n'},
        {"nDaysInMonth(a, b)", 4, 2023, 0, 30, 'n'},
        {"nDaysInMonth(a, b)", 2.9, 2023, 0, 28, 'n'},
        {"nDaysInMonth(a, b)", 12.5, 2023, 0, 0, 'n'},
        {"nDaysInMonth(a, b)", 1, -3.5, 0, 31, 'n'},
        {"nDaysInMonth(a, b)", 13, 2000, 0, 0, 'n'},
        {"nDaysInMonth(a, b)", 0.5, 2000, 0, 0, 'n'},
        {"nDaysInMonth(a, b)", kNaN, 2000, 0, kNull, 'f'},
        {"nDaysInMonth(a, b)", 2, kNull, 0, kNull, 'f'},
        {"nDaysInMonth(a, b)", 2, kInf, 0, kNull, 'f'},
        {"hdist(a, b, a, b)", 48.85, 2.35, 0, 0, 'n'},
        {"hdist(a, b, c, b)", 90, 0, -90, kHalfEarth, 'n'},
        {"hdist(a, a, a, b)", 0, 180, 0, kHalfEarth, 'n'},
        {"hdist(a, b, c, b)", kNull, 0, 1, kNull, 'f'},
    };
    for (const NumberCase& numberCase : cases) expectInEveryEngine(numberCase);
}

TEST(NumberFunctions, HdistOfOneDegreeOfTheEquator) {
    EngineHarness engines;
    // One degree of arc on a sphere of radius 6371, with 0.017453292519944444 as the
    // degree-to-radian factor, is about 111.195. Both engines must agree with it to within 1e-9.
    const double expected = 6371 * 0.017453292519944444;
    EXPECT_NEAR(engines.mixed("hdist(0, 0, 0, 1)").number, expected, 1e-9);
    EXPECT_NEAR(engines.numeric("hdist(0, 0, 0, 1)").number, expected, 1e-9);
}

// hdist2 takes each point as one text, latitude then longitude, split by spaces or a semicolon
// with spaces around allowed. A non-text argument, a lone coordinate, an empty first coordinate,
// an unparsable value or an infinite one gives kNull. atof reads a leading number ("12abc" gives
// 12, " 3e2 " gives 300). It gives kNull for "null" and for the null text, NaN for "" or "abc",
// and returns a number argument unchanged.
TEST(NumberFunctions, MixedEngineOnlyFunctions) {
    // ftoa writes six significant digits, so 123456 stays whole but 1000000 becomes 1e+06 and
    // 1234567 becomes 1.23457e+06. itoa truncates toward zero (-2.7 gives -2) and still writes
    // 1e20 in full. -9223372036854775807 read as a double is already -2^63, hence its text. A text
    // argument passes through ftoa and itoa unchanged.
    const MixedCase cases[] = {
        {"atan2(1, 1)", 'n', std::atan2(1.0, 1.0), nullptr},
        {"atan2(_null, 1)", 'n', kNull, nullptr},
        {"atan2(1, _null)", 'n', kNull, nullptr},
        {"hdist2(\"48.85 2.35\", \" 48.85;2.35 \")", 'n', 0, nullptr},
        {"hdist2(\"90;0\", \"-90 0\")", 'n', kHalfEarth, nullptr},
        {"hdist2(\"90 ; 0\", \"-90 0\")", 'n', kHalfEarth, nullptr},
        {"hdist2(\"90 0\", 5)", 'n', kNull, nullptr},
        {"hdist2(\"abc\", \"1 2\")", 'n', kNull, nullptr},
        {"hdist2(\"inf 0\", \"0 0\")", 'n', kNull, nullptr},
        {"hdist2(\";5\", \"0 0\")", 'n', kNull, nullptr},
        {"hdist2(\"15\", \"0 0\")", 'n', kNull, nullptr},
        {"hdist2(_nullS, \"1 2\")", 'n', kNull, nullptr},
        {"ftoa(0.1)", 's', 0, "0.1"},
        {"ftoa(123456)", 's', 0, "123456"},
        {"ftoa(1000000)", 's', 0, "1e+06"},
        {"ftoa(1234567)", 's', 0, "1.23457e+06"},
        {"ftoa(_null)", 's', 0, nullptr},
        {"ftoa(_nan)", 's', 0, "nan"},
        {"ftoa(_infinity)", 's', 0, "inf"},
        {"ftoa(-_infinity)", 's', 0, "-inf"},
        {"ftoa(\"abc\")", 's', 0, "abc"},
        {"ftoa(_nullS)", 's', 0, nullptr},
        {"itoa(-2.7)", 's', 0, "-2"},
        {"itoa(2.7)", 's', 0, "2"},
        {"itoa(1e20)", 's', 0, "100000000000000000000"},
        {"itoa(-9223372036854775807)", 's', 0, "-9223372036854775808"},
        {"itoa(_null)", 's', 0, nullptr},
        {"itoa(_nan)", 's', 0, "nan"},
        {"itoa(\"x\")", 's', 0, "x"},
        {"atof(\"12.5\")", 'n', 12.5, nullptr},
        {"atof(\" 3e2 \")", 'n', 300, nullptr},
        {"atof(\"12abc\")", 'n', 12, nullptr},
        {"atof(\"null\")", 'n', kNull, nullptr},
        {"atof(_nullS)", 'n', kNull, nullptr},
        {"atof(\"abc\")", 'n', kNaN, nullptr},
        {"atof(\"\")", 'n', kNaN, nullptr},
        {"atof(4.5)", 'n', 4.5, nullptr},
    };
    for (const MixedCase& mixedCase : cases) expectMixed(mixedCase);
}

// Number functions do not return null for a text argument; they fail with ecEVAL and a message
// naming the types 's' and 'f'.
TEST(NumberFunctions, MixedEngineRefusesATextWhereANumberIsNeeded) {
    for (const char* expression : {"ceil(\"a\")", "round2(1, \"2\")", "hdist(1, 2, 3, \"4\")",
                                   "atan2(\"1\", 1)", "nDaysInMonth(s, 2000)"}) {
        SCOPED_TRACE(expression);
        EngineHarness engines;
        // A fresh harness per expression. s holds the text "2", so nDaysInMonth(s, 2000) meets the
        // same conflict through a variable that the others meet through literals.
        engines.s = "2";
        const Outcome outcome = engines.mixed(expression);
        ASSERT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.code, mup::ecEVAL);
        // Only this fragment is matched, so the function name and argument position may sit
        // anywhere in the message, which is printed on failure.
        EXPECT_NE(outcome.error.find("is of type 's' whereas type 'f' was expected"),
                  std::string::npos)
            << outcome.error;
    }
}

}  // namespace
}  // namespace functionstest
