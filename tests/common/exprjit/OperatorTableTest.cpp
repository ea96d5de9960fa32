// The operator table: every entry's name, precedence, arity and flags.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "common/exprjit/OperatorTable.h"

namespace exprjit {
namespace {

// One row per operator number, in the same order as kOpTable.
struct Expected {
    const char* name;
    unsigned precedence;
    std::uint32_t flags;
};

// The expected flags are ORs of these bit positions: bits 0 to 4, 8 to 11 and 28 to 31. Any other
// bit set in the table makes the comparison of flags fail.
constexpr std::uint32_t U = 1u << 0, B = 1u << 1, I = 1u << 2, R = 1u << 3, A = 1u << 4;
constexpr std::uint32_t ARITH = 1u << 8, COND = 1u << 9, ROUND = 1u << 10, TRIG = 1u << 11;
// Only +, -, *, / and pow carry bits 28 to 31. These are the same operations whose operand 0 or 1
// the optimiser tests drop, on the same sides.
constexpr std::uint32_t L0 = 1u << 28, R0 = 1u << 29, L1 = 1u << 30, R1 = 1u << 31;

// Indexed by operator number, with row 0 as the placeholder. Function-style intrinsics have
// precedence 0. Among the operators, a lower number binds tighter: * is 5, + is 6, < is 8, == is
// 9, && is 13, || is 14 and = is 15.
const Expected kSpecTable[] = {
    {"<none>", 0, 0},
    {"-", 3, U | R | ARITH},
    {"!", 3, U | R | COND},
    {"isinf", 0, U | I | COND},
    {"signbit", 0, U | I | COND},
    {"round", 0, U | I | ROUND},
    {"roundeven", 0, U | I | ROUND},
    {"trunc", 0, U | I | ROUND},
    {"floor", 0, U | I | ROUND},
    {"ceil", 0, U | I | ROUND},
    {"abs", 0, U | I},
    {"exp", 0, U | I},
    {"ln", 0, U | I},
    {"log2", 0, U | I},
    {"log", 0, U | I},
    {"log10", 0, U | I},
    {"sqrt", 0, U | I},
    {"frac", 0, U | I},
    {"recip", 0, U | I},
    {"sin", 0, U | I | TRIG},
    {"cos", 0, U | I | TRIG},
    {"tan", 0, U | I | TRIG},
    {"sinh", 0, U | I | TRIG},
    {"cosh", 0, U | I | TRIG},
    {"tanh", 0, U | I | TRIG},
    {"asin", 0, U | I | TRIG},
    {"acos", 0, U | I | TRIG},
    {"atan", 0, U | I | TRIG},
    {"=", 15, B | R | A},
    {"==", 9, B | COND},
    {"!=", 9, B | COND},
    {"<", 8, B | COND},
    {"<=", 8, B | COND},
    {">", 8, B | COND},
    {">=", 8, B | COND},
    {"+", 6, B | ARITH | L0 | R0},
    {"-", 6, B | ARITH | R0},
    {"*", 5, B | ARITH | L1 | R1},
    {"/", 5, B | ARITH | R1},
    {"%", 5, B | ARITH},
    {"avg", 0, B | I},
    {"min", 0, B | I},
    {"max", 0, B | I},
    {"pow", 0, B | I | R1},
    {"atan2", 0, B | I | TRIG},
    {"hypot", 0, B | I | TRIG},
    {"copysign", 0, B | I},
    {"&&", 13, B | COND},
    {"||", 14, B | COND},
};

TEST(ExprJitOperatorTable, MatchesTheSpecificationEntryByEntry) {
    // Adding an operation without adding a row here stops the build at this line.
    static_assert(kOpCount == 49);
    ASSERT_EQ(sizeof kSpecTable / sizeof kSpecTable[0], static_cast<std::size_t>(kOpCount));
    for (unsigned i = 0; i < kOpCount; ++i) {
        SCOPED_TRACE(i);
        const OpInfo& info = kOpTable[i];
        EXPECT_EQ(info.op, i);
        // Every entry's altOp equals its own operator number.
        EXPECT_EQ(info.altOp, i);
        EXPECT_STREQ(info.name, kSpecTable[i].name);
        EXPECT_LE(std::strlen(info.name), 11u);
        EXPECT_EQ(info.precedence, kSpecTable[i].precedence);
        EXPECT_EQ(info.flags, kSpecTable[i].flags);
    }
}

TEST(ExprJitOperatorTable, EveryOperationHasAFoldingRuleAndCallsOnlyWhereSpecified) {
    for (const OpInfo& info : kOpTable) {
        SCOPED_TRACE(info.name);
        // The placeholder and the assignment have no folding function at all.
        if (info.op == kOpNone || info.op == kOpAssign) {
            EXPECT_FALSE(info.evaluate1 || info.evaluate2);
            continue;
        }
        // Every other entry has exactly the evaluate function that matches its arity.
        EXPECT_EQ(info.evaluate1 != nullptr, info.isUnary());
        EXPECT_EQ(info.evaluate2 != nullptr, info.isBinary());
    }
    // These operations must be computed through a helper call, and the list after this loop must
    // not be.
    for (Op op : {kOpExp, kOpLn, kOpLog2, kOpLog, kOpLog10, kOpSin, kOpCos, kOpTan, kOpSinh,
                  kOpCosh, kOpTanh, kOpAsin, kOpAcos, kOpAtan, kOpPow, kOpAtan2, kOpHypot})
        EXPECT_TRUE(opInfo(op).callsHelper) << opInfo(op).name;
    for (Op op : {kOpNeg,  kOpNot, kOpIsInf, kOpSignBit, kOpRound, kOpRoundEven, kOpTrunc, kOpFloor,
                  kOpCeil, kOpAbs, kOpSqrt,  kOpFrac,    kOpRecip, kOpAdd,       kOpSub,   kOpMul,
                  kOpDiv,  kOpMod, kOpAvg,   kOpMin,     kOpMax,   kOpCopySign,  kOpEq,    kOpLt})
        EXPECT_FALSE(opInfo(op).callsHelper) << opInfo(op).name;
}

TEST(ExprJitOperatorTable, HelpersFollowTheHelperTable) {
    // Halves round upward: 2.5 gives 3 and -2.5 gives -2. roundeven takes 2.5 to 2.
    EXPECT_EQ(opInfo(kOpRound).evaluate1(2.5), 3.0);
    EXPECT_EQ(opInfo(kOpRound).evaluate1(-2.5), -2.0);
    EXPECT_EQ(opInfo(kOpRoundEven).evaluate1(2.5), 2.0);
    EXPECT_EQ(opInfo(kOpTrunc).evaluate1(-2.7), -2.0);
    // log is base 10, so 100 gives 2.
    EXPECT_EQ(opInfo(kOpLog).evaluate1(100.0), 2.0);
    EXPECT_EQ(opInfo(kOpLog2).evaluate1(8.0), 3.0);
    // frac is x - floor(x): -0.25 - (-1) gives 0.75.
    EXPECT_EQ(opInfo(kOpFrac).evaluate1(-0.25), 0.75);
    EXPECT_EQ(opInfo(kOpSignBit).evaluate1(-0.0), 1.0);
    EXPECT_EQ(opInfo(kOpIsInf).evaluate1(-INFINITY), 1.0);
    // The result takes the sign of the dividend: -7 % 3 gives -1.
    EXPECT_EQ(opInfo(kOpMod).evaluate2(-7.0, 3.0), -1.0);
    // A NaN on either side of min or max comes through.
    EXPECT_TRUE(std::isnan(opInfo(kOpMin).evaluate2(NAN, 1.0)));
    EXPECT_TRUE(std::isnan(opInfo(kOpMax).evaluate2(1.0, NAN)));
    EXPECT_TRUE(std::signbit(opInfo(kOpMin).evaluate2(0.0, -0.0)));  // b when b <= a
    EXPECT_EQ(opInfo(kOpCopySign).evaluate2(3.0, -0.0), -3.0);
    EXPECT_EQ(opInfo(kOpAvg).evaluate2(1.0, 2.0), 1.5);
    // By IEEE rules, NaN != NaN gives 1 and NaN == NaN gives 0.
    EXPECT_EQ(opInfo(kOpNe).evaluate2(NAN, NAN), 1.0);
    EXPECT_EQ(opInfo(kOpEq).evaluate2(NAN, NAN), 0.0);
}

}  // namespace
}  // namespace exprjit
