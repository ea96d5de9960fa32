// The date and elapsed-time functions: the elapsed-time family in muparserx and muparser (both
// must agree), the date-text family in muparserx; UTC and local time (the time zone is set by
// the tests), the castToET options, month arithmetic, ISO weeks, first weekdays, ends of months
// and quarters, and counts far outside the range of dates.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>
#include <ctime>

#include "EngineHarness.h"
#include "host/NumberFormat.h"

namespace functionstest {
namespace {

// The null number the engines return; cases expect it wherever a date cannot be read or lies
// outside the range of dates.
const double kNull = missingNumber();

// Codes for elapsedTimeUnit: 0 counts seconds, 2 hours and 4 weeks. UnitsOfElapsedTime also shows
// that 7 counts nothing.
constexpr int kSecond = 0, kHour = 2, kWeek = 4;

// Engines whose elapsed times count from 1 January 2000 00:00:00 and whose date texts read
// "yyyy-MM-dd hh:mm"; UTC unless a test says otherwise. Local-time tests run in Brussels (CET,
// CEST from the last Sunday of March at 02:00 to the last Sunday of October at 03:00), whatever
// the machine's zone; the zone is put back afterwards.
class DateFunctions : public ::testing::Test {
  protected:
    // The zone is saved before any test changes it. hadZone_ is kept apart from the value because
    // an unset TZ and an empty TZ are different zones, so TearDown must unset the variable rather
    // than write back an empty text.
    void SetUp() override {
        savedZone_ = qgetenv("TZ");
        hadZone_ = qEnvironmentVariableIsSet("TZ");
        // Every test starts with hourly elapsed times read as UTC.
        prepare(kHour, true);
    }

    void TearDown() override {
        // Restores TZ as it was found, so a Brussels test cannot change the zone of the tests that
        // follow it.
        if (hadZone_)
            qputenv("TZ", savedZone_);
        else
            qunsetenv("TZ");
        // tzset makes the C library read TZ again; without this call the restored variable would
        // not take effect.
        tzset();
    }

    // The expression toET(s) is passed so that prepare reads both the reference time and the date
    // format, which it skips for expressions without date calls. The unit and isUTC must be set
    // before prepare, because the reference is read in UTC or in local time according to isUTC.
    void prepare(int unit, bool utc) {
        engines.options.elapsedTimeUnit = unit;
        engines.options.isUTC = utc;
        ASSERT_EQ(
            engines.options.prepare(QStringLiteral("toET(s)"), QStringLiteral("20000101 00:00:00"),
                                    QStringLiteral("yyyy-MM-dd hh:mm")),
            DateTimeOptions::kPrepared);
    }

    void inBrussels() {
        // TZ is set and tzset is called before prepare, because a local reference time is
        // converted with the zone in effect at that moment.
        qputenv("TZ", "Europe/Brussels");
        tzset();
        prepare(kHour, false);
    }

    // Holds both engines and the options they share; tests change the options and the variables a,
    // b and c through it.
    EngineHarness engines;

