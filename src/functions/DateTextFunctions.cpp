/*
 * Implements the date-text catalogue functions as CatalogueCallback bodies. Each reads its date
 * arguments as text with readDate under the callback's DateTimeOptions and works on QDateTime or
 * QDate through the dateconversion helpers. It then writes back either a date text through
 * writeDate, or a number or a boolean. A date that does not read, or a count that is not finite,
 * gives the null text for date results and the missing number for numeric ones. Every argument is
 * read before any check, so a type conflict in a later argument is raised even when the date is
 * missing.
 */
#include "functions/DateTextFunctions.h"

#include <cmath>

#include "functions/DateConversion.h"
#include "functions/DateTimeOptions.h"
#include "functions/MixedArguments.h"
#include "functions/WholeNumbers.h"
#include "host/NumberFormat.h"

namespace datetextfunctions {

namespace {

using namespace dateconversion;

QDateTime dateArgument(const CatalogueCallback& self, const mup::ptr_val_type* args, int index) {
    return readDate(self.options(), mixedargs::qtext(self, args, index));
}

void setDate(const CatalogueCallback& self, mup::IValue& result, const QDateTime& point) {
    mixedargs::setText(result, writeDate(self.options(), point));
}

void setStartOfDay(const CatalogueCallback& self, mup::IValue& result, QDate day) {
    // A day that is not valid yields no point, and so the null text, rather than a start of day.
    setDate(self, result, day.isValid() ? startOfDay(self.options(), day) : QDateTime());
}

// The null number for no point, else the integer that `measure` gives.
template <typename Measure>
void setOfDate(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args,
               Measure measure) {
    const QDateTime point = dateArgument(self, args, 0);
    // The date functions with a numeric result give the missing number, not an integer, for a date
    // that does not read.
    if (point.isValid())
        mixedargs::setInteger(result, measure(point));
    else
        mixedargs::setNumber(result, missingNumber());
}

// The null number when either date has no point, else what `compare` gives of the two (an
// integer or a boolean).
template <typename Compare>
void setOfDates(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args,
                Compare compare) {
    const QDateTime x = dateArgument(self, args, 0);
    const QDateTime y = dateArgument(self, args, 1);
    // The lambda's return type decides the result's type: an int_type for the differences and a
    // bool for the comparisons.
    if (x.isValid() && y.isValid())
        result = compare(x, y);
    else
        mixedargs::setNumber(result, missingNumber());
}

// The last day of the period of `months` months that starts `periods` periods after `first`.
void setEndOfPeriod(const CatalogueCallback& self, mup::IValue& result,
                    const mup::ptr_val_type* args, QDate first, int months) {
    const double periods = mixedargs::number(self, args, 1);
    if (!first.isValid() || !std::isfinite(periods)) {
        setDate(self, result, QDateTime());
        return;
    }
    // Adding one more period than asked and stepping back a day gives the period's last day.
    // Monthly, with first 2024-01-01 and periods 0, the shift is 1, giving 2024-02-01 and then
    // 2024-01-31; periods -1 gives 2023-12-31.
    const qint64 shift = (static_cast<qint64>(wholenumbers::toInt32(periods)) + 1) * months;
    // addMonths gives an invalid date out of range, and QDate::addDays keeps it invalid, so the
    // result is the null text.
    setStartOfDay(self, result, dateconversion::addMonths(first, shift).addDays(-1));
}

// The first day of the month of the date argument (invalid for no point).
QDate firstOfMonth(const CatalogueCallback& self, const mup::ptr_val_type* args) {
    const QDate date = dateArgument(self, args, 0).date();
    return date.isValid() ? QDate(date.year(), date.month(), 1) : QDate();
}

}  // namespace

void dateAddMixed(const CatalogueCallback& self, mup::IValue& result,
                  const mup::ptr_val_type* args) {
    const QDateTime point = dateArgument(self, args, 0);
    const double years = mixedargs::number(self, args, 1);
    const double months = mixedargs::number(self, args, 2);
    const double days = mixedargs::number(self, args, 3);
    // No point passes through unchanged, so writeDate returns the null text.
    setDate(self, result, point.isValid() ? shiftPoint(point, years, months, days) : point);
}

void dateAddSMixed(const CatalogueCallback& self, mup::IValue& result,
                   const mup::ptr_val_type* args) {
    const QDateTime point = dateArgument(self, args, 0);
    const double seconds = mixedargs::number(self, args, 1);
    const bool shiftable = point.isValid() && std::isfinite(seconds);
    // Seconds are truncated toward zero: 90.9 shifts by 90.
    setDate(self, result, shiftable ? point.addSecs(wholenumbers::toInt32(seconds)) : QDateTime());
}

void datePrintMixed(const CatalogueCallback& self, mup::IValue& result,
                    const mup::ptr_val_type* args) {
    const QDateTime point = dateArgument(self, args, 0);
    const QString format = mixedargs::qtext(self, args, 1);
    // Only a null format text is refused; an empty one is still handed to toString.
    const bool printable = point.isValid() && !format.isNull();
    mixedargs::setText(result, printable ? point.toString(format) : QString());
}

void dateEOMMixed(const CatalogueCallback& self, mup::IValue& result,
                  const mup::ptr_val_type* args) {
    setEndOfPeriod(self, result, args, firstOfMonth(self, args), 1);
}

void dateEOQMixed(const CatalogueCallback& self, mup::IValue& result,
                  const mup::ptr_val_type* args) {
    QDate first = firstOfMonth(self, args);
    // Moves to the quarter's first month: May gives (5-1)/3*3+1 = 4, which is April 1. With
    // periods 0 the shift is 3 months, ending on June 30.
    if (first.isValid()) first = QDate(first.year(), (first.month() - 1) / 3 * 3 + 1, 1);
    setEndOfPeriod(self, result, args, first, 3);
}

void dateFirstDayOfYearMixed(const CatalogueCallback& self, mup::IValue& result,
                             const mup::ptr_val_type* args) {
    QDate january1;
    qint64 days = 0;
    const double year = mixedargs::number(self, args, 0);
    const double dayOfWeek = mixedargs::number(self, args, 1);
    const bool found = firstWeekdayOfYear(year, dayOfWeek, january1, days);
    // When there is no such day, the invalid QDate gives the null text.
    setStartOfDay(self, result, found ? january1.addDays(days) : QDate());
}

void dateWeekNumberMixed(const CatalogueCallback& self, mup::IValue& result,
                         const mup::ptr_val_type* args) {
    // QDate::weekNumber gives the ISO 8601 week.
    setOfDate(self, result, args, [](const QDateTime& point) { return point.date().weekNumber(); });
}

void dateDayOfWeekMixed(const CatalogueCallback& self, mup::IValue& result,
                        const mup::ptr_val_type* args) {
    setOfDate(self, result, args, dateconversion::dayOfWeek);
}

void dateDiffInMonthMixed(const CatalogueCallback& self, mup::IValue& result,
                          const mup::ptr_val_type* args) {
    setOfDates(self, result, args, [](const QDateTime& x, const QDateTime& y) {
        return static_cast<mup::int_type>(monthsBetween(x, y));
    });
}

void dateDiffInYearMixed(const CatalogueCallback& self, mup::IValue& result,
                         const mup::ptr_val_type* args) {
    setOfDates(self, result, args, [](const QDateTime& x, const QDateTime& y) {
        return static_cast<mup::int_type>(yearsBetween(x, y));
    });
}

void dateDiffInDayMixed(const CatalogueCallback& self, mup::IValue& result,
                        const mup::ptr_val_type* args) {
    setOfDates(self, result, args, [](const QDateTime& x, const QDateTime& y) {
        // Whole calendar days between the dates; the times of day do not count.
        return static_cast<mup::int_type>(x.date().daysTo(y.date()));
    });
}

void dateDiffInSecondMixed(const CatalogueCallback& self, mup::IValue& result,
                           const mup::ptr_val_type* args) {
    setOfDates(self, result, args, [](const QDateTime& x, const QDateTime& y) {
        // Seconds between the two instants, times of day included.
        return static_cast<mup::int_type>(x.secsTo(y));
    });
}

void dateLTMixed(const CatalogueCallback& self, mup::IValue& result,
                 const mup::ptr_val_type* args) {
    // Only the calendar dates are compared; dateTimeLT and dateTimeLE below compare full instants.
    setOfDates(self, result, args,
               [](const QDateTime& x, const QDateTime& y) { return x.date() < y.date(); });
}

void dateLEMixed(const CatalogueCallback& self, mup::IValue& result,
                 const mup::ptr_val_type* args) {
    setOfDates(self, result, args,
               [](const QDateTime& x, const QDateTime& y) { return x.date() <= y.date(); });
}

void dateTimeLTMixed(const CatalogueCallback& self, mup::IValue& result,
                     const mup::ptr_val_type* args) {
    setOfDates(self, result, args, [](const QDateTime& x, const QDateTime& y) { return x < y; });
}

void dateTimeLEMixed(const CatalogueCallback& self, mup::IValue& result,
                     const mup::ptr_val_type* args) {
    setOfDates(self, result, args, [](const QDateTime& x, const QDateTime& y) { return x <= y; });
}

}  // namespace datetextfunctions
