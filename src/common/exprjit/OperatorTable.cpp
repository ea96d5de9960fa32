/*
 * Builds the operator table as a constant array whose row i describes operation i, so opInfo can
 * index it directly with an Op value; the rows must therefore stay in the order of the Op
 * enumeration. Small constexpr builders fill each row. unary and binary add the operand-count flag
 * and leave the other evaluate pointer null. entry copies the name into the fixed buffer. Each row
 * pairs a helper function with a flag that tells the code generator whether to call it or compute
 * the operation inline.
 */
#include "common/exprjit/OperatorTable.h"

#include "common/exprjit/Helpers.h"

namespace exprjit {

namespace {

// Short aliases keep each table row on one line; the bit values themselves are those of OpFlags.
constexpr std::uint32_t U = kOpFlagUnary;
constexpr std::uint32_t B = kOpFlagBinary;
constexpr std::uint32_t I = kOpFlagIntrinsic;
constexpr std::uint32_t R = kOpFlagRightToLeft;
constexpr std::uint32_t ASSIGN = kOpFlagAssign;
constexpr std::uint32_t ARITH = kOpFlagArithmetic;
constexpr std::uint32_t COND = kOpFlagCondition;
constexpr std::uint32_t ROUND = kOpFlagRounding;
constexpr std::uint32_t TRIG = kOpFlagTrigonometric;
constexpr std::uint32_t L0 = kOpFlagNopIfLeftZero;
constexpr std::uint32_t R0 = kOpFlagNopIfRightZero;
constexpr std::uint32_t L1 = kOpFlagNopIfLeftOne;
constexpr std::uint32_t R1 = kOpFlagNopIfRightOne;

// Readable names for the last argument of each row, which becomes OpInfo::callsHelper.
constexpr bool kInline = false;
constexpr bool kCall = true;

constexpr OpInfo entry(Op op, unsigned precedence, std::uint32_t flags, const char* name,
                       UnaryFunction evaluate1, BinaryFunction evaluate2, bool callsHelper) {
    // altOp is set equal to op here, so this holds for every row; the name array starts
    // value-initialised to zeros.
    OpInfo info{op,        op,         static_cast<std::uint8_t>(precedence), flags, {}, evaluate1,
                evaluate2, callsHelper};
    // At most 11 characters are copied, so name[11] stays zero and every name is NUL-terminated; a
    // longer name would be cut short. The longest names, "roundeven" (9) and "copysign" (8), fit.
    for (int i = 0; i < 11 && name[i] != '\0'; ++i) info.name[i] = name[i];
    return info;
}

constexpr OpInfo unary(Op op, unsigned precedence, std::uint32_t flags, const char* name,
                       UnaryFunction evaluate, bool callsHelper) {
    // Adds kOpFlagUnary and leaves evaluate2 null, so an operator row never has both evaluate
    // pointers set; binary mirrors this with kOpFlagBinary and evaluate1.
    return entry(op, precedence, U | flags, name, evaluate, nullptr, callsHelper);
}

constexpr OpInfo binary(Op op, unsigned precedence, std::uint32_t flags, const char* name,
                        BinaryFunction evaluate, bool callsHelper) {
    return entry(op, precedence, B | flags, name, nullptr, evaluate, callsHelper);
}

namespace h = helpers;

}  // namespace

// Lower precedence binds tighter: unary - and ! (3), then * / % (5), + - (6), comparisons (8),
// equality (9), && (13), || (14) and = (15). For a - b * c the parser parses the right operand of
// - with a limit of 5, which admits * and yields a - (b * c). Both "log" and "log10" evaluate with
// log10, and "=" has no evaluate function.
const OpInfo kOpTable[kOpCount] = {
    entry(kOpNone, 0, 0, "<none>", nullptr, nullptr, kInline),
    unary(kOpNeg, 3, R | ARITH, "-", h::negate, kInline),
    unary(kOpNot, 3, R | COND, "!", h::logicalNot, kInline),
    unary(kOpIsInf, 0, I | COND, "isinf", h::isInf, kInline),
    unary(kOpSignBit, 0, I | COND, "signbit", h::signBit, kInline),
    unary(kOpRound, 0, I | ROUND, "round", h::round, kInline),
    unary(kOpRoundEven, 0, I | ROUND, "roundeven", h::roundEven, kInline),
    unary(kOpTrunc, 0, I | ROUND, "trunc", h::trunc, kInline),
    unary(kOpFloor, 0, I | ROUND, "floor", h::floor, kInline),
    unary(kOpCeil, 0, I | ROUND, "ceil", h::ceil, kInline),
    unary(kOpAbs, 0, I, "abs", h::abs, kInline),
    unary(kOpExp, 0, I, "exp", h::exp, kCall),
    unary(kOpLn, 0, I, "ln", h::ln, kCall),
    unary(kOpLog2, 0, I, "log2", h::log2, kCall),
    unary(kOpLog, 0, I, "log", h::log10, kCall),
    unary(kOpLog10, 0, I, "log10", h::log10, kCall),
    unary(kOpSqrt, 0, I, "sqrt", h::sqrt, kInline),
    unary(kOpFrac, 0, I, "frac", h::frac, kInline),
    unary(kOpRecip, 0, I, "recip", h::recip, kInline),
    unary(kOpSin, 0, I | TRIG, "sin", h::sin, kCall),
    unary(kOpCos, 0, I | TRIG, "cos", h::cos, kCall),
    unary(kOpTan, 0, I | TRIG, "tan", h::tan, kCall),
    unary(kOpSinh, 0, I | TRIG, "sinh", h::sinh, kCall),
    unary(kOpCosh, 0, I | TRIG, "cosh", h::cosh, kCall),
    unary(kOpTanh, 0, I | TRIG, "tanh", h::tanh, kCall),
    unary(kOpAsin, 0, I | TRIG, "asin", h::asin, kCall),
    unary(kOpAcos, 0, I | TRIG, "acos", h::acos, kCall),
    unary(kOpAtan, 0, I | TRIG, "atan", h::atan, kCall),
    binary(kOpAssign, 15, R | ASSIGN, "=", nullptr, kInline),
    binary(kOpEq, 9, COND, "==", h::equal, kInline),
    binary(kOpNe, 9, COND, "!=", h::notEqual, kInline),
    binary(kOpLt, 8, COND, "<", h::less, kInline),
    binary(kOpLe, 8, COND, "<=", h::lessEqual, kInline),
    binary(kOpGt, 8, COND, ">", h::greater, kInline),
    binary(kOpGe, 8, COND, ">=", h::greaterEqual, kInline),
    binary(kOpAdd, 6, ARITH | L0 | R0, "+", h::add, kInline),
    binary(kOpSub, 6, ARITH | R0, "-", h::subtract, kInline),
    binary(kOpMul, 5, ARITH | L1 | R1, "*", h::multiply, kInline),
    binary(kOpDiv, 5, ARITH | R1, "/", h::divide, kInline),
    binary(kOpMod, 5, ARITH, "%", h::fmod, kInline),
    binary(kOpAvg, 0, I, "avg", h::avg, kInline),
    binary(kOpMin, 0, I, "min", h::min, kInline),
    binary(kOpMax, 0, I, "max", h::max, kInline),
    binary(kOpPow, 0, I | R1, "pow", h::pow, kCall),
    binary(kOpAtan2, 0, I | TRIG, "atan2", h::atan2, kCall),
    binary(kOpHypot, 0, I | TRIG, "hypot", h::hypot, kCall),
    binary(kOpCopySign, 0, I, "copysign", h::copySign, kInline),
    // Looser than every comparison and "&&" tighter than "||", as in C.
    binary(kOpAnd, 13, COND, "&&", h::logicalAnd, kInline),
    binary(kOpOr, 14, COND, "||", h::logicalOr, kInline),
};

}  // namespace exprjit
