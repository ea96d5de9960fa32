/*
 * Maps each operation of the expression language from the ranges its operands can take to a range
 * covering every result the generated code can give. Private helpers build ranges (the empty set,
 * an interval, a 0/1 boolean) and test them (holds zero, reaches an infinity, may be finite).
 * arithmetic() finishes each numeric result by widening NaN bounds to the infinities and setting
 * the NaN flags from whether any NaN came in or the operation can be invalid. The public unary,
 * binary and inlineForm switch on the operator or form code, and return anything() for codes they
 * do not list. Composite operations such as mod, avg and recip chain the primitive ones, so their
 * bounds follow the same rules. Nothing keeps state between calls.
 */
#include "common/exprjit/RangeArithmetic.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "common/exprjit/OperatorTable.h"

namespace exprjit::ranges {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The C library's exp and logarithms are not always correctly rounded (nor, then, monotone to the
// last bit); bounds computed with them move outwards by this many units in the last place.
constexpr int kLibraryUlps = 4;

// min is +inf and max is -inf, so hasNumbers is false. join() with this range returns the other
// range unchanged, because min(+inf, x) is x and max(-inf, x) is x.
ValueRange nothing() {
    return {kInf, -kInf, false, false};
}

ValueRange numbers(double lo, double hi) {
    return {lo, hi, false, false};
}

// 0 where `canBeFalse`, 1 where `canBeTrue`: the results of the comparisons and tests.
ValueRange boolean(bool canBeFalse, bool canBeTrue) {
    // Both flags give [0, 1], only canBeFalse gives [0, 0], only canBeTrue gives [1, 1], and
    // neither gives [1, 0], which is the empty set.
    return numbers(canBeFalse ? 0.0 : 1.0, canBeTrue ? 1.0 : 0.0);
}

bool anyNaN(const ValueRange& r) {
    return r.mayHoldMissing || r.mayHoldNaN;
}

// -0.0 <= 0.0 holds, so a range touching either zero counts.
bool containsZero(const ValueRange& r) {
    return hasNumbers(r) && r.min <= 0.0 && r.max >= 0.0;
}

bool onlyZero(const ValueRange& r) {
    return hasNumbers(r) && r.min == 0.0 && r.max == 0.0;
}

bool reachesInfinity(const ValueRange& r) {
    return hasNumbers(r) && (r.min == -kInf || r.max == kInf);
}

// Only a single infinite point, such as [inf, inf], is excluded; [1, inf] may still be finite.
bool mayBeFinite(const ValueRange& r) {
    return hasNumbers(r) && !(r.min == r.max && std::isinf(r.min));
}

ValueRange join(const ValueRange& a, const ValueRange& b) {
    return {std::min(a.min, b.min), std::max(a.max, b.max), a.mayHoldMissing || b.mayHoldMissing,
            a.mayHoldNaN || b.mayHoldNaN};
}

// The result of an arithmetic operation: its numbers `r` (a bound that came out NaN, from
// infinities meeting, widens to the infinity), any NaN in (`nanIn`) giving NaNs of every
// pattern, and `invalid` the default NaN of an invalid operation.
ValueRange arithmetic(ValueRange r, bool nanIn, bool invalid) {
    // For example, [inf, inf] + [-inf, -inf] gives a NaN min bound, which becomes -inf.
    if (std::isnan(r.min)) r.min = -kInf;
    if (std::isnan(r.max)) r.max = kInf;
    r.mayHoldMissing = nanIn;
    r.mayHoldNaN = nanIn || invalid;
    return r;
}

double widened(double value, double direction) {
    // nextafter toward an infinity leaves that infinity unchanged, so infinite bounds stay put.
    for (int i = 0; i < kLibraryUlps; ++i) value = std::nextafter(value, direction);
    return value;
}

// [f(min), f(max)] for a non-decreasing `f` computed exactly as the generated code does.
ValueRange monotone(double (*f)(double), const ValueRange& x) {
    // An empty x gives no numbers, only the NaN flags that came in.
    ValueRange r = hasNumbers(x) ? numbers(f(x.min), f(x.max)) : nothing();
    return arithmetic(r, anyNaN(x), false);
}

// --- Arithmetic ---------------------------------------------------------------------------------

ValueRange add(const ValueRange& a, const ValueRange& b) {
    if (!hasNumbers(a) || !hasNumbers(b))
        return arithmetic(nothing(), anyNaN(a) || anyNaN(b), false);
    // inf + -inf needs one side reaching +inf and the other -inf. With a=[0, inf] and b=[-inf, 0]
    // this is set, and the bounds are [-inf, inf].
    const bool invalid = (a.max == kInf && b.min == -kInf) || (a.min == -kInf && b.max == kInf);
    return arithmetic(numbers(a.min + b.min, a.max + b.max), anyNaN(a) || anyNaN(b), invalid);
}

ValueRange subtract(const ValueRange& a, const ValueRange& b) {
    if (!hasNumbers(a) || !hasNumbers(b))
        return arithmetic(nothing(), anyNaN(a) || anyNaN(b), false);
    // inf - inf needs both sides reaching the same infinity. The low bound subtracts b's largest
    // value and the high bound b's smallest.
    const bool invalid = (a.max == kInf && b.max == kInf) || (a.min == -kInf && b.min == -kInf);
    return arithmetic(numbers(a.min - b.max, a.max - b.min), anyNaN(a) || anyNaN(b), invalid);
}

// The smallest and largest of the four corner values; any NaN corner (zero meeting an infinity)
// gives every number.
ValueRange corners(double c0, double c1, double c2, double c3) {
    // A product or quotient over two intervals takes its extremes at the corners. For example,
    // [-2, 3] * [4, 5] has corners -8, -10, 12 and 15, giving [-10, 15].
    if (std::isnan(c0) || std::isnan(c1) || std::isnan(c2) || std::isnan(c3))
        return numbers(-kInf, kInf);
    return numbers(std::min(std::min(c0, c1), std::min(c2, c3)),
                   std::max(std::max(c0, c1), std::max(c2, c3)));
}

ValueRange multiply(const ValueRange& a, const ValueRange& b) {
    const bool nanIn = anyNaN(a) || anyNaN(b);
    if (!hasNumbers(a) || !hasNumbers(b)) return arithmetic(nothing(), nanIn, false);
    // 0 * inf is NaN even when zero lies inside an interval rather than at a corner. For example,
    // [-1, 1] * [1, inf] has no NaN corner but still sets invalid.
    const bool invalid =
        (containsZero(a) && reachesInfinity(b)) || (containsZero(b) && reachesInfinity(a));
    return arithmetic(corners(a.min * b.min, a.min * b.max, a.max * b.min, a.max * b.max), nanIn,
                      invalid);
}

ValueRange divide(const ValueRange& a, const ValueRange& b) {
    const bool nanIn = anyNaN(a) || anyNaN(b);
    if (!hasNumbers(a) || !hasNumbers(b)) return arithmetic(nothing(), nanIn, false);
    // A divisor that may be zero (of either sign) gives infinities of either sign and 0 / 0.
    if (containsZero(b)) return arithmetic(numbers(-kInf, kInf), nanIn, true);
    // With a zero divisor excluded, inf / inf is the only invalid quotient left.
    const bool invalid = reachesInfinity(a) && reachesInfinity(b);
    return arithmetic(corners(a.min / b.min, a.min / b.max, a.max / b.min, a.max / b.max), nanIn,
                      invalid);
}

// minsd and maxsd: a when it is strictly less (greater) than b, else b; so b whenever either
// is a NaN.
ValueRange minimumOrMaximum(bool minimum, const ValueRange& a, const ValueRange& b) {
    ValueRange r = nothing();
    if (hasNumbers(a) && hasNumbers(b)) {
        // Componentwise. min([1, 5], [3, 4]) gives [1, 4].
        r = minimum ? numbers(std::min(a.min, b.min), std::min(a.max, b.max))
                    : numbers(std::max(a.min, b.min), std::max(a.max, b.max));
    }
    // A NaN in a makes the instruction return b, so all of b's numbers can come out.
    if (anyNaN(a) && hasNumbers(b)) r = join(r, numbers(b.min, b.max));
    // The NaN flags come from b alone: a NaN in a yields b, and a NaN in b is returned as it is.
    r.mayHoldMissing = b.mayHoldMissing;
    r.mayHoldNaN = b.mayHoldNaN;
    return r;
}

ValueRange absolute(const ValueRange& x) {
    ValueRange r = nothing();
    if (hasNumbers(x)) {
        // A range crossing zero folds onto its larger side. [-3, 2] gives [0, 3].
        if (x.min >= 0.0)
            r = numbers(x.min, x.max);
        else if (x.max <= 0.0)
            r = numbers(-x.max, -x.min);
        else
            r = numbers(0.0, std::max(-x.min, x.max));
    }
    // Clearing the sign bit never makes the missing number (its sign bit is set).
    r.mayHoldNaN = anyNaN(x);
    return r;
}

ValueRange copySign(const ValueRange& a, const ValueRange& b) {
    const ValueRange magnitude = absolute(a);
    ValueRange r = nothing();
    if (hasNumbers(magnitude)) {
        // A NaN b may carry either sign bit, so both signs are admitted. A lower bound at or below
        // zero admits the negative magnitudes.
        if (anyNaN(b) || (hasNumbers(b) && b.min <= 0.0))
            r = join(r, numbers(-magnitude.max, -magnitude.min));
        if (anyNaN(b) || (hasNumbers(b) && b.max >= 0.0))
            r = join(r, numbers(magnitude.min, magnitude.max));
    }
    // Only a NaN in a gives a NaN result; b contributes nothing but its sign.
    return arithmetic(r, anyNaN(a), false);
}

ValueRange squareRoot(const ValueRange& x) {
    ValueRange r = nothing();
    // The part of x below zero adds only the invalid NaN. [-4, 9] gives [0, 3] with both NaN flags
    // set.
    if (hasNumbers(x) && x.max >= 0.0)
        r = numbers(std::sqrt(std::max(x.min, 0.0)), std::sqrt(x.max));
    return arithmetic(r, anyNaN(x), hasNumbers(x) && x.min < 0.0);
}

ValueRange exponential(const ValueRange& x) {
    ValueRange r = nothing();
    // exp is increasing, so the lower bound is stepped down and the upper bound up, even where exp
    // is exact.
    if (hasNumbers(x)) r = numbers(widened(std::exp(x.min), -kInf), widened(std::exp(x.max), kInf));
    return arithmetic(r, anyNaN(x), false);
}

// ln, log2, log10: increasing on [0, +inf], -inf at zero, NaN below.
ValueRange logarithm(double (*f)(double), const ValueRange& x) {
    ValueRange r = nothing();
    if (hasNumbers(x) && x.max >= 0.0)
        r = numbers(x.min <= 0.0 ? -kInf : widened(f(x.min), -kInf), widened(f(x.max), kInf));
    return arithmetic(r, anyNaN(x), hasNumbers(x) && x.min < 0.0);
}

// --- Conditions ---------------------------------------------------------------------------------

// a < b (strict) or a <= b; 0 whenever either side is a NaN.
ValueRange less(const ValueRange& a, const ValueRange& b, bool orEqual) {
    const bool both = hasNumbers(a) && hasNumbers(b);
    // a < b can hold when a's smallest value is below b's largest. With a=[1, 2] and b=[3, 4] it
    // is never false, giving [1, 1].
    const bool canBeTrue = both && (orEqual ? a.min <= b.max : a.min < b.max);
    const bool canBeFalse =
        anyNaN(a) || anyNaN(b) || (both && (orEqual ? a.max > b.min : a.max >= b.min));
    return boolean(canBeFalse, canBeTrue);
}

// a == b, or a != b (`negated`), which is true whenever either side is a NaN.
ValueRange equal(const ValueRange& a, const ValueRange& b, bool negated) {
    const bool both = hasNumbers(a) && hasNumbers(b);
    // Overlapping intervals can be equal. They are always equal only when both are the same single
    // point.
    const bool overlap = both && a.min <= b.max && b.min <= a.max;
    const bool alwaysEqual = both && a.min == a.max && b.min == b.max && a.min == b.min;
    const bool unequal = anyNaN(a) || anyNaN(b) || (both && !alwaysEqual);
    return negated ? boolean(overlap, unequal) : boolean(unequal, overlap);
}

ValueRange logical(bool conjunction, const ValueRange& a, const ValueRange& b) {
    // A conjunction can be true only when both sides can be true, and false when either can be
    // false. A disjunction is the dual.
    if (conjunction) return boolean(mayBeFalse(a) || mayBeFalse(b), mayBeTrue(a) && mayBeTrue(b));
    return boolean(mayBeFalse(a) && mayBeFalse(b), mayBeTrue(a) || mayBeTrue(b));
}

// --- Inline forms -------------------------------------------------------------------------------

// `whenChosen` joined into `r` when `chosen`.
ValueRange joinIf(const ValueRange& r, bool chosen, const ValueRange& whenChosen) {
    return chosen ? join(r, whenChosen) : r;
}

ValueRange square(const ValueRange& x) {
    ValueRange r = nothing();
    if (hasNumbers(x)) {
        // The square's largest value is at an endpoint. A range straddling zero has 0 as its least
        // square: [-3, 2] gives [0, 9], while [2, 3] gives [4, 9].
        const double high = std::max(x.min * x.min, x.max * x.max);
        r = numbers(containsZero(x) ? 0.0 : std::min(x.min * x.min, x.max * x.max), high);
    }
    return arithmetic(r, anyNaN(x), false);
}

}  // namespace

