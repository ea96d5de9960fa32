// The helper functions of the expression compiler: the value of
// every operation of the operator table on plain doubles. Constant folding evaluates with them; the
// generated code calls the ones that are not computed inline (see OpInfo::callsHelper).
//
// Pure functions of their arguments; safe on any thread.
#pragma once

namespace exprjit::helpers {

double negate(double x);
double logicalNot(double x);
double isInf(double x);
double signBit(double x);
double round(double x);
double roundEven(double x);
double trunc(double x);
double floor(double x);
double ceil(double x);
double abs(double x);
double exp(double x);
double ln(double x);
double log2(double x);
double log10(double x);
double sqrt(double x);
double frac(double x);
double recip(double x);
double sin(double x);
double cos(double x);
double tan(double x);
double sinh(double x);
double cosh(double x);
double tanh(double x);
double asin(double x);
double acos(double x);
double atan(double x);

double equal(double a, double b);
double notEqual(double a, double b);
double less(double a, double b);
double lessEqual(double a, double b);
double greater(double a, double b);
double greaterEqual(double a, double b);
double add(double a, double b);
double subtract(double a, double b);
double multiply(double a, double b);
double divide(double a, double b);
double fmod(double a, double b);
double avg(double a, double b);
double min(double a, double b);
double max(double a, double b);
double pow(double a, double b);
double atan2(double a, double b);
double hypot(double a, double b);
double copySign(double a, double b);
// 1.0 when both (either) operands are true, else 0.0; a value is true when it is neither 0 nor
// the missing number (isTrue).
double logicalAnd(double a, double b);
double logicalOr(double a, double b);

bool isTrue(double x);

}  // namespace exprjit::helpers
