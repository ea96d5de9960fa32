// The number functions of the expression environment: rounding (ceil, floor, floor2, round,
// round2, roundUp, roundDown), sqr, the calendar helper nDaysInMonth, the earth distances hdist
// and hdist2, atan2, and the conversions between numbers and texts ftoa, itoa and atof.
//
// Every rounding function (and sqr) gives null when an argument is null. The plain forms serve
// muparser and the compiler; the muparserx forms of the functions of numbers are made with
// mixedargs::numbersToNumber, and hdist2, ftoa, itoa and atof, which take or give texts, exist in
// muparserx only. Pure functions, safe on any thread.
#pragma once

#include <muparserx/mpParser.h>

class CatalogueCallback;

namespace numberfunctions {

double ceilNumber(double x);
double floorNumber(double x);
// The largest multiple of y not above x (for y > 0).
double floor2(double x, double y);
// Half-way cases go up: floor(x + 0.5).
double roundNumber(double x);
// x rounded to `digits` decimal digits (negative: to tens, hundreds, ...); half-way cases away
// from zero.
double round2(double x, double digits);
// Away from zero.
double roundUp(double x, double digits);
// Toward zero.
double roundDown(double x, double digits);
double sqr(double x);
// Days of a month, February having 29 days in every year divisible by 4; 0 for a month outside
// 1..12; null when an argument is not finite.
double nDaysInMonth(double month, double year);
// Haversine distance in kilometres between two points given in degrees.
double hdist(double lat1, double lon1, double lat2, double lon2);
double atan2OrNull(double y, double x);

// hdist2(p1, p2): each argument a text "latitude longitude" (or separated by ';'); null when a
// text does not read.
void hdist2Mixed(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args);
// ftoa(x): a text is returned as it is; a number is written with six significant digits.
void ftoaMixed(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args);
// itoa(x): a text is returned as it is; a number is truncated toward zero and written.
void itoaMixed(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args);
// atof(x): a number is returned as it is; a text is read as a number (NaN when it does not read,
// null for the null text).
void atofMixed(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args);

}  // namespace numberfunctions
