/*
 * Implements the elapsed-time functions for both engines. The plain forms get the options through
 * muparser's void* user data, the muparserx forms through the callback. Each elapsed time is
 * turned into a QDateTime point by the dateconversion helpers, measured or shifted, and converted
 * back; ofPoint and ofPoints give null whenever a point is invalid.
 */
#include "functions/ElapsedTimeFunctions.h"

#include "functions/DateConversion.h"
#include "functions/DateTimeOptions.h"
#include "functions/MixedArguments.h"
#include "host/NumberFormat.h"

namespace elapsedtimefunctions {

namespace {

using namespace dateconversion;

// The pointer must address a DateTimeOptions; the cast is not checked.
const DateTimeOptions& optionsOf(void* options) {
    return *static_cast<const DateTimeOptions*>(options);
}

double unreadableDate(const DateTimeOptions& options) {
    return options.castToET2 != 0 ? 0.0 : missingNumber();
}

// A number of the point of `et`, or null when there is no point.
template <typename Measure>
double ofPoint(void* options, double et, Measure measure) {
    // An invalid point stands for the null, NaN, infinite or unknown-unit elapsed times that the
    // header maps to null.
    const QDateTime point = pointOfElapsed(optionsOf(options), et);
    return point.isValid() ? static_cast<double>(measure(point)) : missingNumber();
}

// A number of the points of x and y, or null when either has none.
template <typename Measure>
double ofPoints(void* options, double x, double y, Measure measure) {
    const QDateTime from = pointOfElapsed(optionsOf(options), x);
    const QDateTime to = pointOfElapsed(optionsOf(options), y);
    if (!from.isValid() || !to.isValid()) return missingNumber();
    return static_cast<double>(measure(from, to));
}

// Units of the elapsed-time unit in a day: second, minute, hour, day; 0 for the week and the
// unknown units.
qint64 unitsPerDay(int unit) {
    // Indexed by unit, so with hours a day is 24 units.
    static const qint64 kUnitsPerDay[] = {86400, 1440, 24, 1};
    return unit >= 0 && unit <= 3 ? kUnitsPerDay[unit] : 0;
}

}  // namespace

double toElapsedTime(const DateTimeOptions& options, const QString& date) {
    const QDateTime point = readDate(options, date);
    // A readable date goes through elapsedOfPoint, which applies the castToET1 rule to dates
    // before the reference.
    return point.isValid() ? elapsedOfPoint(options, point) : unreadableDate(options);
}

double toET(void* options, const char* date) {
    return toElapsedTime(optionsOf(options), QString::fromUtf8(date));
}

double etAdd(void* options, double et, double years, double months, double days) {
    const DateTimeOptions& owner = optionsOf(options);
    const QDateTime point = pointOfElapsed(owner, et);
    if (!point.isValid()) return missingNumber();
    return elapsedOfPoint(owner, shiftPoint(point, years, months, days));
}

double etDiffInMonth(void* options, double x, double y) {
    return ofPoints(options, x, y, monthsBetween);
}

double etDiffInYear(void* options, double x, double y) {
    return ofPoints(options, x, y, yearsBetween);
}

double etWeekNumber(void* options, double x) {
    return ofPoint(options, x, [](const QDateTime& point) { return point.date().weekNumber(); });
}

double etDayOfWeek(void* options, double x) {
    return ofPoint(options, x, dateconversion::dayOfWeek);
}

double etFirstDayOfYear(void* options, double year, double dayOfWeek) {
    const DateTimeOptions& owner = optionsOf(options);
    QDate january1;
    qint64 days = 0;
    // firstWeekdayOfYear gives January 1 of the year and the offset in days to the first wanted
    // weekday.
    if (!firstWeekdayOfYear(year, dayOfWeek, january1, days)) return missingNumber();
    qint64 sinceReference = 0;
    if (!millisecondsSinceReference(owner, startOfDay(owner, january1), sinceReference))
        return missingNumber();
    const qint64 perDay = unitsPerDay(owner.elapsedTimeUnit);
    // Both cases are checked before the division below, so a week unit never divides and a
    // negative offset never truncates.
    if (sinceReference < 0 || perDay == 0) return -1.0;
    const qint64 unit = DateTimeOptions::unitMilliseconds(owner.elapsedTimeUnit);
    // With hours, an offset of 3 days and January 1 starting 864000000 ms after the reference: 3 *
    // 24 + 864000000 / 3600000 = 72 + 240 = 312.
    return static_cast<double>(days * perDay + sinceReference / unit);
}

void toETMixed(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args) {
    mixedargs::setNumber(result, toElapsedTime(self.options(), mixedargs::qtext(self, args, 0)));
}

void toETFMixed(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args) {
    const DateTimeOptions& options = self.options();
    const QDateTime point = readDate(options, mixedargs::qtext(self, args, 0));
    // The same reading as toET, except that fractionalElapsedOfPoint keeps the fraction of the
    // last unit.
    mixedargs::setNumber(result, point.isValid() ? fractionalElapsedOfPoint(options, point)
                                                 : unreadableDate(options));
}

void toDateMixed(const CatalogueCallback& self, mup::IValue& result,
                 const mup::ptr_val_type* args) {
    const DateTimeOptions& options = self.options();
    const double et = mixedargs::number(self, args, 0);
    // A null or unusable elapsed time gives an invalid point, which is written as the null text.
    mixedargs::setText(result, writeDate(options, pointOfElapsed(options, et)));
}

}  // namespace elapsedtimefunctions
