// Optimiser: constant folding and removal of neutral operands.
#include <gtest/gtest.h>

#include "TestSupport.h"

namespace exprjit::test {
namespace {

// A context function, used to show that calls survive folding.
double twice(double x) {
    return 2 * x;
}

// Returns the tree after optimisation, as optimisedTree gives it, compiled against
// standardContext.
std::string tree(const std::string& text) {
    return optimisedTree(standardContext(), text);
}

// The expected tree when every operation around x folds away.
const char* const kJustX = "program\n  variable x\n";

TEST(ExprJitOptimiser, NeutralOperandsAreRemoved) {
    // Nested cases fold first: in "x * (3 - 2)", 3 - 2 becomes 1 and then "* 1" goes. The value -0
    // also counts as zero, since -0.0 == 0.0.
    for (const char* text :
         {"x + 0", "0 + x", "x - 0", "x * 1", "1 * x", "x / 1", "pow(x, 1)", "x + -0", "-0 + x",
          "x - -0", "x * (3 - 2)", "(x + 0) * 1", "x + (1 - 1)", "1 * (x / 1)"})
        EXPECT_EQ(tree(text), kJustX) << text;
}

TEST(ExprJitOptimiser, OnlyTheFlaggedSidesAreNeutral) {
    // The 0 is neutral only on the right of "-", and the 1 only on the right of "/" and pow.
    EXPECT_EQ(tree("0 - x"), "program\n  binary -\n    0\n    variable x\n");
    EXPECT_EQ(tree("1 / x"), "program\n  binary /\n    1\n    variable x\n");
    EXPECT_EQ(tree("pow(1, x)"), "program\n  binary pow\n    1\n    variable x\n");
    // x * 0 stays: for x = inf the product is NaN, so replacing it with 0 would change the result.
    EXPECT_EQ(tree("x * 0"), "program\n  binary *\n    variable x\n    0\n");
    EXPECT_EQ(tree("x % 1"), "program\n  binary %\n    variable x\n    1\n");
    EXPECT_EQ(tree("min(x, 0)"), "program\n  binary min\n    variable x\n    0\n");
    // NaN never matches.
    EXPECT_EQ(tree("x + _nan"),
              "program\n  binary +\n    variable x\n    nan(0xfff8000000000000)\n");
    // The null constant is a NaN as well, printed by its bits, and it is not dropped either.
    EXPECT_EQ(tree("x * _null"),
              "program\n  binary *\n    variable x\n    nan(0xffffffffffffffff)\n");
}

TEST(ExprJitOptimiser, ConstantsFold) {
    EXPECT_EQ(tree("1 + 2 * 3"), "program\n  7\n");
    EXPECT_EQ(tree("-(2)"), "program\n  -2\n");
    EXPECT_EQ(tree("!0"), "program\n  1\n");
    // sqrt(16) is 4, floor(2.5) is 2 and log2(8) is 3, giving 9.
    EXPECT_EQ(tree("sqrt(16) + floor(2.5) + log2(8)"), "program\n  9\n");
    // The folded remainder takes the sign of the dividend: 7 % -3 gives 1 and -7 % 3 gives -1.
    EXPECT_EQ(tree("7 % -3"), "program\n  1\n");
    EXPECT_EQ(tree("-7 % 3"), "program\n  -1\n");
    EXPECT_EQ(tree("round(2.5); round(-2.5)"), "program\n  3\n  -2\n");
    EXPECT_EQ(tree("roundeven(2.5); trunc(-2.5)"), "program\n  2\n  -2\n");
    // The folded NaN keeps the quiet-NaN bits.
    EXPECT_EQ(tree("min(_nan, 1)"), "program\n  nan(0xfff8000000000000)\n");
    EXPECT_EQ(tree("max(1, _nan)"), "program\n  nan(0xfff8000000000000)\n");
    EXPECT_EQ(tree("_nan == _nan"), "program\n  0\n");
    EXPECT_EQ(tree("x + (2 * 3)"), "program\n  binary +\n    variable x\n    6\n");
    // The block and the declaration stay in the tree, and only the expression inside folds.
    EXPECT_EQ(tree("{ var a; 1 + 1; }"), "program\n  block\n    var a\n    2\n");
}

TEST(ExprJitOptimiser, ContextFunctionsAreNeverFolded) {
    CompilerContext context = standardContext();
    context.addFunction("twice", reinterpret_cast<const void*>(&twice), 1);
    // The argument folds to 3, but the call itself stays even with a constant argument. In the
    // second text "* 1" is dropped around the call.
    EXPECT_EQ(optimisedTree(context, "twice(1 + 2)"), "program\n  call twice\n    3\n");
    EXPECT_EQ(optimisedTree(context, "twice(1) * 1"), "program\n  call twice\n    1\n");
}

TEST(ExprJitOptimiser, TheTreeAsParsedIsSentToo) {
    RecordingLog log;
    CompiledExpression expression;
    ASSERT_EQ(expression.compile(standardContext(), "x + 0", kOptionDebugTree, &log), kErrorOk);
    // The initial tree is logged before optimisation, and the final tree after it.
    EXPECT_EQ(log.first(OutputLog::kMessageTreeInitial).text,
              "program\n  binary +\n    variable x\n    0\n");
    EXPECT_EQ(log.first(OutputLog::kMessageTreeFinal).text, kJustX);
}

}  // namespace
}  // namespace exprjit::test