ValueRange anything() {
    return {-kInf, kInf, true, true};
}

ValueRange constant(double value) {
    // A NaN immediate gives no numbers and exactly one of the two flags, chosen by its bit
    // pattern.
    if (!std::isnan(value)) return numbers(value, value);
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    ValueRange r = nothing();
    r.mayHoldMissing = bits == kMissingNumberBits;
    r.mayHoldNaN = !r.mayHoldMissing;
    return r;
}

ValueRange sanitised(const ValueRange& range) {
    // Unlike arithmetic(), the caller's NaN flags are kept as given, and an empty range stays
    // empty.
    ValueRange r = range;
    if (std::isnan(r.min)) r.min = -kInf;
    if (std::isnan(r.max)) r.max = kInf;
    return r;
}

bool hasNumbers(const ValueRange& range) {
    // A NaN bound makes this comparison false, which is why caller ranges pass through sanitised()
    // first.
    return range.min <= range.max;
}

bool mayBeTrue(const ValueRange& range) {
    // [0, 0] with no NaN flags is never true, so it is always false.
    return range.mayHoldNaN || (hasNumbers(range) && !onlyZero(range));
}

bool mayBeFalse(const ValueRange& range) {
    return range.mayHoldMissing || containsZero(range);
}

ValueRange unary(std::uint32_t op, const ValueRange& x) {
    switch (op) {
        case kOpNeg:
            // Negation swaps and negates the bounds: [1, 3] gives [-3, -1].
            return arithmetic(hasNumbers(x) ? numbers(-x.max, -x.min) : nothing(), anyNaN(x),
                              false);
        case kOpNot:  // 1 when x == 0; a NaN is not 0
            return boolean(anyNaN(x) || (hasNumbers(x) && !onlyZero(x)), containsZero(x));
        case kOpIsInf:
            return boolean(anyNaN(x) || mayBeFinite(x), reachesInfinity(x));
        case kOpSignBit:  // the sign bit of a NaN may be either
            return boolean(anyNaN(x) || (hasNumbers(x) && x.max >= 0.0),
                           anyNaN(x) || (hasNumbers(x) && x.min <= 0.0));
        case kOpRound:
        case kOpRoundEven:
        case kOpTrunc:
        case kOpFloor:
        case kOpCeil:
            // The operator table's own evaluate1 is the function applied, so no ulps are added.
            return monotone(opInfo(op).evaluate1, x);
        case kOpAbs:
            return absolute(x);
        case kOpExp:
            return exponential(x);
        case kOpLn:
            // The cast selects the double overload of std::log for the function pointer.
            return logarithm(static_cast<double (*)(double)>(std::log), x);
        case kOpLog2:
            return logarithm(static_cast<double (*)(double)>(std::log2), x);
        case kOpLog:
        case kOpLog10:
            return logarithm(static_cast<double (*)(double)>(std::log10), x);
        case kOpSqrt:
            return squareRoot(x);
        case kOpFrac:  // x - floor(x): a number in [0, 1]; inf - inf for the infinities
            return arithmetic(hasNumbers(x) ? numbers(0.0, 1.0) : nothing(), anyNaN(x),
                              reachesInfinity(x));
        case kOpRecip:
            // A divisor range that holds zero therefore yields every number and the NaN flags.
            return divide(constant(1.0), x);
        default:
            return anything();
    }
}

