// explainExpression: the debugging aid's account of a compile.
#include <gtest/gtest.h>

#include "TestSupport.h"

namespace exprjit::test {
namespace {

// True when part occurs anywhere in text; the checks below match fragments of the explanation
// rather than the whole of it.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The parsed tree still has "+ 0" at its root, while the optimised tree is x * 3; without the
// machine-code option no listing appears.
TEST(ExprJitExplain, ACompilingExpressionShowsBothTrees) {
    const std::string text = explainExpression(standardContext(), "x * (2 + 1) + 0");
    EXPECT_TRUE(contains(text, "expression: x * (2 + 1) + 0\n")) << text;
    EXPECT_TRUE(contains(text, "result: compiles (code 0)\n")) << text;
    EXPECT_TRUE(contains(text, "syntax tree as parsed:\n    program\n      binary +\n")) << text;
    EXPECT_TRUE(contains(text,
                         "syntax tree after optimisation:\n    program\n      binary *\n"
                         "        variable x\n        3\n"))
        << text;
    EXPECT_FALSE(contains(text, "machine code")) << text;
}

TEST(ExprJitExplain, AnErrorShowsItsPlace) {
    const std::string text = explainExpression(standardContext(), "x +\n  y != 3");
    EXPECT_TRUE(contains(text, "result: does not compile: syntax error (code 3)\n")) << text;
    EXPECT_TRUE(contains(text,
                         "error at line 2, column 5 (byte 8): Unexpected token.\n"
                         "      y != 3\n"
                         "        ^\n"))
        << text;
    EXPECT_FALSE(contains(text, "syntax tree")) << text;
}

// In "var x; floor(1)" the x is byte 4, column 5. kOptionDebugMachineCode adds the listing, and
// disabling SSE4.1 makes floor use the inline SSE2 sequence.
TEST(ExprJitExplain, WarningsAndMachineCodeOnRequest) {
    const std::string text =
        explainExpression(standardContext(), "var x; floor(1)", kOptionDebugMachineCode);
    EXPECT_TRUE(contains(text,
                         "warning at line 1, column 5 (byte 4): Variable 'x' shadows a "
                         "variable of the same name.\n"))
        << text;
    EXPECT_TRUE(contains(text, "machine code:\n")) << text;
    const std::string inlineRounding =
        explainExpression(standardContext(), "floor(x)", kOptionDisableSSE4_1);
    EXPECT_TRUE(contains(inlineRounding, "rounding: inline SSE2 sequence\n")) << inlineRounding;
}

}  // namespace
}  // namespace exprjit::test
