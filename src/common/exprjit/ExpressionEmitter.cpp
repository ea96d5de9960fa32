/*
 * Generates asmjit x86 code for an optimised syntax tree at one of three widths: one row in scalar
 * registers, two rows per SSE2 register, or four per AVX2 register. onNode walks the tree
 * recursively and returns a Value for each node. Comparisons and logical operators give lane
 * masks, which become numbers only when some operator needs a number, so chains of comparisons and
 * "&&"/"||" stay as masks. Each variable lives in a slot: it is loaded once through the caller's
 * `load` callback on first read, and an assignment replaces the slot's register and marks the slot
 * written for writtenVariables. Constants are pooled by bit pattern. Helper calls are possible
 * only with scalar lanes, and computesInline tells beforehand whether a tree needs one.
 */
#include "common/exprjit/ExpressionEmitter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "common/exprjit/Assert.h"
#include "common/exprjit/ExprJit.h"
#include "common/exprjit/OperatorTable.h"

namespace exprjit {

using namespace asmjit;

namespace {

// The constant pools are keyed by these bits rather than by the double itself, so +0.0 and -0.0,
// and NaNs with different payloads, each get a constant of their own.
std::uint64_t bitsOf(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

double doubleOf(std::uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

constexpr std::uint64_t kSignMask = 0x8000000000000000u;
constexpr std::uint64_t kMagnitudeMask = 0x7FFFFFFFFFFFFFFFu;
constexpr std::uint64_t kQuietNaN = 0xFFF8000000000000u;  // the module's NaN
constexpr std::uint64_t kNullBits = ~std::uint64_t{0};    // the module's null number
constexpr double kTwoPow52 = 4503599627370496.0;          // from here on every double is whole

// Predicates of cmppd (those of cmpsd).
// Predicates of cmpsd / cmppd; greater and greater-or-equal (false when either side is NaN, as
// the swapped less-than) exist in the VEX encoding only.
enum Compare : std::uint32_t {
    kCmpEq = 0,
    kCmpLt = 1,
    kCmpLe = 2,
    kCmpUnordered = 3,
    kCmpNe = 4,
    // onBinary uses these two predicates only with AVX2 lanes; for SSE it swaps the operands of
    // less-than and less-or-equal instead.
    kCmpGe = 0xD,
    kCmpGt = 0xE,
};
// Rounding modes of roundpd (with bit 3 set: no precision exception).
enum RoundMode : std::uint32_t {
    // The low two bits choose the mode (0 nearest, 1 down, 2 up, 3 toward zero). The non-SSE4.1
    // sequence in `rounded` switches on these same values.
    kRoundNearest = 0x8,
    kRoundDown = 0x9,
    kRoundUp = 0xA,
    kRoundTrunc = 0xB
};

using Id = x86::Inst::Id;
// Each entry gives the scalar, the SSE2 packed and the AVX encoding; apply, into and encoding pick
// one by `lanes_`. The bitwise operations use the packed form even for scalar lanes, because they
// have no scalar form; that is why bitsConstant is always at least 16 bytes.
constexpr LaneInstruction kAdd{Id::kIdAddsd, Id::kIdAddpd, Id::kIdVaddpd};
constexpr LaneInstruction kSub{Id::kIdSubsd, Id::kIdSubpd, Id::kIdVsubpd};
constexpr LaneInstruction kMul{Id::kIdMulsd, Id::kIdMulpd, Id::kIdVmulpd};
constexpr LaneInstruction kDiv{Id::kIdDivsd, Id::kIdDivpd, Id::kIdVdivpd};
constexpr LaneInstruction kMin{Id::kIdMinsd, Id::kIdMinpd, Id::kIdVminpd};
constexpr LaneInstruction kMax{Id::kIdMaxsd, Id::kIdMaxpd, Id::kIdVmaxpd};
constexpr LaneInstruction kAnd{Id::kIdAndpd, Id::kIdAndpd, Id::kIdVandpd};
constexpr LaneInstruction kAndNot{Id::kIdAndnpd, Id::kIdAndnpd, Id::kIdVandnpd};
constexpr LaneInstruction kOr{Id::kIdOrpd, Id::kIdOrpd, Id::kIdVorpd};
constexpr LaneInstruction kXor{Id::kIdXorpd, Id::kIdXorpd, Id::kIdVxorpd};
constexpr LaneInstruction kCmp{Id::kIdCmpsd, Id::kIdCmppd, Id::kIdVcmppd};
constexpr LaneInstruction kSqrt{Id::kIdSqrtsd, Id::kIdSqrtpd, Id::kIdVsqrtpd};
constexpr LaneInstruction kRound{Id::kIdRoundsd, Id::kIdRoundpd, Id::kIdVroundpd};
constexpr LaneInstruction kMove{Id::kIdMovapd, Id::kIdMovapd, Id::kIdVmovapd};
// Scalar lanes load 8 bytes with movsd. SSE2 uses movapd, which needs the 16-byte alignment that
// bitsConstant provides, and AVX uses the unaligned vmovupd.
constexpr LaneInstruction kLoadConstant{Id::kIdMovsd, Id::kIdMovapd, Id::kIdVmovupd};

// Whether `op` is computed without a call.
bool isInlineOp(std::uint32_t op) {
    // These are exactly the operators that onUnary and onBinary compute with inline sequences. Any
    // other operator falls into their default branch and calls a helper, which only scalar lanes
    // allow.
    switch (op) {
        case kOpNeg:
        case kOpNot:
        case kOpIsInf:
        case kOpSignBit:
        case kOpRound:
        case kOpRoundEven:
        case kOpTrunc:
        case kOpFloor:
        case kOpCeil:
        case kOpAbs:
        case kOpSqrt:
        case kOpFrac:
        case kOpRecip:
        case kOpAssign:
        case kOpEq:
        case kOpNe:
        case kOpLt:
        case kOpLe:
        case kOpGt:
        case kOpGe:
        case kOpAdd:
        case kOpSub:
        case kOpMul:
        case kOpDiv:
        case kOpMod:
        case kOpAvg:
        case kOpMin:
        case kOpMax:
        case kOpCopySign:
        case kOpAnd:
        case kOpOr:
            return true;
        default:
            return false;
    }
}

// Whether `divisor` is an immediate ±2^k whose reciprocal is a double too (x / 2^k and
// x * 2^-k are then the same number for every x), as the scalar code decides it.
bool isExactReciprocal(const Node* divisor, double* reciprocal) {
    // frexp gives a mantissa of magnitude 0.5 only for a power of two. For 8 it gives 0.5
    // (exponent 4), the reciprocal is 0.125 and 0.125 * 8 == 1, so the division is exact. For 3
    // the mantissa is 0.75, so it is refused. A tiny power whose reciprocal overflows is refused
    // by the final check.
    if (divisor->kind != NodeKind::kImm) return false;
    const double value = static_cast<const ImmNode*>(divisor)->value;
    int exponent = 0;
    if (!std::isfinite(value) || std::fabs(std::frexp(value, &exponent)) != 0.5) return false;
    *reciprocal = 1.0 / value;
    return std::isfinite(*reciprocal) && *reciprocal * value == 1.0;
}

// Bits 8 to 15 of the symbol's flags; 0 means kInlineNone, so the function is called.
std::uint32_t inlineFormOf(const CallNode* node) {
    return (node->function->functionFlags & kFunctionInlineMask) >> kFunctionInlineShift;
}

}  // namespace

// A value during generation: nothing (a statement without a value), a register, a memory operand
// (a constant), or a lane mask standing for `whenSet` where set and +0.0 elsewhere. An owned
// register is a temporary that may be overwritten; one that is not owned belongs to a variable.
struct ExpressionEmitter::Value {
    enum Kind : std::uint8_t { kNone, kReg, kMem, kMask };
    Kind kind = kNone;
    bool owned = false;
    x86::Vec reg;
    x86::Mem mem;
    // The number each set lane stands for: 1.0 for comparisons and logic, -1.0 for the IsFinite
    // form.
    double whenSet = 1.0;

    static Value temporary(const x86::Vec& reg) { return Value{kReg, true, reg, x86::Mem(), 1.0}; }
    // Not owned: consume copies the register before writing to it, so the slot keeps its value for
    // later reads.
    static Value variable(const x86::Vec& reg) { return Value{kReg, false, reg, x86::Mem(), 1.0}; }
    static Value memory(const x86::Mem& mem) { return Value{kMem, false, x86::Vec(), mem, 1.0}; }
    static Value mask(const x86::Vec& reg, double whenSet) {
        return Value{kMask, true, reg, x86::Mem(), whenSet};
    }
};

// `slotCount` sizes `slots_`, which is indexed by Symbol::slot. `load` emits the read of a context
// variable into a given register.
ExpressionEmitter::ExpressionEmitter(x86::Compiler& cc, Lanes lanes, bool sse41,
                                     std::uint32_t slotCount, Load load)
    : cc_(cc), lanes_(lanes), sse41_(sse41), slots_(slotCount), load_(std::move(load)) {}

// Doubles per register; this also sets the byte size of the broadcast constants.
std::uint32_t ExpressionEmitter::laneCount(Lanes lanes) {
    switch (lanes) {
        case Lanes::kScalar:
            return 1;
        case Lanes::kSse2:
            return 2;
        case Lanes::kAvx2:
            return 4;
    }
    return 1;
}

// False exactly when onNode would reach `call`, through a non-inline operator or a context
// function without a known inline form. `call` asserts scalar lanes, so a tree giving false can
// only be generated one row at a time.
bool ExpressionEmitter::computesInline(const Node* node) {
    switch (node->kind) {
        case NodeKind::kBlock:
            for (const Node* statement : static_cast<const BlockNode*>(node)->statements)
                if (!computesInline(statement)) return false;
            return true;
        case NodeKind::kVarDecl: {
            const Node* initialiser = static_cast<const VarDeclNode*>(node)->initialiser;
            return !initialiser || computesInline(initialiser);
        }
        case NodeKind::kVar:
        case NodeKind::kImm:
            return true;
        case NodeKind::kUnary:
            return isInlineOp(node->op) &&
                   computesInline(static_cast<const UnaryNode*>(node)->child);
        case NodeKind::kBinary: {
            auto* binary = static_cast<const BinaryNode*>(node);
            return isInlineOp(node->op) && computesInline(binary->left) &&
                   computesInline(binary->right);
        }
        case NodeKind::kCall: {
            auto* call = static_cast<const CallNode*>(node);
            const std::uint32_t form = inlineFormOf(call);
            if (form == kInlineNone || form >= kInlineFormCount) return false;
            for (const Node* argument : call->arguments)
                if (!computesInline(argument)) return false;
            return true;
        }
    }
    return false;
}

// A program whose last statement has no value, such as one ending in a declaration, gives the
// module's NaN in every lane.
x86::Vec ExpressionEmitter::value(const BlockNode* program) {
    const Value value = onNode(program);
    if (value.kind == Value::kNone) return inRegister(Value::memory(constant(doubleOf(kQuietNaN))));
    return number(value);
}

// As `value`, but returns the set-where-true mask; a mask result is passed through without first
// becoming a number.
x86::Vec ExpressionEmitter::truthLanes(const BlockNode* program) {
    Value value = onNode(program);
    if (value.kind == Value::kNone) value = Value::memory(constant(doubleOf(kQuietNaN)));
    return truthOf(value);
}

// Returned in slot order, each with the register holding its last assigned value, so that the
// caller can store those values back into the data block.
std::vector<std::pair<const Symbol*, x86::Vec>> ExpressionEmitter::writtenVariables() const {
    std::vector<std::pair<const Symbol*, x86::Vec>> written;
    for (const Slot& slot : slots_)
        if (slot.written) written.emplace_back(slot.symbol, slot.reg);
    return written;
}

// --- Operands ------------------------------------------------------------------------------------

x86::Vec ExpressionEmitter::newRegister() {
    // The register's type tells the allocator its width: a scalar double, two packed doubles or
    // four.
    switch (lanes_) {
        case Lanes::kScalar:
            return cc_.newXmmSd();
        case Lanes::kSse2:
            return cc_.newXmmPd();
        case Lanes::kAvx2:
            return cc_.newYmmPd();
    }
    return cc_.newXmmSd();
}

// A number in every lane; the scalar forms read 8 bytes.
x86::Mem ExpressionEmitter::constant(double value) {
    // SIMD lanes need the value broadcast to the full register width, so they use bitsConstant.
    // Scalar lanes get an 8-byte constant kept in `constants_`, a pool separate from `masks_`.
    if (lanes_ != Lanes::kScalar) return bitsConstant(bitsOf(value));
    auto found = constants_.find(bitsOf(value));
    if (found != constants_.end()) return found->second;
    x86::Mem mem = cc_.newDoubleConst(ConstPoolScope::kLocal, value);
    constants_.emplace(bitsOf(value), mem);
    return mem;
}

// `bits` in every lane (the scalar lane and zero above it), as wide as a register and aligned to
// its size: the bitwise instructions and the SSE2 packed forms read it whole and aligned.
x86::Mem ExpressionEmitter::bitsConstant(std::uint64_t bits) {
    auto found = masks_.find(bits);
    if (found != masks_.end()) return found->second;
    const bool scalar = lanes_ == Lanes::kScalar;
    // Only the first 2 entries (16 bytes: scalar and SSE2) or all 4 (32 bytes: AVX2) are copied.
    // For scalar lanes the second entry is zero.
    const std::uint64_t data[4] = {bits, scalar ? 0 : bits, bits, bits};
    const std::uint32_t size = 8 * std::max<std::uint32_t>(2, laneCount(lanes_));
    x86::Mem mem = cc_.newConst(ConstPoolScope::kLocal, data, size);
    masks_.emplace(bits, mem);
    return mem;
}

// The number a value stands for, as a register or a memory operand (a mask becomes its number).
Operand ExpressionEmitter::source(const Value& value) {
    if (value.kind == Value::kMem) return value.mem;
    return number(value);
}

x86::Vec ExpressionEmitter::number(const Value& value) {
    // And-ing with the bits of `whenSet` turns all-ones lanes into `whenSet` and leaves clear
    // lanes at +0.0. This changes the mask's own register, which a mask always owns.
    if (value.kind == Value::kMask) {
        apply(kAnd, value.reg, bitsConstant(bitsOf(value.whenSet)));
        return value.reg;
    }
    return inRegister(value);
}

// The value with a mask turned into its number (a value used more than once must not be a mask).
ExpressionEmitter::Value ExpressionEmitter::settled(const Value& value) {
    return value.kind == Value::kMask ? Value::temporary(number(value)) : value;
}

// A register is returned as it is, even a variable's. A caller that writes to the result must use
// consume or copyOf instead.
x86::Vec ExpressionEmitter::inRegister(const Value& value) {
    if (value.kind == Value::kReg) return value.reg;
    if (value.kind == Value::kMask) return number(value);
    x86::Vec reg = newRegister();
    into(kLoadConstant, reg, value.mem);
    return reg;
}

x86::Vec ExpressionEmitter::copyOf(const Value& value) {
    if (value.kind != Value::kReg) return inRegister(value);
    x86::Vec reg = newRegister();
    into(kMove, reg, value.reg);
    return reg;
}

// An owned temporary is reused and overwritten; a variable's register is copied first.
x86::Vec ExpressionEmitter::consume(const Value& value) {
    if (value.owned) return number(value);
    return copyOf(value);
}

// The SSE forms overwrite `target`; the AVX form names `target` as both destination and first
// source, which has the same effect.
void ExpressionEmitter::apply(const LaneInstruction& inst, const x86::Vec& target,
                              const Operand& operand) {
    switch (lanes_) {
        case Lanes::kScalar:
            cc_.emit(inst.scalar, target, operand);
            return;
        case Lanes::kSse2:
            cc_.emit(inst.sse, target, operand);
            return;
        case Lanes::kAvx2:
            cc_.emit(inst.avx, target, target, operand);
            return;
    }
}

void ExpressionEmitter::applyCompare(const x86::Vec& target, const Operand& operand,
                                     std::uint32_t predicate) {
    switch (lanes_) {
        case Lanes::kScalar:
            cc_.emit(kCmp.scalar, target, operand, imm(predicate));
            return;
        case Lanes::kSse2:
            cc_.emit(kCmp.sse, target, operand, imm(predicate));
            return;
        case Lanes::kAvx2:
            cc_.emit(kCmp.avx, target, target, operand, imm(predicate));
            return;
    }
}

// Only a destination and a source are given, so in AVX the target is written fresh. Moves, square
// roots, rounding and constant loads use this.
void ExpressionEmitter::into(const LaneInstruction& inst, const x86::Vec& target,
                             const Operand& operand) {
    cc_.emit(encoding(inst), target, operand);
}

void ExpressionEmitter::into(const LaneInstruction& inst, const x86::Vec& target,
                             const Operand& operand, const Imm& parameter) {
    cc_.emit(encoding(inst), target, operand, parameter);
}

InstId ExpressionEmitter::encoding(const LaneInstruction& inst) const {
    switch (lanes_) {
        case Lanes::kScalar:
            return inst.scalar;
        case Lanes::kSse2:
            return inst.sse;
        case Lanes::kAvx2:
            return inst.avx;
    }
    return inst.scalar;
}

// --- Nodes ---------------------------------------------------------------------------------------

ExpressionEmitter::Value ExpressionEmitter::onNode(const Node* node) {
    EXPRJIT_ASSERT(node != nullptr);
    switch (node->kind) {
        case NodeKind::kBlock: {
            // The value of the block is that of its last statement; an empty block gives kNone.
            Value last;
            for (const Node* statement : static_cast<const BlockNode*>(node)->statements)
                last = onNode(statement);
            return last;
        }
        case NodeKind::kVarDecl: {
            auto* decl = static_cast<const VarDeclNode*>(node);
            // Without an initialiser the slot stays unloaded, so a later read of a non-context
            // variable yields the module's NaN (see onVariable).
            if (decl->initialiser) assign(decl->symbol, onNode(decl->initialiser));
            return Value();
        }
        case NodeKind::kVar:
            return onVariable(static_cast<const VarNode*>(node)->symbol);
        case NodeKind::kImm:
            return Value::memory(constant(static_cast<const ImmNode*>(node)->value));
        case NodeKind::kUnary:
            return onUnary(node->op, onNode(static_cast<const UnaryNode*>(node)->child));
        case NodeKind::kBinary:
            return onBinary(static_cast<const BinaryNode*>(node));
        case NodeKind::kCall:
            return onCall(static_cast<const CallNode*>(node));
    }
    EXPRJIT_ASSERT(!"every node kind is handled");
    return Value();
}

// The first read emits the load, and every later read reuses the cached register. Nothing here
// emits a branch, so the register stays valid for the rest of the code.
ExpressionEmitter::Value ExpressionEmitter::onVariable(const Symbol* symbol) {
    EXPRJIT_ASSERT(symbol->slot < slots_.size());
    Slot& slot = slots_[symbol->slot];
    slot.symbol = symbol;
    if (slot.loaded) return Value::variable(slot.reg);
    if (!symbol->isContextVariable) return Value::memory(constant(doubleOf(kQuietNaN)));
    slot.reg = newRegister();
    load_(*symbol, slot.reg);
    slot.loaded = true;
    return Value::variable(slot.reg);
}

ExpressionEmitter::Value ExpressionEmitter::assign(const Symbol* symbol, const Value& value) {
    EXPRJIT_ASSERT(symbol->slot < slots_.size());
    Slot& slot = slots_[symbol->slot];
    slot.symbol = symbol;
    // consume copies a register that belongs to another variable, so "a = b" gives `a` a register
    // of its own.
    slot.reg = consume(value);
    slot.loaded = true;
    slot.written = true;
    return Value::variable(slot.reg);
}

ExpressionEmitter::Value ExpressionEmitter::onUnary(std::uint32_t op, const Value& operand) {
    // Every operator but Not turns a mask into a number first; Not can complement a mask directly.
    const Value x = op == kOpNot ? operand : settled(operand);
    switch (op) {
        case kOpNeg: {
            // Flipping the sign bit gives -0.0 for 0 and also flips the sign of a NaN.
            x86::Vec r = consume(x);
            apply(kXor, r, bitsConstant(kSignMask));
            return Value::temporary(r);
        }
        case kOpNot: {
            // x == 0; for a mask (1.0 or -1.0 against +0.0) that is its complement.
            if (x.kind == Value::kMask) {
                // Where the mask was set the result is now clear, and the reverse. The result
                // stands for 1.0 whatever `whenSet` was before, so Not of IsFinite gives 1.0 for
                // non-finite values.
                apply(kXor, x.reg, bitsConstant(kNullBits));
                return Value::mask(x.reg, 1.0);
            }
            // NaN, null included, is not equal to 0, so Not gives 0 for it.
            return Value::mask(compareLanes(x, Value::memory(constant(0.0)), kCmpEq), 1.0);
        }
        case kOpIsInf: {
            x86::Vec r = consume(x);
            // Clearing the sign bit makes +inf and -inf both equal +inf; NaN compares false.
            apply(kAnd, r, bitsConstant(kMagnitudeMask));
            applyCompare(r, constant(std::numeric_limits<double>::infinity()), kCmpEq);
            return Value::mask(r, 1.0);
        }
        case kOpSignBit: {
            // The sign bit spread over the high half of each lane, then over the whole lane.
            x86::Vec r = consume(x);
            if (lanes_ == Lanes::kAvx2) {
                cc_.emit(x86::Inst::kIdVpsrad, r, r, imm(31));
                cc_.emit(x86::Inst::kIdVpshufd, r, r, imm(0xF5));
            } else {
                cc_.emit(x86::Inst::kIdPsrad, r, imm(31));
                cc_.emit(x86::Inst::kIdPshufd, r, r, imm(0xF5));
            }
            return Value::mask(r, 1.0);
        }
        // For x = 2.5: down 2, fraction 0.5, 0.5 <= 0.5, step -1.0, result 3. For x = -2.5: down
        // -3, fraction 0.5, result -2. For x = 0.3: step +0.0, result 0. For a NaN the comparison
        // is false and down stays NaN.
        case kOpRound: {
            // floor(x) + 1 when x - floor(x) >= 0.5, by subtracting -1.0 or +0.0 (which keeps
            // the sign of a zero floor), as the scalar code does.
            x86::Vec down = rounded(x, kRoundDown);
            x86::Vec fraction = consume(x);
            apply(kSub, fraction, down);
            x86::Vec step = inRegister(Value::memory(constant(0.5)));
            applyCompare(step, fraction, kCmpLe);
            apply(kAnd, step, bitsConstant(bitsOf(-1.0)));
            apply(kSub, down, step);
            return Value::temporary(down);
        }
        case kOpRoundEven:
            return Value::temporary(rounded(x, kRoundNearest));
        case kOpTrunc:
            return Value::temporary(rounded(x, kRoundTrunc));
        case kOpFloor:
            return Value::temporary(rounded(x, kRoundDown));
        case kOpCeil:
            return Value::temporary(rounded(x, kRoundUp));
        case kOpAbs: {
            x86::Vec r = consume(x);
            apply(kAnd, r, bitsConstant(kMagnitudeMask));
            return Value::temporary(r);
        }
        // Written into a new register, so `x` is left as it was.
        case kOpSqrt: {
            x86::Vec r = newRegister();
            into(kSqrt, r, source(x));
            return Value::temporary(r);
        }
        case kOpFrac: {
            x86::Vec down = rounded(x, kRoundDown);
            x86::Vec r = consume(x);
            apply(kSub, r, down);
            return Value::temporary(r);
        }
        case kOpRecip: {
            // 1.0 is loaded into a fresh register because division overwrites its first operand.
            x86::Vec r = inRegister(Value::memory(constant(1.0)));
            apply(kDiv, r, source(x));
            return Value::temporary(r);
        }
        // A helper call; `call` asserts scalar lanes, so only a tree for which computesInline is
        // false comes here.
        default: {
            const OpInfo& info = opInfo(op);
            EXPRJIT_ASSERT(info.callsHelper && info.evaluate1 != nullptr);
            return call(reinterpret_cast<const void*>(info.evaluate1), &x, 1);
        }
    }
}

ExpressionEmitter::Value ExpressionEmitter::onBinary(const BinaryNode* node) {
    if (node->op == kOpAssign) {
        EXPRJIT_ASSERT(node->left->kind == NodeKind::kVar);
        return assign(static_cast<const VarNode*>(node->left)->symbol, onNode(node->right));
    }
    double reciprocal;
    // Division by an exact power of two becomes multiplication by its reciprocal; for example x /
    // 4 is emitted as x * 0.25.
    if (node->op == kOpDiv && isExactReciprocal(node->right, &reciprocal))
        return Value::temporary(
            operate(kMul, onNode(node->left), Value::memory(constant(reciprocal))));
    // The logical operators keep mask operands so that truthOf can use them as they are; every
    // other operator reads numbers, so its operands are settled.
    const bool logical = node->op == kOpAnd || node->op == kOpOr;
    const Value a = logical ? onNode(node->left) : settled(onNode(node->left));
    const Value b = logical ? onNode(node->right) : settled(onNode(node->right));
    switch (node->op) {
        case kOpAdd:
            return Value::temporary(operate(kAdd, a, b));
        case kOpSub:
            return Value::temporary(operate(kSub, a, b));
        case kOpMul:
            return Value::temporary(operate(kMul, a, b));
        case kOpDiv:
            return Value::temporary(operate(kDiv, a, b));
        case kOpMin:
            return Value::temporary(operate(kMin, a, b));
        case kOpMax:
            return Value::temporary(operate(kMax, a, b));
        case kOpEq:
            return Value::mask(compareLanes(a, b, kCmpEq), 1.0);
        case kOpNe:
            return Value::mask(compareLanes(a, b, kCmpNe), 1.0);
        case kOpLt:
            return Value::mask(compareLanes(a, b, kCmpLt), 1.0);
        case kOpLe:
            return Value::mask(compareLanes(a, b, kCmpLe), 1.0);
        case kOpGt:
            // AVX2 has a greater-than predicate. SSE computes b < a instead, which is also false
            // when either side is NaN.
            if (lanes_ == Lanes::kAvx2) return Value::mask(compareLanes(a, b, kCmpGt), 1.0);
            return Value::mask(compareLanes(b, a, kCmpLt), 1.0);
        case kOpGe:
            if (lanes_ == Lanes::kAvx2) return Value::mask(compareLanes(a, b, kCmpGe), 1.0);
            return Value::mask(compareLanes(b, a, kCmpLe), 1.0);
        case kOpAnd:
        case kOpOr: {
            // The truth masks of both sides are and-ed or or-ed; the result stands for 1.0 where
            // set and +0.0 elsewhere.
            x86::Vec r = truthOf(a);
            const x86::Vec other = truthOf(b);
            apply(node->op == kOpAnd ? kAnd : kOr, r, other);
            return Value::mask(r, 1.0);
        }
        case kOpMod: {
            // a - trunc(a / b) * b
            x86::Vec quotient = copyOf(a);
            apply(kDiv, quotient, source(b));
            x86::Vec whole = rounded(Value::temporary(quotient), kRoundTrunc);
            apply(kMul, whole, source(b));
            x86::Vec r = consume(a);
            apply(kSub, r, whole);
            return Value::temporary(r);
        }
        case kOpAvg: {
            x86::Vec sum = operate(kAdd, a, b);
            apply(kMul, sum, constant(0.5));
            return Value::temporary(sum);
        }
        case kOpCopySign: {
            // Done on bits: the magnitude of `a` with the sign of `b`, for zeros and NaNs too.
            x86::Vec r = consume(a);
            apply(kAnd, r, bitsConstant(kMagnitudeMask));
            x86::Vec sign = consume(b);
            apply(kAnd, sign, bitsConstant(kSignMask));
            apply(kOr, r, sign);
            return Value::temporary(r);
        }
        default: {
            const OpInfo& info = opInfo(node->op);
            EXPRJIT_ASSERT(info.callsHelper && info.evaluate2 != nullptr);
            const Value arguments[2] = {a, b};
            return call(reinterpret_cast<const void*>(info.evaluate2), arguments, 2);
        }
    }
}

// The AVX forms take three operands: neither source is overwritten, so nothing is copied.
x86::Vec ExpressionEmitter::operate(const LaneInstruction& inst, const Value& a, const Value& b) {
    // With AVX2, `a` is read through inRegister and is never overwritten. SSE overwrites its first
    // operand, so `a` is consumed.
    if (lanes_ == Lanes::kAvx2) {
        x86::Vec r = newRegister();
        cc_.emit(inst.avx, r, inRegister(a), source(b));
        return r;
    }
    x86::Vec r = consume(a);
    apply(inst, r, source(b));
    return r;
}

x86::Vec ExpressionEmitter::compareLanes(const Value& a, const Value& b, std::uint32_t predicate) {
    if (lanes_ == Lanes::kAvx2) {
        x86::Vec r = newRegister();
        cc_.emit(kCmp.avx, r, inRegister(a), source(b), imm(predicate));
        return r;
    }
    x86::Vec r = consume(a);
    applyCompare(r, source(b), predicate);
    return r;
}

// x rounded to a whole number in `mode`, in a new register; `x` stays valid.
x86::Vec ExpressionEmitter::rounded(const Value& x, std::uint32_t mode) {
    x86::Vec r = newRegister();
    if (sse41_) {
        into(kRound, r, source(x), imm(mode));
        return r;
    }
    // Without SSE4.1, the scalar code's sequence lane by lane: (|x| + 2^52) - 2^52 is |x|
    // rounded to nearest-even while |x| < 2^52; a comparison corrects by 1.0 for the directed
    // modes; the sign of x is put back; |x| >= 2^52, infinities and NaN keep x as it is, times
    // 1.0, which quiets a signalling NaN as the rounding instruction does and changes nothing else.
    x86::Vec value = inRegister(x);
    // Example for mode down with x = -2.7: magnitude 2.7 rounds to 3, the sign makes it -3, -2.7 <
    // -3 is false, result -3. For up with x = -2.7: -3 < -2.7, so 1.0 is added, giving -2. For up
    // with x = -0.3: r is -0.0, -0.0 < -0.3 is false, so -0.0 keeps its sign.
    x86::Vec magnitude = copyOf(Value::variable(value));
    apply(kAnd, magnitude, bitsConstant(kMagnitudeMask));
    x86::Vec sign = copyOf(Value::variable(value));
    apply(kAnd, sign, bitsConstant(kSignMask));
    into(kMove, r, magnitude);
    apply(kAdd, r, constant(kTwoPow52));
    apply(kSub, r, constant(kTwoPow52));

    x86::Vec step;
    switch (mode) {
        case kRoundNearest:
            break;
        // Example x = 2.7: rounding gives 3, and 2.7 < 3, so 1.0 is subtracted, giving 2; the sign
        // is restored afterwards.
        case kRoundTrunc:  // on |x|: down when the rounding went up
            step = copyOf(Value::variable(magnitude));
            applyCompare(step, r, kCmpLt);
            apply(kAnd, step, bitsConstant(bitsOf(1.0)));
            apply(kSub, r, step);
            break;
        case kRoundDown:
            // The sign is put on before the comparison so it compares signed values. For x = -0.3:
            // r is -0.0, -0.3 < -0.0, so r becomes -1.0.
            apply(kOr, r, sign);
            step = copyOf(Value::variable(value));
            applyCompare(step, r, kCmpLt);
            apply(kAnd, step, bitsConstant(bitsOf(1.0)));
            apply(kSub, r, step);
            break;
        case kRoundUp:
            apply(kOr, r, sign);
            step = copyOf(Value::variable(r));
            applyCompare(step, value, kCmpLt);
            apply(kAnd, step, bitsConstant(bitsOf(1.0)));
            apply(kAdd, r, step);
            break;
    }
    apply(kOr, r, sign);

    x86::Vec kept = copyOf(Value::variable(value));
    apply(kMul, kept, constant(1.0));
    // `magnitude` becomes the mask of |x| < 2^52, which is false for NaN. Lanes with the mask set
    // keep the rounded r; the others keep x * 1.0.
    applyCompare(magnitude, constant(kTwoPow52), kCmpLt);
    apply(kAnd, r, magnitude);
    apply(kAndNot, magnitude, kept);
    apply(kOr, r, magnitude);
    return r;
}

// --- Inline forms of context functions -----------------------------------------------------------
// Tests give lane masks: all 64 bits set where the test holds.

x86::Vec ExpressionEmitter::bitsEqualLanes(const Value& x, std::uint64_t pattern) {
    x86::Vec r = newRegister();
    if (lanes_ == Lanes::kAvx2) {
        // vpcmpeqq compares whole 64-bit lanes, so no combining of halves is needed.
        cc_.emit(x86::Inst::kIdVpcmpeqq, r, inRegister(x), bitsConstant(pattern));
        return r;
    }
    // SSE2 compares 32-bit halves: a lane matches when both of its halves do (the halves of each
    // 64-bit lane exchanged, then and-ed).
    cc_.movapd(r.as<x86::Xmm>(), inRegister(x).as<x86::Xmm>());
    cc_.pcmpeqd(r.as<x86::Xmm>(), bitsConstant(pattern));
    x86::Vec swapped = newRegister();
    // Shuffle 0xB1 exchanges the two 32-bit halves of each lane (dwords 1,0,3,2), so the and sets
    // a lane only when both halves matched.
    cc_.pshufd(swapped.as<x86::Xmm>(), r.as<x86::Xmm>(), imm(0xB1));
    cc_.pand(r.as<x86::Xmm>(), swapped.as<x86::Xmm>());
    return r;
}

x86::Vec ExpressionEmitter::anyNaNLanes(const Value& x) {
    // The unordered compare of a value with itself is true exactly for NaN lanes, null included.
    x86::Vec r = copyOf(x);
    applyCompare(r, r, kCmpUnordered);
    return r;
}

// The exponent field is not all ones exactly when |x| < +infinity (NaNs compare false).
x86::Vec ExpressionEmitter::finiteLanes(const Value& x) {
    x86::Vec r = copyOf(x);
    apply(kAnd, r, bitsConstant(kMagnitudeMask));
    applyCompare(r, constant(std::numeric_limits<double>::infinity()), kCmpLt);
    return r;
}

// Set where x is true: neither 0 (of either sign) nor null; every other NaN is true. A mask is
// its own truth (its number is 1.0 or -1.0 where set, +0.0 elsewhere).
x86::Vec ExpressionEmitter::truthOf(const Value& x) {
    if (x.kind == Value::kMask) return x.reg;
    // Example: null is non-zero and null, so it is false. -0.0 equals zero, so it is false. A
    // quiet NaN is non-zero and not null, so it is true.
    x86::Vec nonZero = copyOf(x);  // NaNs included
    applyCompare(nonZero, constant(0.0), kCmpNe);
    x86::Vec holds = bitsEqualLanes(x, kNullBits);
    apply(kAndNot, holds, nonZero);
    return holds;
}

// `whenSet` where the mask is set, else `whenClear`: every bit of the chosen value is kept.
ExpressionEmitter::Value ExpressionEmitter::select(const x86::Vec& condition, const Value& whenSet,
                                                   const Value& whenClear) {
    // vblendvpd picks by the sign bit of each lane; condition masks are all ones or zero, so that
    // bit decides. The SSE path overwrites `condition`, so callers pass a freshly made mask.
    if (lanes_ == Lanes::kAvx2) {
        x86::Vec r = newRegister();
        cc_.emit(x86::Inst::kIdVblendvpd, r, inRegister(whenClear), inRegister(whenSet), condition);
        return Value::temporary(r);
    }
    x86::Vec clear = copyOf(Value::variable(condition));
    apply(kAndNot, clear, inRegister(whenClear));
    apply(kAnd, condition, inRegister(whenSet));
    apply(kOr, condition, clear);
    return Value::temporary(condition);
}

ExpressionEmitter::Value ExpressionEmitter::onCall(const CallNode* node) {
    // On the heap: this frame is part of the recursion over the tree.
    std::vector<Value> arguments;
    arguments.reserve(node->arguments.size());
    const std::uint32_t form = inlineFormOf(node);
    for (const Node* argument : node->arguments)
        arguments.push_back(form == kInlineIsTrue ? onNode(argument) : settled(onNode(argument)));
    // A context function without an inline form is called, which `call` allows only with scalar
    // lanes.
    if (form == kInlineNone)
        return call(node->function->address, arguments.data(),
                    static_cast<std::uint32_t>(arguments.size()));
    return inlineForm(form, arguments.data());
}

// Kept out of line: onNode recurses once per nesting level, and this function's registers would
// otherwise add to every level's stack frame.
[[gnu::noinline]] ExpressionEmitter::Value ExpressionEmitter::inlineForm(std::uint32_t form,
                                                                         const Value* x) {
    switch (form) {
        case kInlineIsNull:
            return Value::mask(bitsEqualLanes(x[0], kNullBits), 1.0);
        case kInlineIsNaN:
            return Value::mask(bitsEqualLanes(x[0], kQuietNaN), 1.0);
        case kInlineIsFinite:
            // -1.0 where finite, as the IsFinite form promises.
            return Value::mask(finiteLanes(x[0]), -1.0);
        case kInlineIsTrue:
            return Value::mask(truthOf(x[0]), 1.0);
        case kInlineNot: {
            // isZero is 1.0 where x == 0 and 0.0 elsewhere (a NaN other than null included); a
            // null x is passed through unchanged.
            x86::Vec zero = copyOf(x[0]);
            applyCompare(zero, constant(0.0), kCmpEq);
            const Value isZero = Value::temporary(number(Value::mask(zero, 1.0)));
            return select(bitsEqualLanes(x[0], kNullBits), x[0], isZero);
        }
        case kInlineSquare: {
            x86::Vec r = copyOf(x[0]);
            apply(kMul, r, r);
            return Value::temporary(r);
        }
        case kInlineNvl:
            // Where a is null, b is chosen; elsewhere a. Every bit of the chosen value is kept.
            return select(bitsEqualLanes(x[0], kNullBits), x[1], x[0]);
        case kInlineNvl2:
            return select(bitsEqualLanes(x[0], kNullBits), x[2], x[1]);
        case kInlineNanvl:
            return select(anyNaNLanes(x[0]), x[1], x[0]);
        case kInlineNanvl2:
            return select(anyNaNLanes(x[0]), x[2], x[1]);
        case kInlineFinitevl:
            return select(finiteLanes(x[0]), x[0], x[1]);
        case kInlineFinitevl2:
            return select(finiteLanes(x[0]), x[1], x[2]);
    }
    EXPRJIT_ASSERT(!"every inline form is handled");
    return Value();
}

// Calls `function(arguments...)`, a C function of doubles returning a double (one row only).
ExpressionEmitter::Value ExpressionEmitter::call(const void* function, const Value* arguments,
                                                 std::uint32_t count) {
    EXPRJIT_ASSERT(lanes_ == Lanes::kScalar && count <= 8);
    x86::Vec registers[8];
    // The host calling convention, with `count` double arguments and a double result, as context
    // functions and helpers expect.
    FuncSignatureBuilder signature(CallConvId::kHost);
    signature.setRetT<double>();
    for (std::uint32_t i = 0; i < count; ++i) {
        registers[i] = inRegister(arguments[i]);
        signature.addArgT<double>();
    }
    InvokeNode* invoke = nullptr;
    cc_.invoke(&invoke, reinterpret_cast<std::uint64_t>(function), signature);
    x86::Vec r = newRegister();
    // Arguments and the result are bound only when the invoke node was made.
    if (invoke) {
        for (std::uint32_t i = 0; i < count; ++i) invoke->setArg(i, registers[i]);
        invoke->setRet(0, r);
    }
    return Value::temporary(r);
}

}  // namespace exprjit