  private:
    QByteArray savedZone_;
    bool hadZone_ = false;
};

// Months are added with the day clamped to the month's end. etAdd(720, 0, 1, 0) moves 31 January
// to 29 February 2000, which is 59 days or 1416 hours; one more year gives 28 February 2001, which
// is 424 days or 10176 hours. Fractions are dropped: -1.9 days removes one day (720 - 24 = 696),
// and 720.5 behaves as 720. Subtracting 31 days lands at -24, before the reference, so the result
// is null. Adding 3e9 years is null, while 2147483647 months still gives a count.
TEST_F(DateFunctions, ElapsedTimesInBothEngines) {
    // 720 is 31 January 2000 00:00, 744 is 1 February; 8760 is 31 December 2000.
    const NumberCase cases[] = {
        {"toET(\"2000-01-02 06:30\")", 0, 0, 0, 30, 'n'},
        {"toET(\"2000-01-01 00:00\")", 0, 0, 0, 0, 'n'},
        {"toET(\"1999-12-31 23:00\")", 0, 0, 0, kNull, 'n'},
        {"toET(\"31/01/2000\")", 0, 0, 0, kNull, 'n'},
        {"toET(\"\")", 0, 0, 0, kNull, 'n'},
        {"etAdd(a, 0, 1, 0)", 720, 0, 0, 1416, 'n'},   // 29 February 2000
        {"etAdd(a, 1, 1, 0)", 720, 0, 0, 10176, 'n'},  // 28 February 2001
        {"etAdd(a, 0, 0, -1.9)", 720, 0, 0, 696, 'n'},
        {"etAdd(a, 0, 0, -31)", 720, 0, 0, kNull, 'n'},
        {"etAdd(a, 0, 1, 0)", 720.5, 0, 0, 1416, 'n'},
        {"etAdd(a, 0, 1, 0)", kNull, 0, 0, kNull, 'n'},
        {"etAdd(a, b, 0, 0)", 720, kNull, 0, kNull, 'n'},
        {"etAdd(a, 0, b, 0)", 720, nanNumber(), 0, kNull, 'n'},
        {"etAdd(a, 0, 0, b)", 720, 1.0 / 0.0, 0, kNull, 'n'},
        {"etAdd(a, b, 0, 0)", 720, 3e9, 0, kNull, 'n'},  // far past the range of dates
        {"etAdd(a, b, 0, 0)", 720, -3e9, 0, kNull, 'n'},
        {"etAdd(a, 0, b, 0)", 720, 2147483647, 0, 1568704592592, 'n'},
        {"etAdd(a, 0, 0, 0)", 1e300, 0, 0, kNull, 'n'},
        {"etDiffInMonth(a, b)", 720, 744, 0, 1, 'n'},
        {"etDiffInMonth(a, b)", 744, 720, 0, -1, 'n'},
        {"etDiffInMonth(a, b)", 0, 8760, 0, 11, 'n'},
        {"etDiffInMonth(a, b)", kNull, 8760, 0, kNull, 'n'},
        {"etDiffInYear(a, b)", 8760, 8784, 0, 1, 'n'},
        {"etDiffInYear(a, b)", 0, 8783, 0, 0, 'n'},
        {"etDiffInYear(a, b)", 0, kNull, 0, kNull, 'n'},
        {"etDayOfWeek(a)", 24, 0, 0, 6, 'n'},  // 2 January 2000, a Sunday
        {"etDayOfWeek(a)", 48, 0, 0, 0, 'n'},
        {"etDayOfWeek(a)", -1, 0, 0, 4, 'n'},  // before the reference: still a point in time
        {"etDayOfWeek(a)", kNull, 0, 0, kNull, 'n'},
        {"etWeekNumber(a)", 0, 0, 0, 52, 'n'},  // ISO week 52 of 1999
        {"etWeekNumber(a)", 48, 0, 0, 1, 'n'},
        {"etWeekNumber(a)", nanNumber(), 0, 0, kNull, 'n'},
        {"etFirstDayOfYear(a, b)", 2024, 0, 0, 210384, 'n'},  // Monday 1 January 2024
        {"etFirstDayOfYear(a, b)", 2024, 6, 0, 210528, 'n'},
        {"etFirstDayOfYear(a, b)", 2023, 0, 0, 201648, 'n'},  // Monday 2 January 2023
        {"etFirstDayOfYear(a, b)", 2023.9, 0.9, 0, 201648, 'n'},
        {"etFirstDayOfYear(a, b)", 2024, 9, 0, 210384 + 9 * 24, 'n'},
        {"etFirstDayOfYear(a, b)", 1999, 0, 0, -1, 'n'},
        {"etFirstDayOfYear(a, b)", 0, 0, 0, kNull, 'n'},
        {"etFirstDayOfYear(a, b)", 2024, kNull, 0, kNull, 'n'},
        {"etFirstDayOfYear(a, b)", 3e9, 0, 0, kNull, 'n'},
        {"etFirstDayOfYear(a, b)", 2024, -3e9, 0, 210384 + (7 - 2147483648.0) * 24, 'n'},
    };
    // Differences count calendar fields, not elapsed time: 8760 and 8784 are one day apart but in
    // different years, while 0 and 8783 both fall in 2000. Weekdays run from Monday, 0, to Sunday,
    // 6. etFirstDayOfYear(y, d) finds the first weekday d of year y: 2024 starts on a Monday 8766
    // days in, which is 210384 hours, and d = 6 adds six days. A d above 6 keeps adding days,
    // fractions are dropped, 1999 gives -1, and -3e9 saturates so that the offset becomes 7 -
    // 2147483648 days.
    for (const NumberCase& numberCase : cases) expectInEveryEngine(engines, numberCase);
}

TEST_F(DateFunctions, CastOptionsGiveZeroInsteadOfNull) {
    // castToET1 = 1 turns a time before the reference into 0, both from toET and from etAdd, but
    // an unreadable text stays null.
    engines.options.castToET1 = 1;
    for (const NumberCase& numberCase : {
             NumberCase{"toET(\"1999-12-31 23:00\")", 0, 0, 0, 0, 'n'},
             NumberCase{"etAdd(a, 0, 0, -31)", 720, 0, 0, 0, 'n'},
             NumberCase{"toET(\"garbage\")", 0, 0, 0, kNull, 'n'},
         })
        expectInEveryEngine(engines, numberCase);
    // castToET1 is reset first so that this block shows castToET2 alone: with 7, unreadable and
    // empty texts give 0, while a time before the reference is null again.
    engines.options.castToET1 = 0;
    engines.options.castToET2 = 7;
    for (const NumberCase& numberCase : {
             NumberCase{"toET(\"garbage\")", 0, 0, 0, 0, 'n'},
             NumberCase{"toET(\"\")", 0, 0, 0, 0, 'n'},
             NumberCase{"toET(\"1999-12-31 23:00\")", 0, 0, 0, kNull, 'n'},
         })
        expectInEveryEngine(engines, numberCase);
    // Even with castToET2 still at 7, a null string argument and an unreadable text given to toETF
    // stay null.
    expectMixed(engines, {"toET(_nullS)", 'n', 0, nullptr});
    expectMixed(engines, {"toETF(\"garbage\")", 'n', 0, nullptr});
}

TEST_F(DateFunctions, UnitsOfElapsedTime) {
    // toETF keeps the fraction of the unit: 2000-01-02 06:30 is 30.5 hours.
    expectMixed(engines, {"toETF(\"2000-01-02 06:30\")", 'f', 30.5, nullptr});
    expectMixed(engines, {"toETF(\"1999-12-31 23:00\")", 'f', kNull, nullptr});
    // In seconds the same text is 30.5 × 3600 = 109800, and the first Monday of 2000, 3 January,
    // is 2 × 86400.
    prepare(kSecond, true);
    expectInEveryEngine(engines, {"toET(\"2000-01-02 06:30\")", 0, 0, 0, 109800, 'n'});
    expectInEveryEngine(engines, {"etFirstDayOfYear(a, b)", 2000, 0, 0, 2 * 86400, 'n'});
    // In weeks, 2000-01-09 06:30 is a little over 8 days and counts as one whole week. toETF gives
    // 3.5 days as 0.5, and toDate(1.5) reads 10.5 days as 11 January 12:00. The first Monday of
    // 2024 gives -1 in this unit.
    prepare(kWeek, true);
    expectInEveryEngine(engines, {"toET(\"2000-01-09 06:30\")", 0, 0, 0, 1, 'n'});
    expectMixed(engines, {"toETF(\"2000-01-04 12:00\")", 'f', 0.5, nullptr});
    expectInEveryEngine(engines, {"etFirstDayOfYear(a, b)", 2024, 0, 0, -1, 'n'});
    expectMixed(engines, {"toDate(1.5)", 's', 0, "2000-01-11 12:00"});
    // With unit 7, conversions and etDayOfWeek give null, etFirstDayOfYear gives -1, and toDate
    // gives a null text.
    prepare(7, true);  // no such unit
    expectInEveryEngine(engines, {"toET(\"2000-01-09 06:30\")", 0, 0, 0, kNull, 'n'});
    expectInEveryEngine(engines, {"etDayOfWeek(a)", 1, 0, 0, kNull, 'n'});
    expectInEveryEngine(engines, {"etFirstDayOfYear(a, b)", 2024, 0, 0, -1, 'n'});
    expectMixed(engines, {"toDate(1)", 's', 0, nullptr});
}

// Unlike toET, toDate accepts a count before the reference: -24 is 31 December 1999. Null, NaN and
// 1e300 give a null text. The round trip through toET drops the minutes because hours are whole,
// so 13:45 comes back as 13:00.
TEST_F(DateFunctions, ElapsedTimesToDateTexts) {
    const MixedCase cases[] = {
        {"toDate(30.5)", 's', 0, "2000-01-02 06:30"},
        {"toDate(-24)", 's', 0, "1999-12-31 00:00"},
        {"toDate(_null)", 's', 0, nullptr},
        {"toDate(_nan)", 's', 0, nullptr},
        {"toDate(1e300)", 's', 0, nullptr},
        {"toDate(toET(\"2024-02-29 13:45\"))", 's', 0, "2024-02-29 13:00"},
    };
    for (const MixedCase& mixedCase : cases) expectMixed(engines, mixedCase);
}

// dateAdd applies years and months with the day clamped to the month's end, then adds the days:
// 2023-01-31 plus one year and one month is 2024-02-29, and one day more is 2024-03-01. dateAddS
// adds seconds and drops fractions, so -60.9 moves back one minute. dateEOM and dateEOQ return
// midnight of the last day of the month or quarter, shifted by the whole part of the offset, so
// 1.7 counts as one. dateDiffInDay counts calendar days: the 26 hours from 28 February 23:00 to 1
// March 01:00 count as 2.
TEST_F(DateFunctions, DateTexts) {
    const MixedCase cases[] = {
        {"dateAdd(\"2024-01-31 10:00\", 0, 1, 0)", 's', 0, "2024-02-29 10:00"},
        {"dateAdd(\"2023-01-31 10:00\", 1, 1, 1)", 's', 0, "2024-03-01 10:00"},
        {"dateAdd(\"2024-03-31 10:00\", 0, -1, 0)", 's', 0, "2024-02-29 10:00"},
        {"dateAdd(\"2024-02-29 10:00\", -1, 0, 0)", 's', 0, "2023-02-28 10:00"},
        {"dateAdd(\"2024-01-31 10:00\", _null, 1, 0)", 's', 0, nullptr},
        {"dateAdd(\"2024-01-31 10:00\", 3e9, 0, 0)", 's', 0, nullptr},
        {"dateAdd(\"31/01/2024\", 0, 1, 0)", 's', 0, nullptr},
        {"dateAdd(_nullS, 0, 1, 0)", 's', 0, nullptr},
        {"dateAddS(\"2024-02-28 23:59\", 120)", 's', 0, "2024-02-29 00:01"},
        {"dateAddS(\"2024-02-28 23:59\", -60.9)", 's', 0, "2024-02-28 23:58"},
        {"dateAddS(\"2024-02-28 23:59\", _null)", 's', 0, nullptr},
        {"datePrint(\"2024-02-28 23:59\", \"dd/MM/yyyy\")", 's', 0, "28/02/2024"},
        {"datePrint(\"2024-02-28 23:59\", _nullS)", 's', 0, nullptr},
        {"datePrint(\"garbage\", \"dd\")", 's', 0, nullptr},
        {"dateEOM(\"2024-02-01 00:00\", 0)", 's', 0, "2024-02-29 00:00"},
        {"dateEOM(\"2024-02-29 23:59\", 0)", 's', 0, "2024-02-29 00:00"},
        {"dateEOM(\"2024-02-10 15:00\", -1)", 's', 0, "2024-01-31 00:00"},
        {"dateEOM(\"2024-02-10 15:00\", 1.7)", 's', 0, "2024-03-31 00:00"},
        {"dateEOM(\"2024-02-10 15:00\", -13)", 's', 0, "2023-01-31 00:00"},
        {"dateEOM(\"2024-02-10 15:00\", _null)", 's', 0, nullptr},
        {"dateEOM(\"2024-02-10 15:00\", _infinity)", 's', 0, nullptr},
        {"dateEOM(_nullS, 0)", 's', 0, nullptr},
        {"dateEOQ(\"2024-05-15 00:00\", 0)", 's', 0, "2024-06-30 00:00"},
        {"dateEOQ(\"2024-05-15 00:00\", 1)", 's', 0, "2024-09-30 00:00"},
        {"dateEOQ(\"2024-05-15 00:00\", -1)", 's', 0, "2024-03-31 00:00"},
        {"dateEOQ(\"2024-05-15 00:00\", -2)", 's', 0, "2023-12-31 00:00"},
        {"dateEOQ(\"2024-12-31 00:00\", 0)", 's', 0, "2024-12-31 00:00"},
        {"dateEOQ(\"2024-01-01 00:00\", 4)", 's', 0, "2025-03-31 00:00"},
        {"dateEOQ(\"2024-05-15 00:00\", 2147483647)", 's', 0, nullptr},  // past the range
        {"dateFirstDayOfYear(2024, 0)", 's', 0, "2024-01-01 00:00"},
        {"dateFirstDayOfYear(2023, 0)", 's', 0, "2023-01-02 00:00"},
        {"dateFirstDayOfYear(2024, 6)", 's', 0, "2024-01-07 00:00"},
        {"dateFirstDayOfYear(0, 6)", 's', 0, nullptr},
        {"dateFirstDayOfYear(2024, 3e9)", 's', 0, "5881634-07-11 00:00"},  // dow saturates
        {"dateFirstDayOfYear(_null, 0)", 's', 0, nullptr},
        {"dateWeekNumber(\"2024-12-30 00:00\")", 'i', 1, nullptr},
        {"dateWeekNumber(\"2021-01-03 00:00\")", 'i', 53, nullptr},
        {"dateWeekNumber(\"garbage\")", 'f', kNull, nullptr},
        {"dateDayOfWeek(\"2024-06-09 12:00\")", 'i', 6, nullptr},
        {"dateDayOfWeek(\"2024-06-10 00:00\")", 'i', 0, nullptr},
        {"dateDiffInMonth(\"2024-01-31 00:00\", \"2024-02-01 00:00\")", 'i', 1, nullptr},
        {"dateDiffInMonth(\"2024-03-01 00:00\", \"2023-12-31 00:00\")", 'i', -3, nullptr},
        {"dateDiffInYear(\"2024-12-31 00:00\", \"2025-01-01 00:00\")", 'i', 1, nullptr},
        {"dateDiffInDay(\"2024-02-28 23:00\", \"2024-03-01 01:00\")", 'i', 2, nullptr},
        {"dateDiffInDay(\"2024-03-01 01:00\", \"2024-02-28 23:00\")", 'i', -2, nullptr},
        {"dateDiffInSecond(\"2024-02-28 23:00\", \"2024-02-28 23:01\")", 'i', 60, nullptr},
        {"dateDiffInSecond(\"2024-02-28 23:00\", _nullS)", 'f', kNull, nullptr},
        {"dateLT(\"2024-02-28 23:00\", \"2024-02-28 23:30\")", 'b', 0, nullptr},
        {"dateLT(\"2024-02-28 23:00\", \"2024-02-29 00:30\")", 'b', 1, nullptr},
        {"dateLE(\"2024-02-28 23:00\", \"2024-02-28 23:30\")", 'b', 1, nullptr},
        {"dateLE(\"2024-02-29 23:00\", \"2024-02-28 23:30\")", 'b', 0, nullptr},
        {"dateTimeLT(\"2024-02-28 23:00\", \"2024-02-28 23:30\")", 'b', 1, nullptr},
        {"dateTimeLT(\"2024-02-28 23:30\", \"2024-02-28 23:30\")", 'b', 0, nullptr},
        {"dateTimeLE(\"2024-02-28 23:30\", \"2024-02-28 23:30\")", 'b', 1, nullptr},
        {"dateTimeLE(\"garbage\", \"2024-02-28 23:30\")", 'f', kNull, nullptr},
    };
    // dateLT and dateLE compare only the day, so 23:00 and 23:30 on one date are equal; dateTimeLT
    // and dateTimeLE compare the time as well. Week numbers are ISO: 30 December 2024 is week 1 of
    // 2025, and 3 January 2021 is week 53 of 2020. A comparison or count on an unreadable or null
    // text gives a null number rather than a boolean or an integer.
    for (const MixedCase& mixedCase : cases) expectMixed(engines, mixedCase);
}

// Brussels: 31 March 2024 02:00 CET jumps to 03:00 CEST. The reference is 1 January 2000 00:00
// local time, 31 December 1999 23:00 UTC.
TEST_F(DateFunctions, LocalTime) {
    // Switches to local time before the cases; otherwise SetUp's UTC reference would be kept.
    inBrussels();
    // 01:30 CET is 00:30 UTC and the reference moves by the same hour, so the count equals the UTC
    // one, 212545. 03:30 CEST follows it by one elapsed hour, and 02:30 does not exist. 2024-06-10
    // 00:30 gives Monday, 0, so the weekday is taken in local time.
    const NumberCase cases[] = {
        {"toET(\"2000-01-02 06:30\")", 0, 0, 0, 30, 'n'},
        {"toET(\"2024-03-31 01:30\")", 0, 0, 0, 212545, 'n'},
        {"toET(\"2024-03-31 03:30\")", 0, 0, 0, 212546, 'n'},          // one hour later
        {"toET(\"2024-03-31 02:30\")", 0, 0, 0, kNull, 'n'},           // no such local time
        {"etDayOfWeek(toET(\"2024-06-10 00:30\"))", 0, 0, 0, 0, 'n'},  // Sunday in UTC
        {"etFirstDayOfYear(a, b)", 2024, 0, 0, 210384, 'n'},
        {"etDiffInMonth(a, b)", 0, 744.5, 0, 1, 'n'},  // 1 February 00:30 local
    };
    // Local midnight of 1 January 2024 and the reference share the winter offset, so
    // etFirstDayOfYear matches the UTC result.
    for (const NumberCase& numberCase : cases) expectInEveryEngine(engines, numberCase);
    // toDate shows the whole hour a count stands for: 01:00 for 212545 and 03:00 for the next
    // hour. Text arithmetic counts real seconds across the gap, so 01:30 to 03:30 is 3600 seconds,
    // and adding 3600 seconds to 01:30 gives 03:30.
    const MixedCase texts[] = {
        {"toDate(212545)", 's', 0, "2024-03-31 01:00"},
        {"toDate(212546)", 's', 0, "2024-03-31 03:00"},
        {"dateDiffInSecond(\"2024-03-31 01:30\", \"2024-03-31 03:30\")", 'i', 3600, nullptr},
        {"dateAddS(\"2024-03-31 01:30\", 3600)", 's', 0, "2024-03-31 03:30"},
        {"dateFirstDayOfYear(2024, 0)", 's', 0, "2024-01-01 00:00"},
        {"dateEOM(\"2024-03-10 12:00\", 0)", 's', 0, "2024-03-31 00:00"},
    };
    for (const MixedCase& mixedCase : texts) expectMixed(engines, mixedCase);
}

// The same clock texts read as UTC: no daylight saving.
TEST_F(DateFunctions, UtcIgnoresTheMachinesZone) {
    // The zone is changed after SetUp prepared in UTC. Since isUTC stays true, 02:30 is a valid
    // time (212546) and 03:30 is two hours after 01:30.
    qputenv("TZ", "Europe/Brussels");
    tzset();
    expectInEveryEngine(engines, {"toET(\"2024-03-31 03:30\")", 0, 0, 0, 212547, 'n'});
    expectInEveryEngine(engines, {"toET(\"2024-03-31 02:30\")", 0, 0, 0, 212546, 'n'});
    expectMixed(engines, {"dateDiffInSecond(\"2024-03-31 01:30\", \"2024-03-31 03:30\")", 'i', 7200,
                          nullptr});
    // Adding a day keeps the clock at 02:30 on the day of the change.
    expectMixed(engines, {"dateAdd(\"2024-03-30 02:30\", 0, 0, 1)", 's', 0, "2024-03-31 02:30"});
}

// Each case passes a number where a text is expected, or the reverse; the letter names the kind of
// argument the function takes, 's' for text and 'f' for number.
TEST_F(DateFunctions, ArgumentsOfTheWrongTypeAreTheEnginesTypeConflict) {
    const TypeConflictCase cases[] = {
        {"toET(5)", 's'},
        {"toETF(5)", 's'},
        {"dateAdd(5, 0, 0, 0)", 's'},
        {"datePrint(\"2024-01-01 00:00\", 5)", 's'},
        {"dateLT(\"2024-01-01 00:00\", 1)", 's'},
        {"toDate(\"1\")", 'f'},
        {"etAdd(1, \"2\", 0, 0)", 'f'},
        {"dateEOM(\"2024-01-01 00:00\", \"1\")", 'f'},
        {"dateFirstDayOfYear(\"2024\", 0)", 'f'},
    };
    for (const TypeConflictCase& conflict : cases) expectTypeConflict(engines, conflict);
    // muparser reports a number given for a text argument as ecSTRING_EXPECTED.
    EXPECT_EQ(engines.numeric("toET(5)").code, mu::ecSTRING_EXPECTED);
}

}  // namespace
}  // namespace functionstest
