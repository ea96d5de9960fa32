/*
 * Converts between date texts, elapsed-time numbers and QDateTime points under an action's
 * DateTimeOptions. Texts go through the effective format, and elapsed times go through the
 * reference instant and the unit's milliseconds. Calendar steps go through a month index computed
 * in 64 bits, and years are checked against kYearsInRange before a QDate is built from them.
 */
#include "functions/DateConversion.h"

#include <algorithm>
#include <cmath>

#include "functions/DateTimeOptions.h"
#include "functions/WholeNumbers.h"
#include "host/NumberFormat.h"

namespace dateconversion {

namespace {

using wholenumbers::toInt32;

// QDateTime covers a little more than 292 million years either side of 1970; dates beyond this
// are refused before QDate or QDateTime arithmetic could overflow on them.
constexpr qint64 kYearsInRange = 290000000;

bool yearInRange(qint64 year) {
    return year >= -kYearsInRange && year <= kYearsInRange;
}

// Rounds toward minus infinity for a positive b: floorDivide(-1, 12) is -1, where plain division
// gives 0.
qint64 floorDivide(qint64 a, qint64 b) {
    return a / b - (a % b < 0 ? 1 : 0);
}

Qt::TimeSpec timeSpecOf(const DateTimeOptions& options) {
    return options.isUTC ? Qt::UTC : Qt::LocalTime;
}

double beforeReference(const DateTimeOptions& options) {
    return options.castToET1 != 0 ? 0.0 : missingNumber();
}

}  // namespace

QDateTime readDate(const DateTimeOptions& options, const QString& text) {
    if (text.isEmpty()) return QDateTime();
    // A text that does not match the format gives an invalid point.
    QDateTime point = QDateTime::fromString(text, options.effectiveFormat());
    // The clock fields are UTC ones: this also accepts times that a local clock change skips.
    if (options.isUTC) point.setTimeSpec(Qt::UTC);
    return point;
}

QString writeDate(const DateTimeOptions& options, const QDateTime& point) {
    if (!point.isValid()) return QString();
    return point.toString(options.effectiveFormat());
}

bool millisecondsSinceReference(const DateTimeOptions& options, const QDateTime& point,
                                qint64& milliseconds) {
    // The validity check comes first, so toMSecsSinceEpoch is never asked of no point. The builtin
    // returns true on overflow.
    return point.isValid() &&
           !__builtin_sub_overflow(point.toMSecsSinceEpoch(), options.reference(), &milliseconds);
}

QDateTime pointOfElapsed(const DateTimeOptions& options, double et) {
    const qint64 unit = DateTimeOptions::unitMilliseconds(options.elapsedTimeUnit);
    // With reference 0, et 1.5 and a unit of 1000, this is 1500 ms.
    const double milliseconds =
        static_cast<double>(options.reference()) + et * static_cast<double>(unit);
    // Also refuses NaN (the null number included) and the infinities.
    constexpr double kTwoTo63 = 9223372036854775808.0;
    // Checked before toInt64 so that the conversion fits in 64 bits.
    if (unit == 0 || !(std::fabs(milliseconds) < kTwoTo63)) return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(wholenumbers::toInt64(milliseconds), timeSpecOf(options));
}

double elapsedOfPoint(const DateTimeOptions& options, const QDateTime& point) {
    qint64 difference = 0;
    if (!millisecondsSinceReference(options, point, difference)) return missingNumber();
    const qint64 unit = DateTimeOptions::unitMilliseconds(options.elapsedTimeUnit);
    if (difference < 0 || unit == 0) return beforeReference(options);
    // Integer division truncates: 2500 ms in a 1000 ms unit gives 2.
    return static_cast<double>(difference / unit);
}

double fractionalElapsedOfPoint(const DateTimeOptions& options, const QDateTime& point) {
    qint64 difference = 0;
    if (!millisecondsSinceReference(options, point, difference)) return missingNumber();
    const qint64 unit = DateTimeOptions::unitMilliseconds(options.elapsedTimeUnit);
    if (difference < 0 || unit == 0) return beforeReference(options);
    return static_cast<double>(difference) / static_cast<double>(unit);
}

QDateTime startOfDay(const DateTimeOptions& options, QDate day) {
    return day.startOfDay(timeSpecOf(options));
}

QDate addMonths(QDate date, qint64 months) {
    if (!date.isValid()) return date;
    // Months counted from January of the year 0 of astronomers, which QDate calls -1 (it has
    // no year 0).
    const qint64 year = date.year() < 0 ? date.year() + 1 : date.year();
    // For March 2024 plus 11 months: 2024*12 + 2 + 11 = 24301, so floorDivide gives year 2025 and
    // month 2.
    const qint64 month = year * 12 + (date.month() - 1) + months;
    qint64 newYear = floorDivide(month, 12);
    const int newMonth = static_cast<int>(month - newYear * 12) + 1;
    // Astronomical year 0 and earlier shift back to QDate's numbering: January of year 1 minus one
    // month gives December of year -1.
    if (newYear <= 0) --newYear;
    // Checked before the casts to int and the QDate constructor.
    if (!yearInRange(newYear)) return QDate();
    const int lastDay = QDate(static_cast<int>(newYear), newMonth, 1).daysInMonth();
    return QDate(static_cast<int>(newYear), newMonth, std::min(date.day(), lastDay));
}

QDateTime shiftPoint(const QDateTime& point, double years, double months, double days) {
    if (!std::isfinite(years) || !std::isfinite(months) || !std::isfinite(days)) return QDateTime();
    // Years become months in 64 bits. An invalid date from the first step stays invalid through
    // the second and is caught below.
    QDate date = addMonths(point.date(), static_cast<qint64>(toInt32(years)) * 12);
    date = addMonths(date, toInt32(months));
    if (!date.isValid()) return QDateTime();
    date = date.addDays(toInt32(days));
    if (!yearInRange(date.year())) return QDateTime();
    // QDateTime's own step, which moves a local time that a clock change skips.
    return point.addDays(point.date().daysTo(date));
}

bool firstWeekdayOfYear(double year, double dayOfWeek, QDate& january1, qint64& days) {
    if (!std::isfinite(year) || !std::isfinite(dayOfWeek)) return false;
    const qint64 y = toInt32(year);
    if (!yearInRange(y)) return false;
    january1 = QDate(static_cast<int>(y), 1, 1);
    // QDate has no year 0, so year 0 fails here.
    if (!january1.isValid()) return false;
    // QDate counts Monday 1 to Sunday 7, while dayOfWeek here is 0-based. With January 1 on a
    // Friday (5) and dayOfWeek 0, this gives -4, then 3 after adding 7, which is January 4.
    days = static_cast<qint64>(toInt32(dayOfWeek)) - january1.dayOfWeek() + 1;
    if (days < 0) days += 7;
    return true;
}

int dayOfWeek(const QDateTime& point) {
    return point.date().dayOfWeek() - 1;
}

qint64 monthsBetween(const QDateTime& x, const QDateTime& y) {
    const QDate from = x.date();
    const QDate to = y.date();
    // From 2023-11-30 to 2024-01-01: 12 + 1 - 11 = 2.
    return (static_cast<qint64>(to.year()) - from.year()) * 12 + to.month() - from.month();
}

qint64 yearsBetween(const QDateTime& x, const QDateTime& y) {
    return static_cast<qint64>(y.date().year()) - x.date().year();
}

}  // namespace dateconversion
