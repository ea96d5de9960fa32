// Optimiser: one pass over the syntax tree, children first.
//
// An operation whose operands are all immediates becomes an immediate, computed with the operator
// table's `evaluate` functions (the helper table). A binary operation with one immediate operand
// that is neutral for it by the table's no-op flags (x + 0, 0 + x, x - 0, x * 1, 1 * x, x / 1,
// pow(x, 1)) becomes its other operand; the match is exact: -0.0 counts as 0, NaN never matches.
// Calls of context functions are never folded.
//
// Works in place on one compile's tree; not thread-safe.
#pragma once

#include <cstdint>

#include "common/exprjit/Diagnostics.h"
#include "common/exprjit/SyntaxTree.h"

namespace exprjit {

// kErrorOk, or the error code of an operation that has no folding rule.
std::uint32_t optimise(BlockNode* program, Diagnostics& diagnostics);

}  // namespace exprjit
