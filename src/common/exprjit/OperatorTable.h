// The operator table of the expression language: 47 entries, then "&&" and "||" of the
// row-filter language (kOptionFilterOperators), read as data by every stage. The tokenizer's
// operator tokens map to entries here; the parser takes precedence and associativity from it; the
// context registers the intrinsic entries as symbols; the optimiser folds with each entry's
// `evaluate` function and removes neutral operands by its no-op flags; the code generator calls
// `evaluate` for the entries marked `callsHelper`.
//
// Immutable, process-wide; safe for concurrent use.
#pragma once

#include <cstdint>

namespace exprjit {

// clang-format off
enum Op : std::uint8_t {
    kOpNone = 0,
    kOpNeg, kOpNot,
    kOpIsInf, kOpSignBit,
    kOpRound, kOpRoundEven, kOpTrunc, kOpFloor, kOpCeil,
    kOpAbs, kOpExp, kOpLn, kOpLog2, kOpLog, kOpLog10, kOpSqrt, kOpFrac, kOpRecip,
    kOpSin, kOpCos, kOpTan, kOpSinh, kOpCosh, kOpTanh, kOpAsin, kOpAcos, kOpAtan,
    kOpAssign,
    kOpEq, kOpNe, kOpLt, kOpLe, kOpGt, kOpGe,
    kOpAdd, kOpSub, kOpMul, kOpDiv, kOpMod,
    kOpAvg, kOpMin, kOpMax, kOpPow, kOpAtan2, kOpHypot, kOpCopySign,
    kOpAnd, kOpOr,  // the row-filter language only (kOptionFilterOperators)
    kOpCount
};
// clang-format on

// The 32-bit flag word of an entry; the bit positions are part of the compiler's interface.
enum OpFlags : std::uint32_t {
    kOpFlagUnary = 1u << 0,
    kOpFlagBinary = 1u << 1,
    kOpFlagIntrinsic = 1u << 2,  // called like a function: name(args)
    kOpFlagRightToLeft = 1u << 3,
    kOpFlagAssign = 1u << 4,
    kOpFlagArithmetic = 1u << 8,
    kOpFlagCondition = 1u << 9,
    kOpFlagRounding = 1u << 10,
    kOpFlagTrigonometric = 1u << 11,
    kOpFlagNopIfLeftZero = 1u << 28,   // 0 op x is x
    kOpFlagNopIfRightZero = 1u << 29,  // x op 0 is x
    kOpFlagNopIfLeftOne = 1u << 30,    // 1 op x is x
    kOpFlagNopIfRightOne = 1u << 31,   // x op 1 is x
};

using UnaryFunction = double (*)(double);
using BinaryFunction = double (*)(double, double);

struct OpInfo {
    std::uint8_t op;          // its own number
    std::uint8_t altOp;       // alternative operation number (equal to `op` in every entry)
    std::uint8_t precedence;  // lower binds tighter; 0 for intrinsics and "<none>"
    std::uint32_t flags;
    char name[12];
    // The value of the operation on constants, used by constant folding (the same
    // helpers as the generated code calls, and the optimiser's rules). Exactly one is set for an
    // operator entry, neither for "<none>" and for the assignment, which has no value of its own.
    UnaryFunction evaluate1;
    BinaryFunction evaluate2;
    // True when the generated code computes the operation by calling `evaluate1`/`evaluate2`
    // (exp, logarithms, trigonometric functions, pow, atan2, hypot); false when it is inline.
    bool callsHelper;

    bool isUnary() const { return (flags & kOpFlagUnary) != 0; }
    bool isBinary() const { return (flags & kOpFlagBinary) != 0; }
    bool isIntrinsic() const { return (flags & kOpFlagIntrinsic) != 0; }
    bool isRightToLeft() const { return (flags & kOpFlagRightToLeft) != 0; }
    bool isAssignment() const { return (flags & kOpFlagAssign) != 0; }
    // Number of operands: 1 for unary entries, 2 for binary ones.
    unsigned operandCount() const { return isBinary() ? 2u : 1u; }
};

extern const OpInfo kOpTable[kOpCount];

inline const OpInfo& opInfo(unsigned op) {
    return kOpTable[op < kOpCount ? op : 0u];
}

}  // namespace exprjit
