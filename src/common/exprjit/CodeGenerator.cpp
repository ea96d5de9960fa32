#include "common/exprjit/CodeGenerator.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <vector>

#include "common/exprjit/Assert.h"
#include "common/exprjit/OperatorTable.h"

namespace exprjit {

namespace {

using namespace asmjit;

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

// Predicates of cmpsd.
enum Compare : std::uint32_t { kCmpEq = 0, kCmpLt = 1, kCmpLe = 2, kCmpUnordered = 3, kCmpNe = 4 };
// Rounding modes of roundsd (with bit 3 set: no precision exception).
enum RoundMode : std::uint32_t {
    kRoundNearest = 0x8,
    kRoundDown = 0x9,
    kRoundUp = 0xA,
    kRoundTrunc = 0xB
};

// A value during generation: nothing (a statement without a value), a register, or a memory
// operand (a constant). An owned register is a temporary that the user may overwrite; a register
// that is not owned belongs to a variable.
struct Value {
    enum Kind : std::uint8_t { kNone, kReg, kMem };
    Kind kind = kNone;
    bool owned = false;
    x86::Xmm reg;
    x86::Mem mem;

    static Value temporary(const x86::Xmm& reg) { return Value{kReg, true, reg, x86::Mem()}; }
    static Value variable(const x86::Xmm& reg) { return Value{kReg, false, reg, x86::Mem()}; }
    static Value memory(const x86::Mem& mem) { return Value{kMem, false, x86::Xmm(), mem}; }
};

class Generator {
  public:
    Generator(x86::Compiler& cc, bool sse41, std::uint32_t slotCount)
        : cc_(cc), sse41_(sse41), slots_(slotCount) {}

    void run(FuncNode* function, const BlockNode* program) {
        cc_.addFunc(function);
        result_ = cc_.newIntPtr("pResult");
        variables_ = cc_.newIntPtr("pVariables");
        function->setArg(0, result_);
        function->setArg(1, variables_);

        Value value = onNode(program);
        if (value.kind == Value::kNone) value = Value::memory(constant(doubleOf(kQuietNaN)));
        for (const Slot& slot : slots_)
            if (slot.written && slot.symbol->isContextVariable)
                cc_.movsd(x86::qword_ptr(variables_, slot.symbol->offset), slot.reg);
        cc_.movsd(x86::qword_ptr(result_), inRegister(value));
        cc_.endFunc();
    }

  private:
    struct Slot {
        const Symbol* symbol = nullptr;
        x86::Xmm reg;
        bool loaded = false;
        bool written = false;
    };

    // --- Operands -------------------------------------------------------------------------------

    x86::Mem constant(double value) {
        auto found = constants_.find(bitsOf(value));
        if (found != constants_.end()) return found->second;
        x86::Mem mem = cc_.newDoubleConst(ConstPoolScope::kLocal, value);
        constants_.emplace(bitsOf(value), mem);
        return mem;
    }

    // A 16-byte constant with `low` in the low lane, for the packed bitwise instructions.
    x86::Mem mask(std::uint64_t low) {
        auto found = masks_.find(low);
        if (found != masks_.end()) return found->second;
        const std::uint64_t data[2] = {low, 0};
        x86::Mem mem = cc_.newConst(ConstPoolScope::kLocal, data, sizeof data);
        masks_.emplace(low, mem);
        return mem;
    }

    x86::Mem maskOf(double value) { return mask(bitsOf(value)); }

    x86::Xmm newRegister() { return cc_.newXmmSd(); }

    // The value in a register, possibly one the caller must not overwrite.
    x86::Xmm inRegister(const Value& value) {
        if (value.kind == Value::kReg) return value.reg;
        x86::Xmm reg = newRegister();
        cc_.movsd(reg, value.mem);
        return reg;
    }

    // A fresh register holding the value.
    x86::Xmm copyOf(const Value& value) {
        if (value.kind == Value::kMem) return inRegister(value);
        x86::Xmm reg = newRegister();
        cc_.movapd(reg, value.reg);
        return reg;
    }

    // A register holding the value that the caller may overwrite (the value is used up).
    x86::Xmm consume(const Value& value) {
        return value.kind == Value::kReg && value.owned ? value.reg : copyOf(value);
    }

    // The value as the second operand of a scalar instruction.
    Operand source(const Value& value) const {
        if (value.kind == Value::kReg) return value.reg;
        return value.mem;
    }

