/*
 * Runs the front end of one compile. It checks the text's size, parses the text into a
 * zone-allocated block and optionally dumps the tree before and after optimisation, with the
 * optimiser run in between. program_ and slotCount_ are set only when every step succeeds, so a
 * failed build leaves them at their previous values.
 */
#include "common/exprjit/Compilation.h"

#include <limits>

#include "common/exprjit/Optimiser.h"
#include "common/exprjit/Parser.h"

namespace exprjit {

Compilation::Compilation(const CompilerContext& context, std::string_view text,
                         std::uint32_t options, OutputLog* log)
    : context_(context), text_(text), diagnostics_(text, options, log) {}

std::uint32_t Compilation::build() {
    // Text positions are kept as std::uint32_t, so a text of 4294967295 bytes or more is refused
    // here before parsing.
    if (text_.size() >= std::numeric_limits<std::uint32_t>::max()) return kErrorInvalidArgument;
    BlockNode* program = zone_.make<BlockNode>(0u);
    if (!program) return kErrorNoMemory;

    Parser parser(zone_, context_.body(), text_, diagnostics_);
    if (std::uint32_t error = parser.parseProgram(program)) return error;

    if (diagnostics_.wants(kOptionDebugTree))
        diagnostics_.dump(OutputLog::kMessageTreeInitial, dumpTree(program));
    if (std::uint32_t error = optimise(program, diagnostics_)) return error;
    if (diagnostics_.wants(kOptionDebugTree))
        diagnostics_.dump(OutputLog::kMessageTreeFinal, dumpTree(program));

    program_ = program;
    slotCount_ = parser.slotCount();
    return kErrorOk;
}

}  // namespace exprjit
