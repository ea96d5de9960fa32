// CompilerAlignment: muparser made to compute as the expression compiler does on a row, so that
// a numeric expression gives one result whichever engine runs it (useJIT on or off, or the
// compiler refusing another part of it).
//
// muparser's optimiser is off: it rewrites arithmetic (a product by a constant becomes a
// multiply-add, operands change places), which changes the last bit of some results, the sign
// of a zero and which NaN comes out; the compiler computes each operation as written, apart
// from folding operations on constants and dropping `+ 0` and `* 1`. And the built-in functions
// both engines have are redone with the compiler's meaning (its helpers, where it calls one):
//
//   log       the base-10 logarithm, as log10 (muparser's own is the natural one, which the
//             name ln keeps);
//   min, max  the processor's minimum and maximum: when either operand is NaN (a missing
//             value included) the second operand, and of 0 and -0 the second; more than two
//             arguments are taken from the left;
//   log2      correctly rounded (muparser's own divides logarithms, one unit off at times);
//   abs       the magnitude, with the sign bit cleared (muparser's own keeps it on -0);
//   avg       the sum from the first argument on over the count (muparser's own starts its
//             sum at 0, so -0 and -0 average to 0).
//
// A name that a variable already has is left alone, as for the module's functions.
// Free function; call while building the parser.
#pragma once

#include <muParserBase.h>

void alignWithCompiler(mu::ParserBase& parser);
