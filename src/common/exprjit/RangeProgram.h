// RangeProgram: the value of an optimised expression as a flat program over value ranges
// (RangeArithmetic), so that a filter's verdict on a block is a short loop without allocation.
//
// Built from the program's tree: its value is that of its last statement (descending into a
// last block); a program without a value is the quiet NaN, as the generated code stores. The
// statements before it only read variables, so they do not change the value. The steps are in
// postorder on an operand stack, with the deeper operand of each binary node evaluated first so
// that the stack stays shallow (its depth grows with the logarithm of the tree's size, not with
// its height); a tree that would need more than kMaxDepth entries, or that assigns a variable,
// gives `anything()`.
//
// Immutable after construction; `evaluate` may run on several threads at once.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "common/exprjit/ExprJit.h"
#include "common/exprjit/SyntaxTree.h"

namespace exprjit {

class RangeProgram {
  public:
    static constexpr std::uint32_t kMaxDepth = 64;

    RangeProgram() = default;
    // Throws std::bad_alloc when memory runs out.
    explicit RangeProgram(const BlockNode* program);

    // What the program's value can be when the context variable at byte offset `o` takes its
    // values in `ranges[o / 8]`. Allocates nothing.
    ValueRange evaluate(const ValueRange* ranges) const noexcept;

  private:
    enum class StepKind : std::uint8_t { kConstant, kVariable, kUnary, kBinary, kInlineForm };
    struct Step {
        StepKind kind;
        std::uint8_t op = 0;        // kUnary, kBinary: operator; kInlineForm: the InlineForm
        std::uint8_t operands = 0;  // kInlineForm: argument count
        bool swapped = false;       // kBinary: the right operand is below the left one
        std::int32_t index = 0;     // kVariable: index into the ranges
        ValueRange value{};         // kConstant
    };

    // Stack entries each node needs to be evaluated (Sethi-Ullman numbers).
    using Needs = std::unordered_map<const Node*, std::uint32_t>;

    static std::uint32_t measure(const Node* node, Needs& needs);
    void emit(const Node* node, const Needs& needs);
    void emitConstant(const ValueRange& value);

    std::vector<Step> steps_;
    bool understood_ = false;
};

}  // namespace exprjit
