// FilterAnalysis: the optimised tree of a row filter and the verdict it gives on a block.
#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "common/exprjit/Compilation.h"
#include "common/exprjit/ExprJit.h"
#include "common/exprjit/RangeArithmetic.h"
#include "common/exprjit/RangeProgram.h"
#include "common/exprjit/SyntaxTree.h"

namespace exprjit {

namespace {

// Adds the offset of every context variable read under `node` to `offsets` (unsorted, repeated).
void collectVariables(const Node* node, std::vector<std::int32_t>& offsets) {
    // A variable node contributes only when its symbol is a context variable; other variables are
    // skipped, and the walk returns here instead of visiting children.
    if (node->kind == NodeKind::kVar) {
        const Symbol* symbol = static_cast<const VarNode*>(node)->symbol;
        if (symbol->isContextVariable) offsets.push_back(symbol->offset);
        return;
    }
    forEachChild(node, [&](const Node* child) { collectVariables(child, offsets); });
}

}  // namespace

// The context-variable offsets the filter reads (sorted and distinct once built) and the range
// program that `decide` evaluates over a block's value ranges.
struct FilterAnalysis::Program {
    std::vector<std::int32_t> variableOffsets;
    RangeProgram value;
};

// With no program, `decide` answers kSomeRowsMayPass and `variableOffsets` returns an empty list.
FilterAnalysis::FilterAnalysis() noexcept : program_(nullptr) {}

FilterAnalysis::~FilterAnalysis() {
    delete program_;
}

// The source is left without a program, so its destructor deletes nothing.
FilterAnalysis::FilterAnalysis(FilterAnalysis&& other) noexcept : program_(other.program_) {
    other.program_ = nullptr;
}

FilterAnalysis& FilterAnalysis::operator=(FilterAnalysis&& other) noexcept {
    // The self-move check keeps the program from being deleted before it is taken over.
    if (this != &other) {
        delete program_;
        program_ = other.program_;
        other.program_ = nullptr;
    }
    return *this;
}

std::uint32_t FilterAnalysis::build(const CompilerContext& context, std::string_view text,
                                    std::uint32_t options, OutputLog* log) {
    try {
        Compilation compilation(context, text, options, log);
        // On a compilation error the previous program, if any, stays in place.
        if (std::uint32_t error = compilation.build()) return error;

        auto program = std::make_unique<Program>();
        std::vector<std::int32_t>& offsets = program->variableOffsets;
        collectVariables(compilation.program(), offsets);
        // Sorting and then erasing adjacent repeats leaves distinct ascending offsets, e.g. {8, 0,
        // 8} becomes {0, 8}.
        std::sort(offsets.begin(), offsets.end());
        offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
        program->value = RangeProgram(compilation.program());

        // The old program is replaced only after the new one is fully built, so an error or
        // allocation failure earlier keeps the previous state.
        delete program_;
        program_ = program.release();
        return kErrorOk;
    } catch (const std::bad_alloc&) {
        return kErrorNoMemory;
    }
}

const std::vector<std::int32_t>& FilterAnalysis::variableOffsets() const noexcept {
    // A static empty vector lets the returned reference stay valid when there is no program.
    static const std::vector<std::int32_t> kNone;
    return program_ ? program_->variableOffsets : kNone;
}

BlockVerdict FilterAnalysis::decide(const ValueRange* ranges) const noexcept {
    if (!program_) return BlockVerdict::kSomeRowsMayPass;
    const ValueRange value = program_->value.evaluate(ranges);
    // A range that cannot be true rules out every row; one that cannot be false admits every row;
    // anything else needs the rows checked.
    if (!ranges::mayBeTrue(value)) return BlockVerdict::kNoRowPasses;
    if (!ranges::mayBeFalse(value)) return BlockVerdict::kEveryRowPasses;
    return BlockVerdict::kSomeRowsMayPass;
}

}  // namespace exprjit
