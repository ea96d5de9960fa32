// Internal consistency checks of the expression compiler.
//
// A failed check prints "[exprjit] Assertion failed at FILE (line N):\n[exprjit] CONDITION\n" on
// stderr and aborts the process. No input text reaches a
// check: they guard the compiler's own invariants, never the user's expression.
#pragma once

namespace exprjit {

[[noreturn]] void assertionFailed(const char* file, int line, const char* condition);

}  // namespace exprjit

#define EXPRJIT_ASSERT(condition)                                                     \
    do {                                                                              \
        if (!(condition)) ::exprjit::assertionFailed(__FILE__, __LINE__, #condition); \
    } while (0)
