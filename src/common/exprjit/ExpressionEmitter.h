// ExpressionEmitter: emits the code that computes an optimised syntax tree, either for one row
// with scalar double instructions (the row function of CompiledExpression) or for several rows
// at once with packed ones (the block filter of CompiledBlockFilter).
//
// Lanes: scalar (SSE2 `sd` forms, one row), SSE2 (2 rows in an xmm register) and AVX2 (4 rows
// in a ymm register, VEX three-operand forms). Every lane computes, bit for bit, what the scalar
// code computes for its row, because both are this one emitter: rounding uses SSE4.1 `roundsd` /
// `roundpd` (or its VEX form) when allowed, else an inline SSE2 sequence with the same results;
// min and max are `minsd`/`minpd` (the second operand when either is NaN); a division by an exact
// power of two is a multiplication; inline forms of context functions are bit tests and selects.
// Comparisons, `!`, `&&`, `||` and the inline tests stay lane masks (all ones where true) until a
// consumer needs their number (1.0, or -1.0 for isFinite), so that a filter made of comparisons
// costs one compare per comparison.
//
// Operations that call a function (exp, the logarithms, trigonometry, pow, atan2, hypot, context
// functions without an inline form) are emitted as calls with the platform's C convention in the
// scalar lanes only; `computesInline` says whether a tree has none, which the packed lanes
// require.
//
// Each context variable is loaded by the caller's `load` at its first use and kept in a register
// afterwards; a `var` never given a value reads as quiet NaN. Constants go to the function's
// constant pool once each.
//
// One object per emission of one function; not thread-safe.
#pragma once

#include <asmjit/x86.h>

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "common/exprjit/SyntaxTree.h"

namespace exprjit {

// One operation in its scalar, SSE2 packed and AVX (VEX) packed encodings.
struct LaneInstruction {
    asmjit::InstId scalar;
    asmjit::InstId sse;
    asmjit::InstId avx;
};

class ExpressionEmitter {
  public:
    enum class Lanes : std::uint8_t { kScalar, kSse2, kAvx2 };

    // Emits the load of a context variable's values for the current rows into a new register.
    using Load = std::function<void(const Symbol&, const asmjit::x86::Vec&)>;

    // `slotCount`: Parser::slotCount of the tree.
    ExpressionEmitter(asmjit::x86::Compiler& cc, Lanes lanes, bool sse41, std::uint32_t slotCount,
                      Load load);

    // Whether every operation of `program` is computed without a call.
    static bool computesInline(const Node* program);

    static std::uint32_t laneCount(Lanes lanes);

    // Emits the evaluation of `program` and returns the register of its value (quiet NaN for a
    // program without a value).
    asmjit::x86::Vec value(const BlockNode* program);

    // Emits the evaluation of `program` and returns a register whose lane is all ones where the
    // value is true (neither 0 of either sign nor the missing number; every other NaN is true)
    // and all zeros elsewhere.
    asmjit::x86::Vec truthLanes(const BlockNode* program);

    // After `value`: the variables the program assigned, with the registers of their values.
    std::vector<std::pair<const Symbol*, asmjit::x86::Vec>> writtenVariables() const;

  private:
    struct Value;
    struct Slot {
        const Symbol* symbol = nullptr;
        asmjit::x86::Vec reg;
        bool loaded = false;
        bool written = false;
    };

    Value onNode(const Node* node);
    Value onVariable(const Symbol* symbol);
    Value assign(const Symbol* symbol, const Value& value);
    Value onUnary(std::uint32_t op, const Value& operand);
    Value onBinary(const BinaryNode* node);
    Value onCall(const CallNode* node);
    Value inlineForm(std::uint32_t form, const Value* x);
    Value call(const void* function, const Value* arguments, std::uint32_t count);

    // Operands.
    asmjit::x86::Vec newRegister();
    asmjit::x86::Mem constant(double value);            // an operand of arithmetic and comparisons
    asmjit::x86::Mem bitsConstant(std::uint64_t bits);  // an operand of the bitwise operations
    asmjit::x86::Vec inRegister(const Value& value);
    asmjit::x86::Vec copyOf(const Value& value);
    asmjit::x86::Vec consume(const Value& value);
    asmjit::Operand source(const Value& value);
    asmjit::x86::Vec number(const Value& value);
    Value settled(const Value& value);

    // target = target `op` operand, in the lanes' encoding.
    void apply(const LaneInstruction& inst, const asmjit::x86::Vec& target,
               const asmjit::Operand& operand);
    void applyCompare(const asmjit::x86::Vec& target, const asmjit::Operand& operand,
                      std::uint32_t predicate);
    // target = op(operand), for the instructions whose result does not read the target's lanes
    // (square root, rounding, moves).
    void into(const LaneInstruction& inst, const asmjit::x86::Vec& target,
              const asmjit::Operand& operand);
    void into(const LaneInstruction& inst, const asmjit::x86::Vec& target,
              const asmjit::Operand& operand, const asmjit::Imm& parameter);
    asmjit::InstId encoding(const LaneInstruction& inst) const;

    asmjit::x86::Vec operate(const LaneInstruction& inst, const Value& a, const Value& b);
    asmjit::x86::Vec compareLanes(const Value& a, const Value& b, std::uint32_t predicate);
    asmjit::x86::Vec rounded(const Value& x, std::uint32_t mode);
    asmjit::x86::Vec bitsEqualLanes(const Value& x, std::uint64_t pattern);
    asmjit::x86::Vec anyNaNLanes(const Value& x);
    asmjit::x86::Vec finiteLanes(const Value& x);
    asmjit::x86::Vec truthOf(const Value& x);
    Value select(const asmjit::x86::Vec& condition, const Value& whenSet, const Value& whenClear);

    asmjit::x86::Compiler& cc_;
    const Lanes lanes_;
    const bool sse41_;
    std::vector<Slot> slots_;
    Load load_;
    std::map<std::uint64_t, asmjit::x86::Mem> constants_;
    std::map<std::uint64_t, asmjit::x86::Mem> masks_;
};

}  // namespace exprjit