ValueRange binary(std::uint32_t op, const ValueRange& a, const ValueRange& b) {
    switch (op) {
        case kOpAdd:
            return add(a, b);
        case kOpSub:
            return subtract(a, b);
        case kOpMul:
            return multiply(a, b);
        case kOpDiv:
            return divide(a, b);
        case kOpMod:  // computed as a - trunc(a / b) * b
            // For example, with a=[5, 7] and b=[2, 2], a / b is [2.5, 3.5], truncated to [2, 3],
            // times b gives [4, 6], and a minus that gives [-1, 3].
            return subtract(a, multiply(monotone(opInfo(kOpTrunc).evaluate1, divide(a, b)), b));
        case kOpAvg:
            // [2, 4] avg [6, 8] is [8, 12] * 0.5, giving [4, 6].
            return multiply(add(a, b), constant(0.5));
        case kOpMin:
            return minimumOrMaximum(true, a, b);
        case kOpMax:
            return minimumOrMaximum(false, a, b);
        case kOpCopySign:
            return copySign(a, b);
        case kOpEq:
            return equal(a, b, false);
        case kOpNe:
            return equal(a, b, true);
        case kOpLt:
            return less(a, b, false);
        case kOpLe:
            return less(a, b, true);
        case kOpGt:
            // a > b holds exactly when b < a, and likewise for >= with <=.
            return less(b, a, false);
        case kOpGe:
            return less(b, a, true);
        case kOpAnd:
            return logical(true, a, b);
        case kOpOr:
            return logical(false, a, b);
        default:
            return anything();
    }
}

