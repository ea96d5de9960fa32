// The constants of the three engines, the global parameters, _now/_nowS, and the null text at
// the muparserx boundary.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <limits>

#include "EngineHarness.h"
#include "functions/EngineText.h"
#include "functions/Environment.h"
#include "host/MainUI.h"
#include "host/NumberFormat.h"

namespace functionstest {
namespace {

TEST(Constants, NumbersKeepTheirBitsInEveryEngine) {
    const struct {
        const char* name;
        double value;
    } constants[] = {
        {"_null", missingNumber()},
        {"_nan", nanNumber()},
        {"_infinity", std::numeric_limits<double>::infinity()},
    };
    for (const auto& constant : constants) {
        SCOPED_TRACE(constant.name);
        EngineHarness engines;
        // bitsOf is used instead of ==, so nan can match itself and the exact bit pattern of the
        // null value must survive each engine.
        EXPECT_EQ(bitsOf(engines.mixed(constant.name).number), bitsOf(constant.value));
        EXPECT_EQ(bitsOf(engines.numeric(constant.name).number), bitsOf(constant.value));
        EXPECT_EQ(bitsOf(engines.compiled(constant.name).number), bitsOf(constant.value));
    }
}

// Evaluates the expression in muparserx and expects a text result of type 's'. A failure is
// recorded but the converted text is still returned, so one test can go on to check several
// constants.
QString mixedText(EngineHarness& engines, const char* expression) {
    const Outcome outcome = engines.mixed(expression);
    EXPECT_TRUE(outcome.ok) << expression << ": " << outcome.error;
    EXPECT_EQ(outcome.type, 's') << expression;
    return enginetext::toQString(outcome.text);
}

TEST(Constants, HostTextsInTheMixedEngine) {
    EngineHarness engines;
    engines.parameters.setGraphFile(QStringLiteral("/data/graphs/sales.xml"));
    engines.parameters.setWorkingDir(QStringLiteral("/var/tmp/quindara"));
    EXPECT_TRUE(mixedText(engines, "_nullS").isNull());
    // _currentDir is the graph file's directory with a trailing slash. _tempDir is the working
    // directory as given, with no slash added.
    EXPECT_EQ(mixedText(engines, "_currentDir"), QStringLiteral("/data/graphs/"));
    EXPECT_EQ(mixedText(engines, "_tempDir"), QStringLiteral("/var/tmp/quindara"));
    EXPECT_EQ(mixedText(engines, "_currentFile"), QStringLiteral("/data/graphs/sales.xml"));
    EXPECT_EQ(mixedText(engines, "_quindaraID"), MainUI::quindaraID());
    // _uniqueID must be decimal digits with an optional leading minus.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^-?[0-9]+$"))
                    .match(mixedText(engines, "_uniqueID"))
                    .hasMatch());
    // quindaraDir must hold some text; its value is not checked.
    EXPECT_FALSE(mixedText(engines, "quindaraDir").isNull());
    // These are texts of muparserx only.
    EXPECT_FALSE(engines.numeric("_nullS").ok);
}

TEST(Constants, CurrentDirOfARelativeGraphFileIsAbsolute) {
    EngineHarness engines;
    engines.parameters.setGraphFile(QStringLiteral("graph.xml"));
    // A relative graph file resolves against the process's current directory, which also gets a
    // trailing slash.
    EXPECT_EQ(mixedText(engines, "_currentDir"), QDir::currentPath() + QLatin1Char('/'));
}

TEST(Constants, GlobalParameters) {
    EngineHarness engines;
    // Passing true makes the parameter a text. Passed false, a value that reads as a number
    // ("100") becomes a number in all three engines. One that does not ("x1") becomes a text and,
    // like "code", exists only in muparserx.
    engines.parameters.setParameter(QStringLiteral("limit"), QStringLiteral("100"), false);
    engines.parameters.setParameter(QStringLiteral("code"), QStringLiteral("42"), true);
    engines.parameters.setParameter(QStringLiteral("ratio"), QStringLiteral("x1"), false);
    engines.parameters.setParameter(QStringLiteral("bad-name"), QStringLiteral("1"), false);
    engines.parameters.setParameter(QStringLiteral("nvl"), QStringLiteral("1"), false);

    EXPECT_EQ(engines.mixed("limit").number, 100);
    EXPECT_EQ(engines.numeric("limit").number, 100);
    EXPECT_EQ(engines.compiled("limit").number, 100);

    EXPECT_EQ(mixedText(engines, "code"), QStringLiteral("42"));
    EXPECT_EQ(mixedText(engines, "ratio"), QStringLiteral("x1"));
    for (const char* name : {"code", "ratio"}) {
        EXPECT_FALSE(engines.numeric(name).ok) << name;
        EXPECT_FALSE(engines.compiled(name).ok) << name;
    }
    // A parameter named like a function does not take the function's place.
    EXPECT_EQ(engines.mixed("nvl(_null, 2)").number, 2);
    EXPECT_EQ(engines.compiled("nvl(_null, 2)").number, 2);
}

TEST(Constants, NowConstantsInEachEngine) {
    EngineHarness engines;
    engines.options.addNow = true;
    engines.options.addNowS = true;
    // prepare must succeed before takeNowConstants can compute the values.
    engines.options.elapsedTimeUnit = 0;
    ASSERT_EQ(engines.options.prepare(QStringLiteral("1"), QStringLiteral("20000101 00:00:00"),
                                      QStringLiteral("yyyy")),
              DateTimeOptions::kPrepared);
    const NowConstants now = takeNowConstants(engines.options);
    ASSERT_TRUE(now.hasNow && now.hasNowText);
    // A tolerance of 2 allows for time passing between takeNowConstants and the call to
    // elapsedNow.
    EXPECT_NEAR(now.now, static_cast<double>(engines.options.elapsedNow()), 2.0);

    // The one NowConstants value is defined into each engine, so all three must return the
    // identical _now.
    defineNowConstants(engines.mixedParser(), now);
    EXPECT_EQ(engines.mixed("_now").number, now.now);
    EXPECT_EQ(mixedText(engines, "_nowS"), now.nowText);

    mu::Parser numeric;
    defineNumericEnvironment(numeric, engines.options);
    defineNowConstants(numeric, now);
    numeric.SetExpr("_now");
    EXPECT_EQ(numeric.Eval(), now.now);

    exprjit::CompilerContext context;
    ASSERT_EQ(defineNowConstants(context, now), exprjit::kErrorOk);
    exprjit::CompiledExpression compiled;
    ASSERT_EQ(compiled.compile(context, "_now"), exprjit::kErrorOk);
    double result = 0;
    compiled.evaluate(&result, nullptr);
    EXPECT_EQ(result, now.now);
}

TEST(Constants, WithoutAddNowNothingIsTaken) {
    DateTimeOptions options;
    const NowConstants now = takeNowConstants(options);
    // Without addNow and addNowS, neither value is taken, and defineNowConstants then defines no
    // _now.
    EXPECT_FALSE(now.hasNow);
    EXPECT_FALSE(now.hasNowText);
    mup::ParserX parser(mup::pckALL_NON_COMPLEX);
    defineNowConstants(parser, now);
    EXPECT_FALSE(parser.IsConstDefined("_now"));
}

TEST(EngineText, NullAndEmptyStayApart) {
    // A null QString maps to nullText and back to a null QString. An empty QString comes back
    // empty but not null, so the two stay apart across the round trip.
    EXPECT_EQ(enginetext::fromQString(QString()), enginetext::nullText());
    EXPECT_TRUE(enginetext::toQString(enginetext::nullText()).isNull());
    const QString empty = enginetext::toQString(enginetext::fromQString(QLatin1String("")));
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_FALSE(empty.isNull());
    const QString text = QStringLiteral("\u00e9t\u00e9 \U0001F600");
    EXPECT_EQ(enginetext::toQString(enginetext::fromQString(text)), text);
    // Both an empty std::string and nullText count as missing.
    EXPECT_TRUE(enginetext::isMissing(std::string()));
    EXPECT_TRUE(enginetext::isMissing(enginetext::nullText()));
    EXPECT_FALSE(enginetext::isMissing("x"));

    std::string column;
    const char16_t units[] = u"ab";
    // The last argument true writes nullText whatever units are passed. Zero units with false
    // write an empty text instead.
    enginetext::assignUtf16(column, units, 2, false);
    EXPECT_EQ(column, "ab");
    enginetext::assignUtf16(column, nullptr, 0, true);
    EXPECT_EQ(column, enginetext::nullText());
    enginetext::assignUtf16(column, units, 0, false);
    EXPECT_EQ(column, "");
}

TEST(EngineText, TheNullTextGluedToOtherTextHasNoCharacters) {
    EngineHarness engines;
    // Here "//" joins two texts, and the null text adds no characters on either side.
    EXPECT_EQ(mixedText(engines, "_nullS // \"a\""), QStringLiteral("a"));
    EXPECT_EQ(mixedText(engines, "\"a\" // _nullS"), QStringLiteral("a"));
}

}  // namespace
}  // namespace functionstest
