// BlockCodeGenerator: turns an optimised syntax tree into the function of a CompiledBlockFilter,
// `std::uint32_t fn(std::uint32_t* selection, const double* const* columns, std::uint32_t
// rowCount)`, which appends the index of every row whose value is true to `selection` and returns
// how many it appended.
//
// Two forms, chosen per expression:
// - Packed (every operation inline, see ExpressionEmitter): the loop takes 4 rows at a time with
//   AVX2 when the processor has it and kOptionDisableAVX2 is not given, else 2 rows with SSE2.
//   A full group appends its rows branch-free (a table of lane offsets by lane mask, one store);
//   the last rows, fewer than a group, are copied into a zero-padded stack buffer and run through
//   the same code, their extra lanes masked off, so nothing past a column's end is read and
//   nothing past the selection's rowCount entries is written.
// - Row by row (the expression calls a function: exp, the logarithms, trigonometry, pow, atan2,
//   hypot, a context function without an inline form): the scalar lanes of the same emitter in a
//   loop over single rows. Calls dominate such rows; their order is the rows' order.
//
// Code lives in the process-wide code runtime (CodeRuntime.h). Generation uses only per-call
// state; the generated function keeps none.
#pragma once

#include <cstdint>

#include "common/exprjit/Diagnostics.h"
#include "common/exprjit/ExprJit.h"
#include "common/exprjit/SyntaxTree.h"

namespace exprjit {

// Generates the block filter of `program` (whose variables use `slotCount` slots). kErrorOk and
// the function in `out`, or kErrorNoMemory when no function could be made.
std::uint32_t generateBlockFilter(const BlockNode* program, std::uint32_t slotCount,
                                  Diagnostics& diagnostics, CompiledBlockFilter::Function* out);

// Gives the code of a function made by generateBlockFilter back to the runtime.
void releaseBlockFilter(CompiledBlockFilter::Function function);

}  // namespace exprjit
