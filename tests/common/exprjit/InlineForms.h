// The context functions of the compiler's inline forms (isNull, nvl, ...), written as plain C++
// over the bits of their arguments, for tests that compile them inline or as calls.
#pragma once

#include <vector>

#include "ReferenceExpression.h"
#include "common/exprjit/ExprJit.h"

namespace exprjit::test {

struct FormFunction {
    TestFunction name;
    const void* address;
    InlineForm form;
};

// One function per inline form.
const std::vector<FormFunction>& formFunctions();

// standardContext with every form function, registered with its inline form (`inlined`) or as a
// plain function of doubles.
CompilerContext formContext(bool inlined);

}  // namespace exprjit::test