    // 1.0 where the compare mask in `reg` is set, else 0.0.
    void maskToOne(const x86::Xmm& reg) { cc_.andpd(reg, maskOf(1.0)); }

    // --- Nodes ----------------------------------------------------------------------------------

    Value onNode(const Node* node) {
        EXPRJIT_ASSERT(node != nullptr);
        switch (node->kind) {
            case NodeKind::kBlock: {
                Value last;
                for (const Node* statement : static_cast<const BlockNode*>(node)->statements)
                    last = onNode(statement);
                return last;
            }
            case NodeKind::kVarDecl: {
                auto* decl = static_cast<const VarDeclNode*>(node);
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

    Slot& slotOf(const Symbol* symbol) {
        EXPRJIT_ASSERT(symbol->slot < slots_.size());
        Slot& slot = slots_[symbol->slot];
        slot.symbol = symbol;
        return slot;
    }

    Value onVariable(const Symbol* symbol) {
        Slot& slot = slotOf(symbol);
        if (slot.loaded) return Value::variable(slot.reg);
        if (!symbol->isContextVariable) return Value::memory(constant(doubleOf(kQuietNaN)));
        slot.reg = newRegister();
        cc_.movsd(slot.reg, x86::qword_ptr(variables_, symbol->offset));
        slot.loaded = true;
        return Value::variable(slot.reg);
    }

    Value assign(const Symbol* symbol, const Value& value) {
        Slot& slot = slotOf(symbol);
        slot.reg = consume(value);
        slot.loaded = true;
        slot.written = true;
        return Value::variable(slot.reg);
    }

    Value onUnary(std::uint32_t op, const Value& x) {
        switch (op) {
            case kOpNeg: {
                x86::Xmm r = consume(x);
                cc_.xorpd(r, mask(kSignMask));
                return Value::temporary(r);
            }
            case kOpNot: {
                x86::Xmm r = newRegister();
                cc_.xorpd(r, r);
                cc_.emit(x86::Inst::kIdCmpsd, r, source(x), imm(kCmpEq));
                maskToOne(r);
                return Value::temporary(r);
            }
            case kOpIsInf: {
                x86::Xmm r = consume(x);
                cc_.andpd(r, mask(kMagnitudeMask));
                cc_.cmpsd(r, constant(std::numeric_limits<double>::infinity()), imm(kCmpEq));
                maskToOne(r);
                return Value::temporary(r);
            }
            case kOpSignBit: {
                x86::Xmm r = consume(x);
                cc_.psrlq(r, imm(63));
                cc_.cvtdq2pd(r, r);
                return Value::temporary(r);
            }
            case kOpRound: {
                // floor(x) + 1 when x - floor(x) >= 0.5. Subtracting -1.0 or +0.0 (rather than
                // adding 1.0 or 0.0) keeps the sign of a zero floor, as the helper does.
                x86::Xmm down = rounded(x, kRoundDown);
                x86::Xmm fraction = consume(x);
                cc_.subsd(fraction, down);
                x86::Xmm step = inRegister(Value::memory(constant(0.5)));
                cc_.cmpsd(step, fraction, imm(kCmpLe));
                cc_.andpd(step, maskOf(-1.0));
                cc_.subsd(down, step);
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
                x86::Xmm r = consume(x);
                cc_.andpd(r, mask(kMagnitudeMask));
                return Value::temporary(r);
            }
            case kOpSqrt: {
                x86::Xmm r = newRegister();
                cc_.emit(x86::Inst::kIdSqrtsd, r, source(x));
                return Value::temporary(r);
            }
            case kOpFrac: {
                x86::Xmm down = rounded(x, kRoundDown);
                x86::Xmm r = consume(x);
                cc_.subsd(r, down);
                return Value::temporary(r);
            }
            case kOpRecip: {
                x86::Xmm r = inRegister(Value::memory(constant(1.0)));
                cc_.emit(x86::Inst::kIdDivsd, r, source(x));
                return Value::temporary(r);
            }
            default: {
                const OpInfo& info = opInfo(op);
                EXPRJIT_ASSERT(info.callsHelper && info.evaluate1 != nullptr);
                return call(reinterpret_cast<const void*>(info.evaluate1), &x, 1);
            }
        }
    }

    Value onBinary(const BinaryNode* node) {
        if (node->op == kOpAssign) {
            EXPRJIT_ASSERT(node->left->kind == NodeKind::kVar);
            return assign(static_cast<const VarNode*>(node->left)->symbol, onNode(node->right));
        }
        double reciprocal;
        if (node->op == kOpDiv && isExactReciprocal(node->right, &reciprocal))
            return arithmetic(x86::Inst::kIdMulsd, onNode(node->left),
                              Value::memory(constant(reciprocal)));
        const Value a = onNode(node->left);
        const Value b = onNode(node->right);
        switch (node->op) {
            case kOpAdd:
                return arithmetic(x86::Inst::kIdAddsd, a, b);
            case kOpSub:
                return arithmetic(x86::Inst::kIdSubsd, a, b);
            case kOpMul:
                return arithmetic(x86::Inst::kIdMulsd, a, b);
            case kOpDiv:
                return arithmetic(x86::Inst::kIdDivsd, a, b);
            case kOpMin:
                return arithmetic(x86::Inst::kIdMinsd, a, b);
            case kOpMax:
                return arithmetic(x86::Inst::kIdMaxsd, a, b);
            case kOpEq:
                return compare(a, b, kCmpEq);
            case kOpNe:
                return compare(a, b, kCmpNe);
            case kOpLt:
                return compare(a, b, kCmpLt);
            case kOpLe:
                return compare(a, b, kCmpLe);
            case kOpGt:
                return compare(b, a, kCmpLt);
            case kOpGe:
                return compare(b, a, kCmpLe);
            case kOpAnd:
            case kOpOr: {
                // Branch-free: both operands are always evaluated, their truth masks combined
                // and turned into 1.0 or 0.0.
                x86::Xmm r = truthMask(a);
                const x86::Xmm other = truthMask(b);
                if (node->op == kOpAnd)
                    cc_.andpd(r, other);
                else
                    cc_.orpd(r, other);
                return maskedConstant(r, 1.0);
            }
            case kOpMod: {
                // a - trunc(a / b) * b
                x86::Xmm quotient = copyOf(a);
                cc_.emit(x86::Inst::kIdDivsd, quotient, source(b));
                x86::Xmm whole = rounded(Value::temporary(quotient), kRoundTrunc);
                cc_.emit(x86::Inst::kIdMulsd, whole, source(b));
                x86::Xmm r = consume(a);
                cc_.subsd(r, whole);
                return Value::temporary(r);
            }
            case kOpAvg: {
                Value sum = arithmetic(x86::Inst::kIdAddsd, a, b);
                cc_.mulsd(sum.reg, constant(0.5));
                return sum;
            }
            case kOpCopySign: {
                x86::Xmm r = consume(a);
                cc_.andpd(r, mask(kMagnitudeMask));
                x86::Xmm sign = consume(b);
                cc_.andpd(sign, mask(kSignMask));
                cc_.orpd(r, sign);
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

    // Whether `divisor` is an immediate ±2^k whose reciprocal is a double too: x / 2^k and
    // x * 2^-k are then the same correctly rounded number for every x (NaN, infinities, zeros and
    // subnormal results included), and the multiplication is several times faster.
    static bool isExactReciprocal(const Node* divisor, double* reciprocal) {
        if (divisor->kind != NodeKind::kImm) return false;
        const double value = static_cast<const ImmNode*>(divisor)->value;
        int exponent = 0;
        if (!std::isfinite(value) || std::fabs(std::frexp(value, &exponent)) != 0.5) return false;
        *reciprocal = 1.0 / value;
        return std::isfinite(*reciprocal) && *reciprocal * value == 1.0;
    }

    // a `instruction` b, for the scalar instructions of the form "op dst, src".
    Value arithmetic(InstId instruction, const Value& a, const Value& b) {
        x86::Xmm r = consume(a);
        cc_.emit(instruction, r, source(b));
        return Value::temporary(r);
    }

    Value compare(const Value& a, const Value& b, Compare predicate) {
        x86::Xmm r = consume(a);
        cc_.emit(x86::Inst::kIdCmpsd, r, source(b), imm(predicate));
        maskToOne(r);
        return Value::temporary(r);
    }

    // x rounded to a whole number in `mode`, in a new register; `x` stays valid.
    x86::Xmm rounded(const Value& x, RoundMode mode) {
        x86::Xmm r = newRegister();
        if (sse41_) {
            cc_.emit(x86::Inst::kIdRoundsd, r, source(x), imm(mode));
            return r;
        }
        // Without SSE4.1: (|x| + 2^52) - 2^52 is |x| rounded to nearest-even while |x| < 2^52;
        // a comparison corrects by 1.0 for the directed modes, the sign of x is put back (which
        // also makes zero results carry it, as roundsd does), and |x| >= 2^52, infinities and
        // NaN keep x as it is.
        x86::Xmm value = inRegister(x);
        x86::Xmm magnitude = copyOf(Value::variable(value));
        cc_.andpd(magnitude, mask(kMagnitudeMask));
        x86::Xmm sign = copyOf(Value::variable(value));
        cc_.andpd(sign, mask(kSignMask));
        cc_.movapd(r, magnitude);
        cc_.addsd(r, constant(kTwoPow52));
        cc_.subsd(r, constant(kTwoPow52));

        x86::Xmm step = newRegister();
        switch (mode) {
            case kRoundNearest:
                break;
            case kRoundTrunc:  // on |x|: down when the rounding went up
                cc_.movapd(step, magnitude);
                cc_.cmpsd(step, r, imm(kCmpLt));
                maskToOne(step);
                cc_.subsd(r, step);
                break;
            case kRoundDown:
                cc_.orpd(r, sign);
                cc_.movapd(step, value);
                cc_.cmpsd(step, r, imm(kCmpLt));
                maskToOne(step);
                cc_.subsd(r, step);
                break;
            case kRoundUp:
                cc_.orpd(r, sign);
                cc_.movapd(step, r);
                cc_.cmpsd(step, value, imm(kCmpLt));
                maskToOne(step);
                cc_.addsd(r, step);
                break;
        }
        cc_.orpd(r, sign);

        cc_.cmpsd(magnitude, constant(kTwoPow52), imm(kCmpLt));
        cc_.andpd(r, magnitude);
        cc_.andnpd(magnitude, value);
        cc_.orpd(r, magnitude);
        return r;
    }

    Value onCall(const CallNode* node) {
        std::vector<Value> arguments;
        arguments.reserve(node->arguments.size());
        for (const Node* argument : node->arguments) arguments.push_back(onNode(argument));
        const std::uint32_t form =
            (node->function->functionFlags & kFunctionInlineMask) >> kFunctionInlineShift;
        if (form != kInlineNone) return inlineForm(form, arguments.data());
        return call(node->function->address, arguments.data(),
                    static_cast<std::uint32_t>(arguments.size()));
    }

    // --- Inline forms of context functions (ExprJit.h) ------------------------------------------
    // Tests give a mask in the low lane of a new register: all 64 bits set where the test holds.

    // x has exactly the bits `pattern`: both 32-bit halves compare equal.
    x86::Xmm bitsEqualMask(const Value& x, std::uint64_t pattern) {
        x86::Xmm r = copyOf(x);
        cc_.pcmpeqd(r, mask(pattern));
        x86::Xmm swapped = newRegister();
        cc_.pshufd(swapped, r, imm(0xB1));  // the two halves of each 64-bit lane exchanged
        cc_.pand(r, swapped);
        return r;
    }

    x86::Xmm anyNaNMask(const Value& x) {
        x86::Xmm r = copyOf(x);
        cc_.cmpsd(r, r, imm(kCmpUnordered));
        return r;
    }

    // The exponent field is not all ones exactly when |x| < +infinity (NaNs compare false).
    x86::Xmm finiteMask(const Value& x) {
        x86::Xmm r = copyOf(x);
        cc_.andpd(r, mask(kMagnitudeMask));
        cc_.cmpsd(r, constant(std::numeric_limits<double>::infinity()), imm(kCmpLt));
        return r;
    }

    // Set where x is true: neither 0 (of either sign) nor null; every other NaN is true.
    x86::Xmm truthMask(const Value& x) {
        x86::Xmm nonZero = copyOf(x);  // NaNs included
        cc_.cmpsd(nonZero, constant(0.0), imm(kCmpNe));
        x86::Xmm holds = bitsEqualMask(x, kNullBits);
        cc_.andnpd(holds, nonZero);
        return holds;
    }

    // `whenSet` where the mask is set, else `whenClear`: every bit of the chosen value is kept.
    Value select(const x86::Xmm& condition, const Value& whenSet, const Value& whenClear) {
        x86::Xmm clear = copyOf(Value::variable(condition));
        cc_.andnpd(clear, inRegister(whenClear));
        cc_.andpd(condition, inRegister(whenSet));
        cc_.orpd(condition, clear);
        return Value::temporary(condition);
    }

    // The constant `value` where the mask is set, else +0.0.
    Value maskedConstant(const x86::Xmm& condition, double value) {
        cc_.andpd(condition, maskOf(value));
        return Value::temporary(condition);
    }

    // Kept out of line: onNode recurses once per nesting level, and this function's registers
    // would otherwise add to every level's stack frame.
    [[gnu::noinline]] Value inlineForm(std::uint32_t form, const Value* x) {
        switch (form) {
            case kInlineIsNull:
                return maskedConstant(bitsEqualMask(x[0], kNullBits), 1.0);
            case kInlineIsNaN:
                return maskedConstant(bitsEqualMask(x[0], kQuietNaN), 1.0);
            case kInlineIsFinite:
                return maskedConstant(finiteMask(x[0]), -1.0);
            case kInlineIsTrue:
                return maskedConstant(truthMask(x[0]), 1.0);
            case kInlineNot: {
                x86::Xmm zero = newRegister();
                cc_.xorpd(zero, zero);
                cc_.emit(x86::Inst::kIdCmpsd, zero, source(x[0]), imm(kCmpEq));
                const Value isZero = maskedConstant(zero, 1.0);
                return select(bitsEqualMask(x[0], kNullBits), x[0], isZero);
            }
            case kInlineSquare: {
                x86::Xmm r = copyOf(x[0]);
                cc_.mulsd(r, r);
                return Value::temporary(r);
            }
            case kInlineNvl:
                return select(bitsEqualMask(x[0], kNullBits), x[1], x[0]);
            case kInlineNvl2:
                return select(bitsEqualMask(x[0], kNullBits), x[2], x[1]);
            case kInlineNanvl:
                return select(anyNaNMask(x[0]), x[1], x[0]);
            case kInlineNanvl2:
                return select(anyNaNMask(x[0]), x[2], x[1]);
            case kInlineFinitevl:
                return select(finiteMask(x[0]), x[0], x[1]);
            case kInlineFinitevl2:
                return select(finiteMask(x[0]), x[1], x[2]);
        }
        EXPRJIT_ASSERT(!"every inline form is handled");
        return Value();
    }

    // Calls `function(arguments...)`, a C function of doubles returning a double.
    Value call(const void* function, const Value* arguments, std::uint32_t count) {
        EXPRJIT_ASSERT(count <= 8);
        x86::Xmm registers[8];
        FuncSignatureBuilder signature(CallConvId::kHost);
        signature.setRetT<double>();
        for (std::uint32_t i = 0; i < count; ++i) {
            registers[i] = inRegister(arguments[i]);
            signature.addArgT<double>();
        }
        InvokeNode* invoke = nullptr;
        cc_.invoke(&invoke, reinterpret_cast<std::uint64_t>(function), signature);
        x86::Xmm r = newRegister();
        if (invoke) {
            for (std::uint32_t i = 0; i < count; ++i) invoke->setArg(i, registers[i]);
            invoke->setRet(0, r);
        }
        return Value::temporary(r);
    }

    x86::Compiler& cc_;
    const bool sse41_;
    std::vector<Slot> slots_;
    std::map<std::uint64_t, x86::Mem> constants_;
    std::map<std::uint64_t, x86::Mem> masks_;
    x86::Gp result_;
    x86::Gp variables_;
};

}  // namespace

FuncNode* newExpressionFunction(x86::Compiler& cc) {
    return cc.newFunc(FuncSignatureT<void, double*, void*>(CallConvId::kHost));
}

void emitExpressionFunction(x86::Compiler& cc, FuncNode* function, const BlockNode* program,
                            std::uint32_t slotCount, bool sse41) {
    Generator(cc, sse41, slotCount).run(function, program);
}

std::uint32_t generateFunction(const BlockNode* program, std::uint32_t slotCount,
                               Diagnostics& diagnostics, CompiledExpression::Function* out) {
    const bool sse41 = !diagnostics.wants(kOptionDisableSSE4_1) && hostHasSSE4_1();
    void* entry = nullptr;
    const std::uint32_t error = assembleCode(
        diagnostics,
        [&](x86::Compiler& cc) {
            emitExpressionFunction(cc, newExpressionFunction(cc), program, slotCount, sse41);
        },
        &entry);
    if (error == kErrorOk) *out = reinterpret_cast<CompiledExpression::Function>(entry);
    return error;
}

void releaseFunction(CompiledExpression::Function function) {
    releaseCode(reinterpret_cast<void*>(function));
}

}  // namespace exprjit
