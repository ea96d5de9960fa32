// CompiledBlockFilter: the block-at-a-time row filter (see BlockCodeGenerator for its code).
#include <utility>

#include "common/exprjit/BlockCodeGenerator.h"
#include "common/exprjit/Compilation.h"
#include "common/exprjit/ExprJit.h"

namespace exprjit {

namespace {

// Function of an empty filter: it selects no rows, and comparing against its address is how the
// object tells whether it owns generated code.
std::uint32_t selectNothing(std::uint32_t*, const double* const*, std::uint32_t) {
    return 0;
}

}  // namespace

CompiledBlockFilter::CompiledBlockFilter() noexcept : function_(selectNothing) {}

CompiledBlockFilter::~CompiledBlockFilter() {
    reset();
}

CompiledBlockFilter::CompiledBlockFilter(CompiledBlockFilter&& other) noexcept
    : function_(std::exchange(other.function_, selectNothing)) {}

CompiledBlockFilter& CompiledBlockFilter::operator=(CompiledBlockFilter&& other) noexcept {
    // Self-assignment is skipped, since reset would otherwise release the code that is about to be
    // kept.
    if (this != &other) {
        reset();
        function_ = std::exchange(other.function_, selectNothing);
    }
    return *this;
}

void CompiledBlockFilter::reset() noexcept {
    // Only generated code goes back to the runtime; the empty function is an ordinary static
    // function.
    if (function_ != selectNothing) releaseBlockFilter(function_);
    function_ = selectNothing;
}

bool CompiledBlockFilter::isCompiled() const noexcept {
    return function_ != selectNothing;
}

std::uint32_t CompiledBlockFilter::compile(const CompilerContext& context, std::string_view text,
                                           std::uint32_t options, OutputLog* log) {
    Function function = nullptr;
    if (std::uint32_t error =
            compileFunction(context, text, options, log, generateBlockFilter, &function))
        return error;
    // The old function is released only after the new one was made, so a failed compile leaves the
    // filter exactly as it was.
    reset();
    function_ = function;
    return kErrorOk;
}

}  // namespace exprjit
