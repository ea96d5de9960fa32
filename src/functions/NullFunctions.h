// The null, NaN and truth functions of the expression environment: the tests isNull, isNan,
// isFinite, isMissing and isTrue, the boolean `not`, and the replacements nvl, nvl2, nanvl,
// nanvl2, finitevl and finitevl2.
//
// Null is the double whose 64 bits are all ones and NaN the double with the bits
// 0xFFF8000000000000; both tests compare bits, while nanvl/nanvl2 take any NaN (null included).
// isFinite answers -1 for true. The plain forms (muparser and the compiler) take and give
// doubles; the muparserx forms also take texts where the function accepts them and give the
// muparserx types: integers for the tests, booleans for `not` and for isTrue of a number, and the
// chosen argument with its own type for the replacements.
// Pure functions, safe on any thread.
#pragma once

#include <muparserx/mpParser.h>

class CatalogueCallback;

namespace nullfunctions {

double isNull(double x);
double isNan(double x);
double isFinite(double x);
double isTrue(double x);
double logicalNot(double x);
double nvl(double a, double b);
double nvl2(double a, double b, double c);
double nanvl(double a, double b);
double nanvl2(double a, double b, double c);
double finitevl(double a, double b);
double finitevl2(double a, double b, double c);

void isNullMixed(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args);
void isNanMixed(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args);
void isFiniteMixed(const CatalogueCallback& self, mup::IValue& result,
                   const mup::ptr_val_type* args);
void isMissingMixed(const CatalogueCallback& self, mup::IValue& result,
                    const mup::ptr_val_type* args);
void isTrueMixed(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args);
void notMixed(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args);
void nvlMixed(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args);
void nvl2Mixed(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args);
void nanvlMixed(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args);
void nanvl2Mixed(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args);
void finitevlMixed(const CatalogueCallback& self, mup::IValue& result,
                   const mup::ptr_val_type* args);
void finitevl2Mixed(const CatalogueCallback& self, mup::IValue& result,
                    const mup::ptr_val_type* args);

}  // namespace nullfunctions
