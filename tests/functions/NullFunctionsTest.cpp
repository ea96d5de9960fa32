// The null, NaN and truth functions in every engine that has them, and their text forms in
// muparserx.
#include <gtest/gtest.h>

#include <limits>

#include "EngineHarness.h"
#include "functions/EngineText.h"
#include "host/NumberFormat.h"

namespace functionstest {
namespace {

// kNull and kNaN are different NaN patterns; sameNumber compares NaNs by bits, so each case tells
// them apart.
const double kNull = missingNumber();
const double kNaN = nanNumber();
const double kInf = std::numeric_limits<double>::infinity();
// A NaN with other bits than the one arithmetic produces: not "nan" for isNan.
const double kPositiveNaN = std::numeric_limits<double>::quiet_NaN();

TEST(NullFunctions, EveryEngineGivesTheSameNumbers) {
    // Columns: expression, a, b, c, expected, muparserx type. isFinite gives -1 for true; isTrue
    // counts any NaN but the null as true; nvl replaces only the null, nanvl every NaN including
    // kPositiveNaN, finitevl also infinities; nvl2 gives b when a is not null, else c.
    const NumberCase cases[] = {
        {"isNull(a)", kNull, 0, 0, 1, 'i'},
        {"isNull(a)", kNaN, 0, 0, 0, 'i'},
        {"isNull(a)", 0, 0, 0, 0, 'i'},
        {"isNull(a)", kInf, 0, 0, 0, 'i'},
        {"isNan(a)", kNaN, 0, 0, 1, 'i'},
        {"isNan(a)", kNull, 0, 0, 0, 'i'},
        {"isNan(a)", kPositiveNaN, 0, 0, 0, 'i'},
        {"isNan(a)", 1, 0, 0, 0, 'i'},
        {"isFinite(a)", 3, 0, 0, -1, 'i'},
        {"isFinite(a)", -0.0, 0, 0, -1, 'i'},
        {"isFinite(a)", 5e-324, 0, 0, -1, 'i'},
        {"isFinite(a)", kInf, 0, 0, 0, 'i'},
        {"isFinite(a)", -kInf, 0, 0, 0, 'i'},
        {"isFinite(a)", kNull, 0, 0, 0, 'i'},
        {"isFinite(a)", kNaN, 0, 0, 0, 'i'},
        {"isMissing(a)", kNull, 0, 0, 1, 'i'},
        {"isMissing(a)", kNaN, 0, 0, 0, 'i'},
        {"isMissing(a)", 0, 0, 0, 0, 'i'},
        {"isTrue(a)", 0, 0, 0, 0, 'b'},
        {"isTrue(a)", kNull, 0, 0, 0, 'b'},
        {"isTrue(a)", kNaN, 0, 0, 1, 'b'},
        {"isTrue(a)", -kInf, 0, 0, 1, 'b'},
        {"isTrue(a)", -2, 0, 0, 1, 'b'},
        {"not(a)", kNull, 0, 0, kNull, 'f'},
        {"not(a)", 0, 0, 0, 1, 'b'},
        {"not(a)", -2, 0, 0, 0, 'b'},
        {"not(a)", kNaN, 0, 0, 0, 'b'},
        {"nvl(a, b)", kNull, 5, 0, 5, 'n'},
        {"nvl(a, b)", kNaN, 5, 0, kNaN, 'f'},
        {"nvl(a, b)", 3, 5, 0, 3, 'n'},
        {"nvl(a, b)", kNull, kNull, 0, kNull, 'f'},
        {"nvl2(a, b, c)", kNull, 1, 2, 2, 'n'},
        {"nvl2(a, b, c)", 7, 1, 2, 1, 'n'},
        {"nvl2(a, b, c)", kNaN, 1, 2, 1, 'n'},
        {"nanvl(a, b)", kNull, 5, 0, 5, 'n'},
        {"nanvl(a, b)", kNaN, 5, 0, 5, 'n'},
        {"nanvl(a, b)", kPositiveNaN, 5, 0, 5, 'n'},
        {"nanvl(a, b)", kInf, 5, 0, kInf, 'n'},
        {"nanvl(a, b)", 3, 5, 0, 3, 'n'},
        {"nanvl2(a, b, c)", kNaN, 1, 2, 2, 'n'},
        {"nanvl2(a, b, c)", kNull, 1, 2, 2, 'n'},
        {"nanvl2(a, b, c)", 0, 1, 2, 1, 'n'},
        {"finitevl(a, b)", 3, 5, 0, 3, 'n'},
        {"finitevl(a, b)", kInf, 5, 0, 5, 'n'},
        {"finitevl(a, b)", kNull, 5, 0, 5, 'n'},
        {"finitevl(a, b)", kNaN, 5, 0, 5, 'n'},
        {"finitevl2(a, b, c)", 3, 1, 2, 1, 'n'},
        {"finitevl2(a, b, c)", -kInf, 1, 2, 2, 'n'},
        {"finitevl2(a, b, c)", kNull, 1, 2, 2, 'n'},
    };
    // The one-argument overload builds a fresh harness for every case.
    for (const NumberCase& numberCase : cases) expectInEveryEngine(numberCase);
}

TEST(NullFunctions, TheConstantsKeepTheirBitsThroughEveryEngine) {
    // The named constants must come out of each engine with the same bits as kNull, kNaN and
    // infinity.
    const NumberCase cases[] = {
        {"nvl(_null, _null)", 0, 0, 0, kNull, 'f'}, {"nvl(_nan, 5)", 0, 0, 0, kNaN, 'f'},
        {"isNull(_null)", 0, 0, 0, 1, 'i'},         {"isNull(_nan)", 0, 0, 0, 0, 'i'},
        {"isNan(_null)", 0, 0, 0, 0, 'i'},          {"isFinite(_infinity)", 0, 0, 0, 0, 'i'},
        {"nanvl(_null, 5)", 0, 0, 0, 5, 'n'},
    };
    for (const NumberCase& numberCase : cases) expectInEveryEngine(numberCase);
}

// muparserx alone takes texts: the tests look at the text, the replacements hand back the chosen
// argument with its own type.
struct TextCase {
    const char* expression;
    // The value given to the variable s for the case.
    const char* s;  // null: the null text
    char type;
    double number;     // for types 'i', 'b', 'f'
    const char* text;  // for type 's' (null: the null text)
};

// The null pointer gives the null text; any other string goes from UTF-8 through QString into the
// engine form.
std::string engineForm(const char* text) {
    return text ? enginetext::fromQString(QString::fromUtf8(text)) : enginetext::nullText();
}

TEST(NullFunctions, MixedEngineTextArguments) {
    // isNull is true only for the null text, isMissing for the null and the empty text. A
    // replacement keeps the chosen argument's type: nvl(s, 5) with s null gives 'i' 5, with s "x"
    // on nvl(s, "other") the text "x".
    const TextCase cases[] = {
        {"isNull(s)", nullptr, 'i', 1, nullptr},
        {"isNull(s)", "", 'i', 0, nullptr},
        {"isNull(s)", "x", 'i', 0, nullptr},
        {"isNull(_nullS)", "", 'i', 1, nullptr},
        {"isMissing(s)", nullptr, 'b', 1, nullptr},
        {"isMissing(s)", "", 'b', 1, nullptr},
        {"isMissing(s)", "x", 'b', 0, nullptr},
        {"isNan(s)", "x", 'i', 1, nullptr},
        {"isFinite(s)", "1", 'i', 0, nullptr},
        {"isTrue(s)", "t", 'i', 1, nullptr},
        {"isTrue(s)", "Y ", 'i', 1, nullptr},
        {"isTrue(s)", "y\tlater", 'i', 1, nullptr},
        {"isTrue(s)", "1", 'i', 1, nullptr},
        {"isTrue(s)", "O", 'i', 1, nullptr},
        {"isTrue(s)", "p", 'i', 1, nullptr},
        {"isTrue(s)", "true", 'i', 0, nullptr},
        {"isTrue(s)", "yes", 'i', 0, nullptr},
        {"isTrue(s)", "0", 'i', 0, nullptr},
        {"isTrue(s)", "", 'i', 0, nullptr},
        {"isTrue(s)", nullptr, 'i', 0, nullptr},
        {"nvl(s, \"other\")", nullptr, 's', 0, "other"},
        {"nvl(s, \"other\")", "", 's', 0, ""},
        {"nvl(s, \"other\")", "x", 's', 0, "x"},
        {"nvl(s, 5)", nullptr, 'i', 5, nullptr},
        {"nvl(_null, \"other\")", "", 's', 0, "other"},
        {"nvl(s, _nullS)", nullptr, 's', 0, nullptr},
        {"nvl(1 < 2, 5)", "", 'b', 1, nullptr},
        {"nvl2(s, \"set\", 2)", nullptr, 'i', 2, nullptr},
        {"nvl2(s, \"set\", 2)", "x", 's', 0, "set"},
        {"nanvl(_nan, \"x\")", "", 's', 0, "x"},
        {"nanvl2(1.5, s, 0)", "kept", 's', 0, "kept"},
        {"finitevl(s, 7)", "abc", 'i', 7, nullptr},
        {"finitevl(1.5, s)", "abc", 'f', 1.5, nullptr},
        {"finitevl2(_infinity, \"f\", \"n\")", "", 's', 0, "n"},
    };
    for (const TextCase& textCase : cases) {
        SCOPED_TRACE(std::string(textCase.expression) +
                     " with s = " + (textCase.s ? textCase.s : "null"));
        // A fresh harness per case, so each case's s starts on a newly built parser.
        EngineHarness engines;
        engines.s = engineForm(textCase.s);
        const Outcome outcome = engines.mixed(textCase.expression);
        ASSERT_TRUE(outcome.ok) << outcome.error;
        // The type must match exactly; the table never uses 'n'.
        EXPECT_EQ(outcome.type, textCase.type);
        if (textCase.type == 's')
            EXPECT_EQ(outcome.text, engineForm(textCase.text));
        else
            EXPECT_EQ(outcome.number, textCase.number);
    }
}

TEST(NullFunctions, MixedEngineRefusesATextWhereANumberIsNeeded) {
    // With s a text, each of these functions refuses it where a number is read.
    for (const char* expression : {"not(s)", "nanvl(s, 1)", "nanvl2(s, 1, 2)"}) {
        SCOPED_TRACE(expression);
        EngineHarness engines;
        engines.s = "abc";
        const Outcome outcome = engines.mixed(expression);
        ASSERT_FALSE(outcome.ok);
        EXPECT_NE(outcome.error.find("is of type 's' whereas type 'f' was expected"),
                  std::string::npos)
            << outcome.error;
    }
}

}  // namespace
}  // namespace functionstest
