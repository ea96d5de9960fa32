// Parser: the language's grammar, precedence, scopes and every error text.
#include <gtest/gtest.h>

#include "TestSupport.h"

namespace exprjit::test {
namespace {

// Uses EXPECT rather than ASSERT, so a failed compile is reported and the test goes on with
// whatever value came back.
double valueOf(const std::string& text, Row row = Row()) {
    Outcome outcome = run(standardContext(), text, row);
    EXPECT_EQ(outcome.error, kErrorOk) << text << ": " << outcome.message;
    return outcome.value;
}

// position is the zero-based offset of the error in text. For "x + )" it is 4, the ")".
struct ErrorCase {
    const char* text;
    const char* message;
    std::uint32_t position;
};

TEST(ExprJitParser, ErrorMessagesAndPositions) {
    // A wrong arity is reported at the function name (offset 0). For "x;\n  y +" the position 8 is
    // the end of the eight-character text. For "{ var a; { var b; } b; }" it is 20, the b used
    // after its block closed.
    const ErrorCase cases[] = {
        {"x != 3", "Unexpected token.", 2},
        {"x 3", "Unexpected token.", 2},
        {"x && y", "Unexpected token.", 2},
        {"x ? y : z", "Unexpected token.", 2},
        {"{ x }", "Unexpected token.", 4},
        {"x @", "Unexpected token.", 2},
        {"1e", "Unexpected token.", 0},
        {"12abc", "Unexpected token.", 0},
        {".", "Unexpected token.", 0},
        {"x + ~y", "Unexpected token.", 4},
        {"x +", "Unexpected end of the program.", 3},
        {"(x", "Expected a ')' token.", 2},
        {"(x;", "Expected a ')' token.", 2},
        {"x + )", "Expected an expression.", 4},
        {"(,)", "Expected an expression.", 1},
        {"min(x,)", "Expected an expression.", 6},
        {"x )", "Expected a ';' after an expression.", 2},
        {"x, y", "Expected a ';' after an expression.", 1},
        {"x : y", "Expected a ';' after an expression.", 2},
        {"isNull(x)", "Unresolved symbol isNull.", 0},
        {"1 + nothing", "Unresolved symbol nothing.", 4},
        {"sqrt", "Expected a '(' token after a function name.", 4},
        {"sqrt x", "Expected a '(' token after a function name.", 5},
        {"min(x y)", "Unexpected token.", 6},
        {"min(x: y)", "Expected either ',' or ')' token.", 5},
        {"min(x; y)", "Expected either ',' or ')' token.", 5},
        {"min(x)", "Function 'min' requires 2 argument(s) (1 provided).", 0},
        {"sin(x, y)", "Function 'sin' requires 1 argument(s) (2 provided).", 0},
        {"sqrt()", "Function 'sqrt' requires 1 argument(s) (0 provided).", 0},
        {"var", "Expected a variable name after 'var' keyword.", 3},
        {"var 1", "Expected a variable name after 'var' keyword.", 4},
        {"var a, ;", "Expected a variable name after colon ','.", 7},
        {"var a, a;", "Attempt to redefine 'a'.", 7},
        {"var sin;", "Attempt to redefine 'sin'.", 4},
        {"var e;", "Attempt to redefine 'e'.", 4},
        {"var a = 1;", "Unexpected token.", 6},
        {"var a b", "Unexpected token.", 6},
        {"{ var a; { var b; } b; }", "Unresolved symbol b.", 20},
        {"{ x;", "Unexpected end of the program.", 4},
        {"}", "Unexpected token.", 0},
        {"x;\n  y +", "Unexpected end of the program.", 8},
    };
    // Every case must fail as kErrorInvalidSyntax with the exact text and offset.
    for (const ErrorCase& c : cases) {
        Outcome outcome = run(standardContext(), c.text);
        EXPECT_EQ(outcome.error, kErrorInvalidSyntax) << c.text;
        EXPECT_EQ(outcome.message, c.message) << c.text;
        EXPECT_EQ(outcome.position, c.position) << c.text;
    }
}

TEST(ExprJitParser, ErrorsCarryLineAndColumn) {
    RecordingLog log;
    CompiledExpression expression;
    ASSERT_NE(expression.compile(standardContext(), "x;\n  y +", kOptionNone, &log), kErrorOk);
    OutputLog::Message error = log.first(OutputLog::kMessageError);
    EXPECT_EQ(error.line, 2u);
    EXPECT_EQ(error.column, 6u);
}

TEST(ExprJitParser, AssignmentIsAComparison) {
    Row row;
    row.x = 3;
    EXPECT_EQ(valueOf("x = 3", row), 1.0);
    EXPECT_EQ(valueOf("x == 3", row), 1.0);
    EXPECT_EQ(valueOf("x = 4", row), 0.0);
    // "=" and "==" build the same tree.
    EXPECT_EQ(optimisedTree(standardContext(), "x = 3"),
              optimisedTree(standardContext(), "x == 3"));
}

// Without kOptionFilterOperators, "!=" is refused.
TEST(ExprJitParser, NotEqualIsRefused) {
    Outcome outcome = run(standardContext(), "x != 3");
    EXPECT_NE(outcome.error, kErrorOk);
    EXPECT_EQ(outcome.message, "Unexpected token.");
}

TEST(ExprJitParser, PrecedenceAndAssociativity) {
    Row row;
    row.x = 2;
    row.y = 5;
    EXPECT_EQ(valueOf("-x * y", row), -10.0);
    // Unary minus binds tighter than "*", so the tree multiplies (-x) by y.
    EXPECT_EQ(optimisedTree(standardContext(), "-x * y"),
              "program\n  binary *\n    unary -\n      variable x\n    variable y\n");
    // Operators of equal precedence group from the left: (2 - 3) - 4 gives -5, 64 / 4 / 2 gives 8,
    // and (7 % 4) * 3 gives 9.
    EXPECT_EQ(valueOf("2 - 3 - 4"), -5.0);
    EXPECT_EQ(valueOf("1 + 2 * 3 < 8"), 1.0);
    EXPECT_EQ(valueOf("64 / 4 / 2"), 8.0);
    EXPECT_EQ(valueOf("7 % 4 * 3"), 9.0);
    EXPECT_EQ(valueOf("1 < 2 == 1"), 1.0);  // (1 < 2) == 1
    EXPECT_EQ(valueOf("3 > 2 > 1"), 0.0);   // (3 > 2) > 1
    EXPECT_EQ(valueOf("1 == 1 < 2"), 1.0);  // 1 == (1 < 2)
    EXPECT_EQ(valueOf("2 + -3"), -1.0);
    EXPECT_EQ(valueOf("- - 3"), 3.0);
    EXPECT_EQ(valueOf("+ + 3"), 3.0);
    EXPECT_EQ(valueOf("!!5"), 1.0);
    EXPECT_EQ(valueOf("-!0"), -1.0);
    EXPECT_EQ(valueOf("!0 + 1"), 2.0);
    EXPECT_EQ(valueOf("-(2 + 3) * 2"), -10.0);
    EXPECT_EQ(valueOf("((((1))))"), 1.0);
    // 3 - (-1) gives 4.
    EXPECT_EQ(valueOf("min(1 + 2, 3 * 4) - max(-1, -2)"), 4.0);
}

TEST(ExprJitParser, StatementsBlocksAndTheValueOfTheLast) {
    // A program's value is that of its last statement. An empty program, an empty block or a
    // trailing declaration gives the kNaNBits NaN.
    EXPECT_EQ(valueOf("1; 2; 3"), 3.0);
    EXPECT_EQ(valueOf("1; 2; 3;"), 3.0);
    EXPECT_EQ(valueOf(";;4;;"), 4.0);
    EXPECT_EQ(valueOf("1; { 2; 5; }"), 5.0);
    EXPECT_EQ(valueOf("{ { { 6; } } }"), 6.0);
    EXPECT_EQ(bitsOf(valueOf("")), kNaNBits);
    EXPECT_EQ(bitsOf(valueOf(" ; ")), kNaNBits);
    EXPECT_EQ(bitsOf(valueOf("{}")), kNaNBits);
    EXPECT_EQ(bitsOf(valueOf("var a;")), kNaNBits);
    EXPECT_EQ(bitsOf(valueOf("1; var a")), kNaNBits);  // the last statement has no value
    // Declared locals that were never set read as the kNaNBits NaN, and their sum keeps those
    // bits.
    EXPECT_EQ(bitsOf(valueOf("var a, b; a + b")), kNaNBits);
}

TEST(ExprJitParser, ScopesAndShadowing) {
    Row row;
    row.x = 10;
    // A local `x` hides the context variable in its block only.
    EXPECT_EQ(bitsOf(valueOf("{ var x; x; }", row)), kNaNBits);
    EXPECT_EQ(valueOf("{ var x; } x", row), 10.0);
    EXPECT_EQ(valueOf("{ var a; } { var a; } 1"), 1.0);

    RecordingLog log;
    CompiledExpression expression;
    ASSERT_EQ(expression.compile(standardContext(), "var x;\n{ var x; }", kOptionVerbose, &log),
              kErrorOk);
    std::vector<OutputLog::Message> warnings = log.all(OutputLog::kMessageWarning);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0].text, "Variable 'x' shadows a variable of the same name.");
    EXPECT_EQ(warnings[0].position, 4u);
    EXPECT_EQ(warnings[1].text, "Variable 'x' shadows a variable declared at [1:5].");
    EXPECT_EQ(warnings[1].line, 2u);

