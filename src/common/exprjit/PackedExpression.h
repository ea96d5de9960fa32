// PackedExpression: emits the code that evaluates an optimised syntax tree for several rows at
// once with packed double instructions, and gives the lanes where the value is true.
//
// Two instruction sets: AVX2 (4 rows in a ymm register, VEX three-operand forms) and SSE2 (2 rows
// in an xmm register); rounding uses SSE4.1 `roundpd` (or its VEX form) when allowed, else the
// scalar generator's inline sequence in packed form. Every lane computes, bit for bit, what the
// scalar code (CodeGenerator) computes for its row: the same operations in the same order, min and
// max through `minpd`/`maxpd` (the second operand when either is NaN, as `minsd`), division by an
// exact power of two as a multiplication, inline forms of context functions as bit tests and
// selects. Comparisons, `!`, `&&`, `||` and the inline tests are kept as lane masks (all ones
// where true) until a consumer needs their number (1.0, or -1.0 for isFinite), so that a filter
// made of comparisons costs one compare per comparison.
//
// Operations that call a function (exp, the logarithms, trigonometry, pow, atan2, hypot, context
// functions without an inline form) are not handled here: `canEvaluate` says whether a tree has
// none, and the block filter uses its row-at-a-time path otherwise.
//
// One object per emission of one function; not thread-safe.
#pragma once

#include <asmjit/x86.h>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "common/exprjit/SyntaxTree.h"

namespace exprjit {

// One packed operation in its SSE2 (two-operand) and AVX (VEX) encodings.
struct PackedInstruction {
    asmjit::InstId sse;
    asmjit::InstId avx;
};

class PackedExpression {
  public:
    // The instruction set of the lanes.
    enum class Lanes : std::uint8_t { kSse2, kAvx2 };

    // `load` emits the load of a context variable's values for the current rows into a new
    // register (only the lanes of the current rows are read). `slotCount`: Parser::slotCount.
    PackedExpression(asmjit::x86::Compiler& cc, Lanes lanes, bool sse41, std::uint32_t slotCount,
                     std::function<void(const Symbol&, const asmjit::x86::Vec&)> load);

    // Whether every operation of `program` is computed inline (no call).
    static bool canEvaluate(const Node* program);

    static std::uint32_t laneCount(Lanes lanes) { return lanes == Lanes::kAvx2 ? 4u : 2u; }

    // Emits the evaluation of `program` and returns a register whose lane is all ones where the
    // value is true (neither 0 of either sign nor the missing number; every other NaN is true)
    // and all zeros elsewhere.
    asmjit::x86::Vec truthLanes(const BlockNode* program);

  private:
    struct Value;
    struct Slot {
        asmjit::x86::Vec reg;
        bool loaded = false;
    };

    Value onNode(const Node* node);
    Value onVariable(const Symbol* symbol);
    Value assign(const Symbol* symbol, const Value& value);
    Value onUnary(std::uint32_t op, const Value& x);
    Value onBinary(const BinaryNode* node);
    Value onCall(const CallNode* node);
    Value inlineForm(std::uint32_t form, const Value* x);

    // Operands.
    asmjit::x86::Vec newRegister();
    asmjit::x86::Mem constant(double value);
    asmjit::x86::Mem bitsConstant(std::uint64_t bits);
    asmjit::x86::Vec inRegister(const Value& value);
    asmjit::x86::Vec copyOf(const Value& value);
    asmjit::x86::Vec consume(const Value& value);
    asmjit::Operand source(const Value& value);
    asmjit::x86::Vec number(const Value& value);
    Value settled(const Value& value);

    // target = target `op` operand, in either encoding.
    void apply(const PackedInstruction& inst, const asmjit::x86::Vec& target,
               const asmjit::Operand& operand);
    void applyCompare(const asmjit::x86::Vec& target, const asmjit::Operand& operand,
                      std::uint32_t predicate);

    // r = a `op` b, for an instruction "op dst, src" (SSE2) or "vop dst, a, src" (AVX).
    asmjit::x86::Vec operate(const PackedInstruction& inst, const Value& a, const Value& b);
    asmjit::x86::Vec compareLanes(const Value& a, const Value& b, std::uint32_t predicate);
    asmjit::x86::Vec rounded(const Value& x, std::uint32_t mode);
    asmjit::x86::Vec bitsEqualLanes(const Value& x, std::uint64_t pattern);
    asmjit::x86::Vec anyNaNLanes(const Value& x);
    asmjit::x86::Vec finiteLanes(const Value& x);
    asmjit::x86::Vec truthOf(const Value& x);
    Value select(const asmjit::x86::Vec& condition, const Value& whenSet, const Value& whenClear);

    asmjit::x86::Compiler& cc_;
    const bool avx_;
    const bool sse41_;
    const std::uint32_t lanes_;
    std::vector<Slot> slots_;
    std::function<void(const Symbol&, const asmjit::x86::Vec&)> load_;
    std::map<std::uint64_t, asmjit::x86::Mem> constants_;
};

}  // namespace exprjit
