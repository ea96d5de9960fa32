/*
 * Scalar double implementations of the language's operators and functions, one small function
 * each. Comparisons and logical operators return 1.0 for true and 0.0 for false, and `isTrue`
 * defines truth for the logical operators, excluding zero of either sign and the missing-number
 * bit pattern.
 */
#include "common/exprjit/Helpers.h"

#include "common/exprjit/ExprJit.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace exprjit::helpers {

namespace {
double truth(bool value) {
    return value ? 1.0 : 0.0;
}
bool isNan(double x) {
    // NaN is the only value that compares unequal to itself.
    return x != x;
}
}  // namespace

double negate(double x) {
    return -x;
}
double logicalNot(double x) {
    // True only for zero of either sign, since -0.0 == 0.0; any NaN gives 0.0.
    return truth(x == 0.0);
}
double isInf(double x) {
    return truth(std::isinf(x));
}

double signBit(double x) {
    std::uint64_t bits;
    // The sign is read from the raw bits, so signBit(-0.0) is 1.0 although -0.0 < 0.0 is false.
    std::memcpy(&bits, &x, sizeof bits);
    return truth((bits >> 63) != 0);
}

double round(double x) {
    double down = std::floor(x);
    // Halves round upward: round(2.5) is 3.0, and round(-2.5) gives floor -3.0 with difference
    // 0.5, so -2.0.
    return x - down >= 0.5 ? down + 1.0 : down;
}

double roundEven(double x) {
    // Under the default rounding mode ties go to even, so 2.5 becomes 2.0 and 3.5 becomes 4.0.
    return std::nearbyint(x);
}
double trunc(double x) {
    return std::trunc(x);
}
double floor(double x) {
    return std::floor(x);
}
double ceil(double x) {
    return std::ceil(x);
}
double abs(double x) {
    return std::fabs(x);
}
double exp(double x) {
    return std::exp(x);
}
double ln(double x) {
    return std::log(x);
}
double log2(double x) {
    return std::log2(x);
}
double log10(double x) {
    return std::log10(x);
}
double sqrt(double x) {
    return std::sqrt(x);
}
double frac(double x) {
    // Measured from the floor, so frac(-1.25) is 0.75, not -0.25.
    return x - std::floor(x);
}
double recip(double x) {
    return 1.0 / x;
}
double sin(double x) {
    return std::sin(x);
}
double cos(double x) {
    return std::cos(x);
}
double tan(double x) {
    return std::tan(x);
}
double sinh(double x) {
    return std::sinh(x);
}
double cosh(double x) {
    return std::cosh(x);
}
double tanh(double x) {
    return std::tanh(x);
}
double asin(double x) {
    return std::asin(x);
}
double acos(double x) {
    return std::acos(x);
}
double atan(double x) {
    return std::atan(x);
}

double equal(double a, double b) {
    return truth(a == b);
}
double notEqual(double a, double b) {
    return truth(a != b);
}
double less(double a, double b) {
    return truth(a < b);
}
double lessEqual(double a, double b) {
    return truth(a <= b);
}
double greater(double a, double b) {
    return truth(a > b);
}
double greaterEqual(double a, double b) {
    return truth(a >= b);
}
double add(double a, double b) {
    return a + b;
}
double subtract(double a, double b) {
    return a - b;
}
double multiply(double a, double b) {
    return a * b;
}
double divide(double a, double b) {
    return a / b;
}
double fmod(double a, double b) {
    return std::fmod(a, b);
}
double avg(double a, double b) {
    return (a + b) * 0.5;
}

double min(double a, double b) {
    // When either operand is NaN the sum yields a NaN; otherwise ties pick b, so min(0.0, -0.0) is
    // -0.0 and min(-0.0, 0.0) is 0.0.
    if (isNan(a) || isNan(b)) return a + b;
    return b <= a ? b : a;
}

double max(double a, double b) {
    // Same NaN rule as `min`; on equal operands the second one is returned.
    if (isNan(a) || isNan(b)) return a + b;
    return b >= a ? b : a;
}

double pow(double a, double b) {
    return std::pow(a, b);
}
double atan2(double a, double b) {
    return std::atan2(a, b);
}
double hypot(double a, double b) {
    return std::hypot(a, b);
}
double copySign(double a, double b) {
    return std::copysign(a, b);
}

bool isTrue(double x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    // NaN != 0.0 holds, so every NaN except the exact missing-number bit pattern counts as true.
    return x != 0.0 && bits != kMissingNumberBits;
}
double logicalAnd(double a, double b) {
    // Both operands are tested with `isTrue`, and the result is 1.0 or 0.0.
    return truth(isTrue(a) && isTrue(b));
}
double logicalOr(double a, double b) {
    return truth(isTrue(a) || isTrue(b));
}

}  // namespace exprjit::helpers
