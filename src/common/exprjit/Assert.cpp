/*
 * Reports a failed EXPRJIT_ASSERT; abort ends the process without running exit handlers or
 * destructors.
 */
#include "common/exprjit/Assert.h"

#include <cstdio>
#include <cstdlib>

namespace exprjit {

void assertionFailed(const char* file, int line, const char* condition) {
    std::fprintf(stderr, "[exprjit] Assertion failed at %s (line %d):\n[exprjit] %s\n", file, line,
                 condition);
    std::abort();
}

}  // namespace exprjit
