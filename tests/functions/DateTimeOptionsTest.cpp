// The date and time option block: XML form, preparation from the expression, elapsed time now,
// and the two random generators.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>
#include <random>

#include "WrittenXml.h"
#include "functions/DateTimeOptions.h"

namespace {

using functionstest::writtenXml;

// Wraps the attribute text in a Calculator element and parses it; the parse error text is ignored.
XMLNode element(const QString& attributes) {
    QString error;
    return XMLNode::parseString(QStringLiteral("<Calculator ") + attributes + QStringLiteral("/>"),
                                &error);
}

// Options at their defaults write no attributes, and reading an element without attributes leaves
// the defaults in place: hours (2), UTC, empty elapsed times as null, and seed -1.
TEST(DateTimeOptions, DefaultsWriteNothing) {
    DateTimeOptions options;
    EXPECT_EQ(writtenXml(options), QString());
    options.readFromXml(element(QString()));
    EXPECT_EQ(writtenXml(options), QString());
    EXPECT_EQ(options.elapsedTimeUnit, 2);
    EXPECT_TRUE(options.isUTC);
    EXPECT_TRUE(options.emptyETToNull);
    EXPECT_EQ(options.seed, -1);
}

// Every attribute differs from its default, so all of them are written, in this fixed order.
// Apostrophes and angle brackets in dateFormat come out as entities and read back as the original
// text.
TEST(DateTimeOptions, EveryAttributeIsWrittenInOrderAndReadsBack) {
    DateTimeOptions options;
    options.addNow = true;
    options.addNowS = true;
    options.seed = 0;
    options.elapsedTimeUnit = 7;
    options.dateFormatType = 3;
    options.isUTC = false;
    options.emptyETToNull = false;
    options.referenceTime = QStringLiteral("20000101 00:00:00");
    options.dateFormat = QStringLiteral("dd/MM/yyyy 'at' <hh>");
    options.castToET1 = 1;
    options.castToET2 = 5;
    const QString expected = QStringLiteral(
        " addNow='1' addNowS='1' seed='0' elapsedTimeUnit='7' dateFormatType='3' isUTC='0'"
        " emptyETToNull='0' referenceTime='20000101 00:00:00'"
        " dateFormat='dd/MM/yyyy &apos;at&apos; &lt;hh&gt;' castToET1='1' castToET2='5'");
    EXPECT_EQ(writtenXml(options), expected);

    DateTimeOptions read;
    read.readFromXml(element(expected));
    EXPECT_EQ(writtenXml(read), expected);
    EXPECT_EQ(read.dateFormat, options.dateFormat);
}

// Without a date call, prepare neither parses the reference nor needs a format, so a garbage
// reference still prepares and the reference stays 0.
TEST(DateTimeOptions, ExpressionsWithoutDateCallsNeverReadTheTexts) {
    DateTimeOptions options;
    EXPECT_EQ(options.prepare(QStringLiteral("a + b"), QStringLiteral("garbage"), QString()),
              DateTimeOptions::kPrepared);
    EXPECT_EQ(options.reference(), 0);
}

// Conversions to and from text need the format and report it missing ahead of the bad reference;
// etAdd and etFirstDayOfYear need only the reference. A call is recognised by its name followed
// directly by an opening parenthesis, with case counting: mytoET( counts, while toET ( with a
// space and toet( do not.
TEST(DateTimeOptions, WhichCallsNeedTheReferenceAndTheFormat) {
    struct Case {
        const char* expression;
        int withBadTexts;  // result with an unreadable reference and an empty format
    };
    const Case cases[] = {
        {"toET(d)", DateTimeOptions::kMissingDateFormat},
        {"toETF(d)", DateTimeOptions::kMissingDateFormat},
        {"toDate(x)", DateTimeOptions::kMissingDateFormat},
        {"etAdd(x,1,0,0)", DateTimeOptions::kBadReferenceTime},
        {"etFirstDayOfYear(2020, 1)", DateTimeOptions::kBadReferenceTime},
        {"dateAdd(d,1,0,0)", DateTimeOptions::kMissingDateFormat},
        {"dateEOQ(d, 1)", DateTimeOptions::kMissingDateFormat},
        {"mytoET(d)", DateTimeOptions::kMissingDateFormat},  // a longer name ending the same way
        {"toET (d)", DateTimeOptions::kPrepared},
        {"toet(d)", DateTimeOptions::kPrepared},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        DateTimeOptions options;
        EXPECT_EQ(
            options.prepare(QString::fromLatin1(c.expression), QStringLiteral("bad"), QString()),
            c.withBadTexts);
    }
}

// addNow needs the reference time alone and addNowS needs the format, even when the expression has
// no date call.
TEST(DateTimeOptions, NowConstantsNeedTheirTextsToo) {
    DateTimeOptions options;
    options.addNow = true;
    EXPECT_EQ(options.prepare(QStringLiteral("1"), QStringLiteral("bad"), QString()),
              DateTimeOptions::kBadReferenceTime);
    options.addNow = false;
    options.addNowS = true;
    EXPECT_EQ(options.prepare(QStringLiteral("1"), QStringLiteral("bad"), QString()),
              DateTimeOptions::kMissingDateFormat);
}

TEST(DateTimeOptions, ReferenceTimeIsReadInUtcOrLocalTime) {
    DateTimeOptions options;
    ASSERT_EQ(options.prepare(QStringLiteral("etAdd(x,1,0,0)"), QStringLiteral("20000101 00:00:00"),
                              QString()),
              DateTimeOptions::kPrepared);
    // 946684800000 ms is 2000-01-01 00:00 UTC; with isUTC false, the same text is read as local
    // midnight. A text in another form fails and resets the reference to 0.
    EXPECT_EQ(options.reference(), 946684800000);

    options.isUTC = false;
    ASSERT_EQ(options.prepare(QStringLiteral("etAdd(x,1,0,0)"), QStringLiteral("20000101 00:00:00"),
                              QString()),
              DateTimeOptions::kPrepared);
    EXPECT_EQ(options.reference(), QDateTime(QDate(2000, 1, 1), QTime(0, 0)).toMSecsSinceEpoch());

    EXPECT_EQ(
        options.prepare(QStringLiteral("etAdd(x,1,0,0)"), QStringLiteral("2000-01-01"), QString()),
        DateTimeOptions::kBadReferenceTime);
    EXPECT_EQ(options.reference(), 0);
}

// Type 0 uses the format passed to prepare; types 1 to 6 take the system locale's short and long
// date, time and date-time formats.
TEST(DateTimeOptions, EffectiveFormatByType) {
    const QLocale locale = QLocale::system();
    const QString expected[] = {
        QStringLiteral("yyyy-MM-dd"),
        locale.dateFormat(QLocale::ShortFormat),
        locale.dateFormat(QLocale::LongFormat),
        locale.timeFormat(QLocale::ShortFormat),
        locale.timeFormat(QLocale::LongFormat),
        locale.dateTimeFormat(QLocale::ShortFormat),
        locale.dateTimeFormat(QLocale::LongFormat),
    };
    for (int type = 0; type <= 6; ++type) {
        DateTimeOptions options;
        options.dateFormatType = type;
        EXPECT_EQ(options.prepare(QStringLiteral("datePrint(d, \"x\")"), QString(),
                                  QStringLiteral("yyyy-MM-dd")),
                  DateTimeOptions::kPrepared);
        EXPECT_EQ(options.effectiveFormat(), expected[type]) << type;
    }
    // An unknown type keeps the format it had.
    DateTimeOptions options;
    options.prepare(QStringLiteral("dateLT(a, b)"), QString(), QStringLiteral("dd"));
    options.dateFormatType = 9;
    // The empty format text passed here is not reported missing, because type 9 falls back to the
    // earlier "dd".
    EXPECT_EQ(options.prepare(QStringLiteral("dateLT(a, b)"), QString(), QString()),
              DateTimeOptions::kPrepared);
    EXPECT_EQ(options.effectiveFormat(), QStringLiteral("dd"));
}

// With both an unreadable reference and no format, the format error wins.
TEST(DateTimeOptions, BothFailuresGiveTheFormatError) {
    DateTimeOptions options;
    EXPECT_EQ(options.prepare(QStringLiteral("toET(d)"), QStringLiteral("bad"), QString()),
              DateTimeOptions::kMissingDateFormat);
}

// Unit 3 counts days, so the expectation divides the milliseconds since the reference by 86400000.
// A tolerance of one allows the day to change between the two readings of the clock. Unit 7 gives
// 0.
TEST(DateTimeOptions, ElapsedNowCountsWholeUnitsFromTheReference) {
    DateTimeOptions options;
    options.elapsedTimeUnit = 3;
    options.prepare(QStringLiteral("etAdd(x,0,0,0)"), QStringLiteral("20000101 00:00:00"),
                    QString());
    const qint64 expected = (QDateTime::currentMSecsSinceEpoch() - 946684800000) / 86400000;
    EXPECT_NEAR(static_cast<double>(options.elapsedNow()), static_cast<double>(expected), 1.0);

    options.elapsedTimeUnit = 7;
    EXPECT_EQ(options.elapsedNow(), 0);
}

TEST(DateTimeOptions, NowTextUsesTheEffectiveFormat) {
    DateTimeOptions options;
    options.addNowS = true;
    options.prepare(QStringLiteral("1"), QString(), QStringLiteral("yyyy"));
    // With isUTC at its default, the current time is printed in UTC through the format yyyy, which
    // is the year alone.
    EXPECT_EQ(options.nowText(), QString::number(QDateTime::currentDateTimeUtc().date().year()));
}

// Draws count values in order, advancing the generator that was passed by reference.
std::vector<std::uint32_t> draws(std::mt19937& generator, int count) {
    std::vector<std::uint32_t> values;
    for (int i = 0; i < count; ++i) values.push_back(generator());
    return values;
}

// A seed is cast to 32 bits, so -7 seeds as 4294967289. Both generators give std::mt19937's
// sequence for that seed, each from its own state, and a second prepare reseeds them to the start.
TEST(DateTimeOptions, GeneratorsFollowTheStandardMersenneTwister) {
    for (int seed : {0, 42, 2147483647, -7}) {
        SCOPED_TRACE(seed);
        DateTimeOptions options;
        options.seed = seed;
        options.prepare(QStringLiteral("rand(1)"), QString(), QString());
        std::mt19937 reference(static_cast<std::uint32_t>(seed));
        const std::vector<std::uint32_t> expected = draws(reference, 1000);
        EXPECT_EQ(draws(options.randomGenerator(), 1000), expected);
        EXPECT_EQ(draws(options.identityGenerator(), 1000), expected);

        // The same seed gives the same sequence again.
        options.prepare(QStringLiteral("rand(1)"), QString(), QString());
        EXPECT_EQ(draws(options.randomGenerator(), 1000), expected);
    }
}

// Seed -1 with no prepare leaves both generators at 5489, the standard default seed of
// std::mt19937.
TEST(DateTimeOptions, UnseededGeneratorsStartFrom5489) {
    DateTimeOptions options;
    std::mt19937 reference(5489u);
    EXPECT_EQ(draws(options.randomGenerator(), 10), draws(reference, 10));
}

// A clock seed lies between 0 and 999, so trying each of those seeds and comparing the first draw
// must find it.
TEST(DateTimeOptions, ClockSeedIsTheMillisecondOfTheCurrentTime) {
    DateTimeOptions options;
    options.seedGenerators();
    const std::uint32_t first = options.randomGenerator()();
    bool found = false;
    for (std::uint32_t seed = 0; seed < 1000 && !found; ++seed)
        found = std::mt19937(seed)() == first;
    EXPECT_TRUE(found);
}

}  // namespace
