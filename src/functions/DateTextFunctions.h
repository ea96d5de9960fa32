// The date-text functions of the expression environment: dateAdd, dateAddS, datePrint, dateEOM,
// dateEOQ, dateFirstDayOfYear, dateWeekNumber, dateDayOfWeek, dateDiffInMonth, dateDiffInYear,
// dateDiffInDay, dateDiffInSecond, dateLT, dateLE, dateTimeLT and dateTimeLE.
//
// Date texts are read and written with the effective date format of the action's
// DateTimeOptions, as UTC times when isUTC and local ones otherwise (DateConversion.h). A null
// or unreadable text, a null count, or a result outside the range of QDateTime gives null: the
// null text for the functions that write a date, the null number for the others. Counts are
// integers, comparisons booleans.
//
// muparserx forms only; the date arguments must be texts and the counts numbers (the engine's
// type-conflict error otherwise). Pure functions of their arguments and the options; safe on any
// thread that does not change the options.
#pragma once

#include <muparserx/mpParser.h>

class CatalogueCallback;

namespace datetextfunctions {

// dateAdd(date,y,M,d): years, then months (keeping the day, or taking the month's last day),
// then days.
void dateAddMixed(const CatalogueCallback& self, mup::IValue& result,
                  const mup::ptr_val_type* args);
// dateAddS(date,s): seconds.
void dateAddSMixed(const CatalogueCallback& self, mup::IValue& result,
                   const mup::ptr_val_type* args);
// datePrint(date,format): the date written with a Qt date format of the call's own.
void datePrintMixed(const CatalogueCallback& self, mup::IValue& result,
                    const mup::ptr_val_type* args);
// dateEOM(date,x): the start of the last day of the month x months after the date's month.
void dateEOMMixed(const CatalogueCallback& self, mup::IValue& result,
                  const mup::ptr_val_type* args);
// dateEOQ(date,x): the start of the last day of the quarter x quarters after the date's.
void dateEOQMixed(const CatalogueCallback& self, mup::IValue& result,
                  const mup::ptr_val_type* args);
// dateFirstDayOfYear(y,dow): the start of the first day of year y that is a dow (0 Monday).
void dateFirstDayOfYearMixed(const CatalogueCallback& self, mup::IValue& result,
                             const mup::ptr_val_type* args);
// The ISO 8601 week (1 to 53) and the day of the week (Monday 0 .. Sunday 6).
void dateWeekNumberMixed(const CatalogueCallback& self, mup::IValue& result,
                         const mup::ptr_val_type* args);
void dateDayOfWeekMixed(const CatalogueCallback& self, mup::IValue& result,
                        const mup::ptr_val_type* args);
// From x to y: calendar months, calendar years, calendar days, seconds.
void dateDiffInMonthMixed(const CatalogueCallback& self, mup::IValue& result,
                          const mup::ptr_val_type* args);
void dateDiffInYearMixed(const CatalogueCallback& self, mup::IValue& result,
                         const mup::ptr_val_type* args);
void dateDiffInDayMixed(const CatalogueCallback& self, mup::IValue& result,
                        const mup::ptr_val_type* args);
void dateDiffInSecondMixed(const CatalogueCallback& self, mup::IValue& result,
                           const mup::ptr_val_type* args);
// The dates of x and y (times ignored): x before y, x not after y.
void dateLTMixed(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args);
void dateLEMixed(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args);
// The points in time: x before y, x not after y.
void dateTimeLTMixed(const CatalogueCallback& self, mup::IValue& result,
                     const mup::ptr_val_type* args);
void dateTimeLEMixed(const CatalogueCallback& self, mup::IValue& result,
                     const mup::ptr_val_type* args);

}  // namespace datetextfunctions
