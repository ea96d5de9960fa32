// RangeArithmetic: what every operation of the expression language can give, computed from what
// its operands can be.
//
// A ValueRange (ExprJit.h) stands for a set of doubles: the numbers in [min, max] (the two zeros
// count as one point; min > max is no number at all), plus possibly the missing number and
// possibly other NaNs. Each function here returns a range that holds every value the generated
// code can produce from operands drawn from its argument ranges, bit for bit as that code
// computes (SSE2 scalar arithmetic, minsd/maxsd, masks), so a verdict drawn from the result is
// sound. Where an operation is not modelled the result is `anything()`.
//
// Bounds of + - * / and sqrt are the same correctly rounded operations on the bounds, which is
// exact because rounding is monotone; the C library's exp and logarithms are widened by two ulps.
// A NaN operand may come out as a NaN of any pattern, the missing number included (negation and
// abs change a NaN's sign bit), so any NaN in gives both flags out.
//
// Pure functions; safe on any thread; nothing allocates.
#pragma once

#include <cstdint>

#include "common/exprjit/ExprJit.h"

namespace exprjit::ranges {

// Every double.
ValueRange anything();
// Exactly `value` (a NaN immediate is the missing number or another NaN by its bits).
ValueRange constant(double value);
// A range given by a caller, made safe to compute with: a NaN bound widens to the infinity.
ValueRange sanitised(const ValueRange& range);

bool hasNumbers(const ValueRange& range);
// Whether a row filter can be true (a number other than 0, or a NaN that is not missing) and
// whether it can be false (0 of either sign, or the missing number) on a value of the range.
bool mayBeTrue(const ValueRange& range);
bool mayBeFalse(const ValueRange& range);

// `op` is an operator table entry (OperatorTable.h).
ValueRange unary(std::uint32_t op, const ValueRange& x);
ValueRange binary(std::uint32_t op, const ValueRange& a, const ValueRange& b);
// A context function computed inline (InlineForm, ExprJit.h) on `arguments` (as many as the form
// takes); `anything()` for kInlineNone.
ValueRange inlineForm(std::uint32_t form, const ValueRange* arguments);

}  // namespace exprjit::ranges
