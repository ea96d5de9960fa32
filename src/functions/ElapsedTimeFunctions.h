// The elapsed-time functions of the expression environment: toET, toETF and toDate convert
// between date texts and elapsed times; etAdd, etDayOfWeek, etWeekNumber, etDiffInMonth,
// etDiffInYear and etFirstDayOfYear work on elapsed times. Elapsed times are numbers of units
// since the reference of the action's DateTimeOptions (see DateConversion.h for the rules).
//
// toET, etAdd, etDiffInMonth, etDiffInYear, etWeekNumber, etDayOfWeek and etFirstDayOfYear exist
// in muparser too: the plain forms below take the DateTimeOptions first (as void*, the user
// data of muparser's DefineFunUserData) and serve both engines. toETF and toDate are muparserx
// only. Every result is a number; the null number, NaN or an infinity as an elapsed time, and
// an elapsed time whose unit is unknown, give null.
//
// Pure functions of their arguments and the options; safe on any thread that does not change
// the options.
#pragma once

#include <muparserx/mpParser.h>

#include <QString>

class CatalogueCallback;
class DateTimeOptions;

namespace elapsedtimefunctions {

// The whole elapsed time of a date text. The null or empty text, or a text that does not read,
// gives 0 when castToET2 is set and null otherwise; a date before the reference follows
// castToET1.
double toElapsedTime(const DateTimeOptions& options, const QString& date);

// toET(date) in muparser: `date` is UTF-8.
double toET(void* options, const char* date);
// etAdd(et,y,M,d): years, then months (keeping the day, or taking the month's last day), then
// days; the result before the reference follows castToET1. Null when a count is null.
double etAdd(void* options, double et, double years, double months, double days);
// etDiffInMonth(x,y), etDiffInYear(x,y): calendar months or years from x to y.
double etDiffInMonth(void* options, double x, double y);
double etDiffInYear(void* options, double x, double y);
// etWeekNumber(x): the ISO 8601 week, 1 to 53.
double etWeekNumber(void* options, double x);
// etDayOfWeek(x): Monday 0 .. Sunday 6.
double etDayOfWeek(void* options, double x);
// etFirstDayOfYear(y,dow): the elapsed time of the first day of year y that is a dow, counted
// from the start of January 1 (whole units of a second, minute, hour or day); -1 when that day
// starts before the reference or the unit is the week. Null when there is no such day (the
// year 0, a year that is not a finite number).
double etFirstDayOfYear(void* options, double year, double dayOfWeek);

void toETMixed(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args);
// toETF(date): as toET, without truncating the units.
void toETFMixed(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args);
// toDate(et): the date text of an elapsed time; the null text for null.
void toDateMixed(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args);

}  // namespace elapsedtimefunctions