    // Warnings need kOptionVerbose, and never fail the compile.
    RecordingLog quiet;
    // The same object is compiled again. Without kOptionVerbose the same kind of declaration logs
    // no warning.
    ASSERT_EQ(expression.compile(standardContext(), "var x;", kOptionNone, &quiet), kErrorOk);
    EXPECT_TRUE(quiet.all(OutputLog::kMessageWarning).empty());
}

TEST(ExprJitParser, ConstantsBecomeImmediatesAndFunctionsCalls) {
    // The constant e becomes an immediate, and sqrt and atan2 become unary and binary nodes rather
    // than calls.
    EXPECT_EQ(optimisedTree(standardContext(), "x * e"),
              "program\n  binary *\n    variable x\n    2.7182818284590451\n");
    EXPECT_EQ(optimisedTree(standardContext(), "sqrt(x)"),
              "program\n  unary sqrt\n    variable x\n");
    EXPECT_EQ(optimisedTree(standardContext(), "atan2(x, y)"),
              "program\n  binary atan2\n    variable x\n    variable y\n");
}

TEST(ExprJitParser, NoLogMeansNoMessagesButTheSameResult) {
    CompiledExpression expression;
    // With no log, the compile still returns the error, and the debug and verbose options need no
    // log either.
    EXPECT_EQ(expression.compile(standardContext(), "x !="), kErrorInvalidSyntax);
    EXPECT_EQ(expression.compile(standardContext(), "x +", kOptionDebugTree | kOptionVerbose),
              kErrorInvalidSyntax);
}

}  // namespace
}  // namespace exprjit::test
