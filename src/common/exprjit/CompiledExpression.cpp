// CompiledExpression and the compile driver.
#include <cstring>
#include <new>

#include "common/exprjit/CodeGenerator.h"
#include "common/exprjit/Compilation.h"
#include "common/exprjit/ExprJit.h"

namespace exprjit {

namespace {

void emptyFunction(double*, void*) {}

}  // namespace

CompiledExpression::CompiledExpression() noexcept : function_(emptyFunction) {}

CompiledExpression::~CompiledExpression() {
    reset();
}

CompiledExpression::CompiledExpression(CompiledExpression&& other) noexcept
    : function_(other.function_) {
    other.function_ = emptyFunction;
}

CompiledExpression& CompiledExpression::operator=(CompiledExpression&& other) noexcept {
    if (this != &other) {
        reset();
        function_ = other.function_;
        other.function_ = emptyFunction;
    }
    return *this;
}

void CompiledExpression::reset() noexcept {
    if (function_ != emptyFunction) releaseFunction(function_);
    function_ = emptyFunction;
}

bool CompiledExpression::isCompiled() const noexcept {
    return function_ != emptyFunction;
}

std::uint32_t CompiledExpression::compile(const CompilerContext& context, const char* text,
                                          std::uint32_t options, OutputLog* log) {
    if (!text) return kErrorInvalidArgument;
    return compile(context, std::string_view(text, std::strlen(text)), options, log);
}

std::uint32_t CompiledExpression::compile(const CompilerContext& context, std::string_view text,
                                          std::uint32_t options, OutputLog* log) {
    try {
        Compilation compilation(context, text, options, log);
        if (std::uint32_t error = compilation.build()) return error;
        Function function = nullptr;
        if (std::uint32_t error = generateFunction(compilation.program(), compilation.slotCount(),
                                                   compilation.diagnostics(), &function))
            return error;
        reset();
        function_ = function;
        return kErrorOk;
    } catch (const std::bad_alloc&) {
        return kErrorNoMemory;
    }
}

}  // namespace exprjit
