// CodeGenerator: turns an optimised syntax tree into one native x86-64 function, emitted with
// asmjit's x86::Compiler (virtual registers, register allocation, a constant pool local to the
// function).
//
// The function is `void fn(double* pResult, void* pVariables)`. Each context variable is loaded
// from pVariables + its offset at its first use and kept in a register afterwards; the operations
// are the scalar lanes of ExpressionEmitter (SSE2, SSE4.1 rounding when the processor has it and
// kOptionDisableSSE4_1 is not given, helper and context-function calls with the platform's C
// convention, inline forms as bit tests and selects); written context variables are stored back
// and the program's value is stored at pResult (quiet NaN for a program without a value).
//
// Code lives in the process-wide code runtime (CodeRuntime.h). Generation uses only per-call
// state.
#pragma once

#include <cstdint>

#include "common/exprjit/CodeRuntime.h"
#include "common/exprjit/Diagnostics.h"
#include "common/exprjit/ExprJit.h"
#include "common/exprjit/SyntaxTree.h"

namespace exprjit {

// Generates the function of `program`, whose variables use `slotCount` slots (Parser::slotCount).
// kErrorOk and the function in `out`, or kErrorNoMemory when no function could be made.
std::uint32_t generateFunction(const BlockNode* program, std::uint32_t slotCount,
                               Diagnostics& diagnostics, CompiledExpression::Function* out);

// Gives the code of a function made by generateFunction back to the runtime.
void releaseFunction(CompiledExpression::Function function);

}  // namespace exprjit
