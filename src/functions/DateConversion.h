// Points in time for the date and elapsed-time functions, with the rules of an action's
// DateTimeOptions.
//
// An elapsed time is a number of units (DateTimeOptions::elapsedTimeUnit) since the reference
// instant; a date text is read and written with the effective date format. Points in time are
// UTC QDateTimes when the options say isUTC, local ones otherwise. An invalid QDateTime stands
// for "no point in time": the null or empty text, a text that does not read, the null number,
// NaN or an infinity, an elapsed time whose unit is unknown, and any point outside the range
// QDateTime covers (about 292 million years either side of 1970). The functions built on these
// give null for it.
//
// Whole numbers taken from doubles (shifts, offsets) are truncated toward zero to 32 bits
// (wholenumbers::toInt32) before use. Pure functions of their arguments, safe on any thread as
// long as the options are not being changed.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

class DateTimeOptions;

namespace dateconversion {

// The date text read with the effective format.
QDateTime readDate(const DateTimeOptions& options, const QString& text);
// The point written with the effective format; the null text for no point.
QString writeDate(const DateTimeOptions& options, const QDateTime& point);

// The point of an elapsed time: reference + et x unit milliseconds, truncated toward zero.
QDateTime pointOfElapsed(const DateTimeOptions& options, double et);
// The milliseconds from the reference to the point; false for no point (or a difference beyond
// 64 bits).
bool millisecondsSinceReference(const DateTimeOptions& options, const QDateTime& point,
                                qint64& milliseconds);
// The whole units from the reference to the point, truncated toward zero. A point before the
// reference, or an unknown unit, gives 0 when castToET1 is set and null otherwise; no point
// gives null.
double elapsedOfPoint(const DateTimeOptions& options, const QDateTime& point);
// The same without truncation.
double fractionalElapsedOfPoint(const DateTimeOptions& options, const QDateTime& point);

// The moment that starts the day (its midnight, or the first moment after a clock change that
// skips midnight), UTC or local as the options say.
QDateTime startOfDay(const DateTimeOptions& options, QDate day);

// QDate::addMonths for any count: the same day of the month, or the month's last day when the
// month is shorter. Invalid past the range of QDateTime (where QDate's own arithmetic would
// overflow).
QDate addMonths(QDate date, qint64 months);
// Years (as 12 months each), then months, then days, each count truncated; the time of day is
// kept (a local time that a clock change skips moves as QDateTime::addDays moves it). No point
// when a count is not a finite number (null included) or the result leaves the range.
QDateTime shiftPoint(const QDateTime& point, double years, double months, double days);

// January 1 of the year (truncated) and the days from it to the first day of that year whose
// day of the week is dayOfWeek (truncated; 0 Monday .. 6 Sunday). Counts outside 0..6 are kept
// as they come: dayOfWeek 9 gives two days more than dayOfWeek 2. False when there is no such
// day: an argument that is not a finite number (null included), the year 0, a year far outside
// the range.
bool firstWeekdayOfYear(double year, double dayOfWeek, QDate& january1, qint64& days);

// Monday 0 .. Sunday 6.
int dayOfWeek(const QDateTime& point);
// Calendar months and years from x to y; days and times do not count.
qint64 monthsBetween(const QDateTime& x, const QDateTime& y);
qint64 yearsBetween(const QDateTime& x, const QDateTime& y);

}  // namespace dateconversion