ValueRange inlineForm(std::uint32_t form, const ValueRange* x) {
    switch (form) {
        case kInlineIsNull:
            // True only for the missing number; a number or another NaN gives 0.
            return boolean(hasNumbers(x[0]) || x[0].mayHoldNaN, x[0].mayHoldMissing);
        case kInlineIsNaN:  // exactly the module's NaN pattern; other NaNs give 0
            return boolean(hasNumbers(x[0]) || anyNaN(x[0]), x[0].mayHoldNaN);
        case kInlineIsFinite: {
            const bool infiniteOrNaN = reachesInfinity(x[0]) || anyNaN(x[0]);
            // The result is -1 for a finite value and 0 otherwise. [1, 2] gives [-1, -1], and [1,
            // inf] gives [-1, 0].
            return numbers(mayBeFinite(x[0]) ? -1.0 : 0.0, infiniteOrNaN ? 0.0 : -1.0);
        }
        case kInlineIsTrue:
            return boolean(mayBeFalse(x[0]), mayBeTrue(x[0]));
        case kInlineNot: {
            // Unlike kOpNot, a missing operand is not counted as nonzero here; it passes through
            // to the result as the missing number.
            ValueRange r = boolean(x[0].mayHoldNaN || (hasNumbers(x[0]) && !onlyZero(x[0])),
                                   containsZero(x[0]));
            r.mayHoldMissing = x[0].mayHoldMissing;
            return r;
        }
        case kInlineSquare:
            return square(x[0]);
        case kInlineNvl:
            // x0 minus the missing number, with x1 joined in when x0 may be missing.
            return joinIf({x[0].min, x[0].max, false, x[0].mayHoldNaN}, x[0].mayHoldMissing, x[1]);
        case kInlineNvl2:
            // x2 when x0 may be missing, and x1 when it may be a number or another NaN.
            return joinIf(joinIf(nothing(), x[0].mayHoldMissing, x[2]),
                          hasNumbers(x[0]) || x[0].mayHoldNaN, x[1]);
        case kInlineNanvl:
            // x0's numbers, with x1 joined in for any NaN.
            return joinIf(numbers(x[0].min, x[0].max), anyNaN(x[0]), x[1]);
        case kInlineNanvl2:
            // x2 when x0 may be a NaN, and x1 when it may be a number.
            return joinIf(joinIf(nothing(), anyNaN(x[0]), x[2]), hasNumbers(x[0]), x[1]);
        case kInlineFinitevl:
            // x0's whole interval is kept when any of it may be finite, and x1 is joined in when
            // x0 may be infinite or a NaN.
            return joinIf(mayBeFinite(x[0]) ? numbers(x[0].min, x[0].max) : nothing(),
                          reachesInfinity(x[0]) || anyNaN(x[0]), x[1]);
        case kInlineFinitevl2:
            // x1 when x0 may be finite, and x2 when it may be infinite or a NaN.
            return joinIf(joinIf(nothing(), mayBeFinite(x[0]), x[1]),
                          reachesInfinity(x[0]) || anyNaN(x[0]), x[2]);
        default:
            return anything();
    }
}

}  // namespace exprjit::ranges
