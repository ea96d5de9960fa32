// RangeProgram: the value of an optimised expression as a flat program over value ranges
// (RangeArithmetic), so that a filter's verdict on a block is a short loop without allocation.
//
// Built from the program's tree: its value is that of its last statement (descending into a
// last block); a program without a value is the quiet NaN, as the generated code stores. The
// statements before it only read variables, so they do not change the value. The steps are in
// postorder on an operand stack, with the operand that needs the most entries evaluated first,
// so that the stack stays shallow (its depth grows with the logarithm of the tree's size, not
// with its height); a tree that would need more than kMaxDepth entries, or that assigns a
// variable, gives `anything()`.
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
    static constexpr std::uint32_t kMaxOperands = 3;  // the most an inline form takes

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
        std::uint8_t operands = 0;  // operations: how many values they take from the stack
        // Operations: the operand number of each value on the stack, the deepest one first (the
        // operand needing the most entries is evaluated first).
        std::uint8_t order[kMaxOperands] = {0, 1, 2};
        std::int32_t index = 0;  // kVariable: index into the ranges
        ValueRange value{};      // kConstant
    };

    // Stack entries each node needs to be evaluated (generalised Sethi-Ullman numbers).
    using Needs = std::unordered_map<const Node*, std::uint32_t>;

    static std::uint32_t measure(const Node* node, Needs& needs);
    void emit(const Node* node, const Needs& needs);
    void emitConstant(const ValueRange& value);
    // The value of the operation `step` on its operands, in operand order.
    static ValueRange apply(const Step& step, const ValueRange* operands);

    std::vector<Step> steps_;
    bool understood_ = false;
};

}  // namespace exprjit
