// CompiledExpression and the compile driver.
#include <cstring>
#include <limits>
#include <new>

#include "common/exprjit/CodeGenerator.h"
#include "common/exprjit/ContextBody.h"
#include "common/exprjit/Diagnostics.h"
#include "common/exprjit/ExprJit.h"
#include "common/exprjit/Optimiser.h"
#include "common/exprjit/Parser.h"
#include "common/exprjit/SyntaxTree.h"
#include "common/exprjit/Zone.h"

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
    if (text.size() >= std::numeric_limits<std::uint32_t>::max()) return kErrorInvalidArgument;
    try {
        Diagnostics diagnostics(text, options, log);
        Zone zone;
        auto* program = zone.make<BlockNode>(0u);
        if (!program) return kErrorNoMemory;

        Parser parser(zone, context.body(), text, diagnostics);
        if (std::uint32_t error = parser.parseProgram(program)) return error;

        if (diagnostics.wants(kOptionDebugTree))
            diagnostics.dump(OutputLog::kMessageTreeInitial, dumpTree(program));
        if (std::uint32_t error = optimise(program, diagnostics)) return error;
        if (diagnostics.wants(kOptionDebugTree))
            diagnostics.dump(OutputLog::kMessageTreeFinal, dumpTree(program));

        Function function = nullptr;
        if (std::uint32_t error =
                generateFunction(program, parser.slotCount(), diagnostics, &function))
            return error;
        reset();
        function_ = function;
        return kErrorOk;
    } catch (const std::bad_alloc&) {
        return kErrorNoMemory;
    }
}

}  // namespace exprjit
