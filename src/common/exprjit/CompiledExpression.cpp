// CompiledExpression and the compile driver.
#include <cstring>

#include "common/exprjit/CodeGenerator.h"
#include "common/exprjit/Compilation.h"
#include "common/exprjit/ExprJit.h"

namespace exprjit {

namespace {

// Marks an expression without generated code and is never released; calling it writes nothing to
// the result.
void emptyFunction(double*, void*) {}

}  // namespace

CompiledExpression::CompiledExpression() noexcept : function_(emptyFunction) {}

CompiledExpression::~CompiledExpression() {
    reset();
}

CompiledExpression::CompiledExpression(CompiledExpression&& other) noexcept
    : function_(other.function_) {
    // The source gets the empty function back, so its destructor has nothing to release.
    other.function_ = emptyFunction;
}

CompiledExpression& CompiledExpression::operator=(CompiledExpression&& other) noexcept {
    // Self-assignment is skipped; otherwise reset would release the very function being assigned.
    if (this != &other) {
        reset();
        function_ = other.function_;
        other.function_ = emptyFunction;
    }
    return *this;
}

void CompiledExpression::reset() noexcept {
    // The empty function is static, so only generated code goes back to the runtime.
    if (function_ != emptyFunction) releaseFunction(function_);
    function_ = emptyFunction;
}

bool CompiledExpression::isCompiled() const noexcept {
    return function_ != emptyFunction;
}

std::uint32_t CompiledExpression::compile(const CompilerContext& context, const char* text,
                                          std::uint32_t options, OutputLog* log) {
    // A null text is refused before strlen could be called on it.
    if (!text) return kErrorInvalidArgument;
    return compile(context, std::string_view(text, std::strlen(text)), options, log);
}

std::uint32_t CompiledExpression::compile(const CompilerContext& context, std::string_view text,
                                          std::uint32_t options, OutputLog* log) {
    Function function = nullptr;
    if (std::uint32_t error =
            compileFunction(context, text, options, log, generateFunction, &function))
        return error;
    // Replacement happens only after a successful compile: on any error the previously compiled
    // function stays in place and is still callable.
    reset();
    function_ = function;
    return kErrorOk;
}

}  // namespace exprjit
