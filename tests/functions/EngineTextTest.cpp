// Texts in muparserx: the engine's own operators and built-ins follow QString's rules for the null
// and the empty text and QString's order, and a lone UTF-16 surrogate survives from one function
// to the next.
#include <gtest/gtest.h>

#include <QString>
#include <limits>

#include "EngineHarness.h"
#include "functions/EngineText.h"

namespace functionstest {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// s is the null text and t the empty text in every case.
TEST(EngineText, OperatorsOnTheNullAndTheEmptyText) {
    const MixedCase cases[] = {
        {"_nullS // _nullS", 's', 0, nullptr},
        {"s // _nullS", 's', 0, nullptr},
        {"\"\" // _nullS", 's', 0, ""},
        {"_nullS // \"\"", 's', 0, ""},
        {"t // s", 's', 0, ""},
        {"_nullS // \"a\" // _nullS", 's', 0, "a"},
        {"isNull(s // _nullS)", 'i', 1, nullptr},
        {"isNull(t // _nullS)", 'i', 0, nullptr},
        {"strlen(_nullS)", 'n', 0, nullptr},
        {"strlen(s)", 'n', 0, nullptr},
        {"strlen(t)", 'n', 0, nullptr},
        {"s == \"\"", 'b', 1, nullptr},
        {"s == t", 'b', 1, nullptr},
        {"s != \"\"", 'b', 0, nullptr},
        {"s < \"a\"", 'b', 1, nullptr},
        {"s <= t", 'b', 1, nullptr},
        {"\"a\" > s", 'b', 1, nullptr},
        {"s >= \"a\"", 'b', 0, nullptr},
        {"toupper(s)", 's', 0, nullptr},
        {"tolower(t)", 's', 0, ""},
    };
    EngineHarness engines;
    engines.s = enginetext::nullText();
    engines.t = "";
    for (const MixedCase& mixedCase : cases) expectMixed(engines, mixedCase);
}

TEST(EngineText, OperatorsOnCharacters) {
    const MixedCase cases[] = {
        {"\"K\xC3\xB6\" // \"ln\"", 's', 0, "K\xC3\xB6ln"},
        {"strlen(\"K\xC3\xB6ln\")", 'n', 4, nullptr},
        {"strlen(\"a\xF0\x9F\x98\x80\")", 'n', 3, nullptr},  // U+1F600 is two code units
        {"\"abc\" == \"abc\"", 'b', 1, nullptr},
        {"\"abc\" != \"abd\"", 'b', 1, nullptr},
        {"\"ab\" < \"abc\"", 'b', 1, nullptr},
        {"\"b\" > \"abc\"", 'b', 1, nullptr},
        // UTF-16 order: U+1F600 (a surrogate pair, D83D DE00) sorts before U+FF61, although its
        // UTF-8 bytes sort after.
        {"\"\xF0\x9F\x98\x80\" < \"\xEF\xBD\xA1\"", 'b', 1, nullptr},
        {"\"\xEF\xBD\xA1\" >= \"\xF0\x9F\x98\x80\"", 'b', 1, nullptr},
        // Numbers and mixed operands still compare as the engine compares them.
        {"2 < 10", 'b', 1, nullptr},
        {"1 == 1.0", 'b', 1, nullptr},
        {"\"1\" == 1", 'b', 0, nullptr},
        {"str2dbl(\"12.5\")", 'f', 12.5, nullptr},
        {"str2dbl(\" -7e1x\")", 'n', -70, nullptr},
        {"str2dbl(\"abc\")", 'f', kNaN, nullptr},
        {"str2dbl(\"\")", 'f', kNaN, nullptr},
        {"str2dbl(_nullS)", 'f', kNaN, nullptr},
    };
    for (const MixedCase& mixedCase : cases) expectMixed(mixedCase);
}

TEST(EngineText, OperatorsKeepTheEnginesTypeErrors) {
    EngineHarness engines;
    for (const char* expression : {"\"a\" // 1", "strlen(2)", "str2dbl(1)"}) {
        SCOPED_TRACE(expression);
        const Outcome outcome = engines.mixed(expression);
        ASSERT_FALSE(outcome.ok);
        EXPECT_NE(outcome.error.find("There is no implicit conversion to type 's'"),
                  std::string::npos)
            << outcome.error;
    }
}

// "a😀" cut after its high surrogate, and the halves joined again.
TEST(EngineText, ALoneSurrogateSurvivesBetweenFunctions) {
    const MixedCase cases[] = {
        {"codepoint(left(\"a\xF0\x9F\x98\x80\", 2))", 'i', 0xD83D, nullptr},
        {"codepoint(right(\"a\xF0\x9F\x98\x80\", 1))", 'i', 0xDE00, nullptr},
        {"strlen(left(\"a\xF0\x9F\x98\x80\", 2))", 'n', 2, nullptr},
        {"left(\"a\xF0\x9F\x98\x80\", 2) // right(\"a\xF0\x9F\x98\x80\", 1)", 's', 0,
         "a\xF0\x9F\x98\x80"},
        {"left(\"a\xF0\x9F\x98\x80\", 2) // right(\"a\xF0\x9F\x98\x80\", 1) == "
         "\"a\xF0\x9F\x98\x80\"",
         'b', 1, nullptr},
        {"left(\"a\xF0\x9F\x98\x80\", 2) < \"a\xF0\x9F\x98\x80\"", 'b', 1, nullptr},
    };
    for (const MixedCase& mixedCase : cases) expectMixed(mixedCase);
}

TEST(EngineText, GeneralisedUtf8KeepsEveryCodeUnit) {
    const QString high = QString(QChar(0xD83D));
    const QString low = QString(QChar(0xDE00));
    const QString lone = QLatin1String("a") + high + QLatin1String("b") + low;
    const std::string engine = enginetext::fromQString(lone);
    EXPECT_EQ(engine,
              "a\xED\xA0\xBD"
              "b\xED\xB8\x80");
    EXPECT_EQ(enginetext::toQString(engine), lone);
    EXPECT_EQ(enginetext::utf16Length(engine), 4u);

    // A valid text is plain UTF-8 both ways, whichever helper brings it in.
    const QString valid = QStringLiteral("\u00e9\U0001F600");
    EXPECT_EQ(enginetext::fromQString(valid), valid.toStdString());
    std::string column;
    enginetext::assignUtf16(column, reinterpret_cast<const char16_t*>(lone.utf16()),
                            static_cast<std::size_t>(lone.size()), false);
    EXPECT_EQ(column, engine);
}

}  // namespace
}  // namespace functionstest
