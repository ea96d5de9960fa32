// The row-filter language (kOptionFilterOperators): "&&", "||" and "!=" folded and computed, their
// precedence, and the language without the option staying as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "common/exprjit/Tokenizer.h"

namespace exprjit::test {
namespace {

// Passed as the options of every compile here that should use the filter language; a run without
// it gets the plain language.
constexpr std::uint32_t kFilter = kOptionFilterOperators;

// Pairs the source spelling of a value with the double it must produce, so the same value can be
// written as a constant in the text or given as a row variable.
struct Operand {
    const char* text;  // how the value is written as a constant
    double value;
};

// Zeros of both signs, the missing number, NaNs of both signs, infinities and plain numbers.
const std::vector<Operand>& operands() {
    // Built once, on the first call. "-_nan" is unary minus applied to the constant, and
    // -nanValue() is the same NaN with its sign bit flipped.
    static const std::vector<Operand> values = {
        {"0", 0.0},           {"-0", -0.0},           {"_null", nullValue()},
        {"_nan", nanValue()}, {"-_nan", -nanValue()}, {"_inf", INFINITY},
        {"-_inf", -INFINITY}, {"2.5", 2.5},           {"-1", -1.0},
    };
    return values;
}

// Reference truth: a value is true when it is nonzero and its bits are not kNullBits. So -0.0 is
// false because it compares equal to 0.0, the null value is false, and every other NaN is true.
bool truthOf(double x) {
    return x != 0.0 && bitsOf(x) != kNullBits;
}

// name becomes the suffix of the test instance, symbol is spliced into the texts, and expected is
// the reference result for a pair of values.
struct OperatorCase {
    const char* name;
    const char* symbol;
    double (*expected)(double, double);
};

// "&&" and "||" combine truthOf values, while "!=" uses the IEEE comparison. So NaN != NaN gives
// 1.0, and 0 != -0 gives 0.0.
const OperatorCase kOperators[] = {
    {"And", "&&", [](double a, double b) { return truthOf(a) && truthOf(b) ? 1.0 : 0.0; }},
    {"Or", "||", [](double a, double b) { return truthOf(a) || truthOf(b) ? 1.0 : 0.0; }},
    {"NotEqual", "!=", [](double a, double b) { return a != b ? 1.0 : 0.0; }},
};

class ExprJitFilterOperator : public ::testing::TestWithParam<OperatorCase> {};

// Every pair of operands, folded from constants, computed from variables and with one side
// constant, gives exactly 1.0 or 0.0 as the reference says.
TEST_P(ExprJitFilterOperator, FoldedAndComputedOnEveryPairOfSpecialValues) {
    const OperatorCase& op = GetParam();
    const CompilerContext context = standardContext();
    const std::string symbol = std::string(" ") + op.symbol + " ";
    for (const Operand& a : operands()) {
        for (const Operand& b : operands()) {
            const double expected = op.expected(a.value, b.value);
            Row row;
            row.x = a.value;
            row.y = b.value;
            // The four forms are both sides constant (folded by the optimiser), both sides
            // variables (computed), and each mix of the two. The parentheses keep a leading minus,
            // as in "-_inf", bound to its own constant.
            const std::string texts[] = {
                std::string("(") + a.text + ")" + symbol + "(" + b.text + ")",
                "x" + symbol + "y",
                "x" + symbol + "(" + b.text + ")",
                std::string("(") + a.text + ")" + symbol + "y",
            };
            for (const std::string& text : texts) {
                SCOPED_TRACE(text + " with x = " + describe(a.value) +
                             ", y = " + describe(b.value));
                const Outcome outcome = run(context, text, row, kFilter);
                ASSERT_EQ(outcome.error, kErrorOk) << outcome.message;
                // The results are compared as bits, so -0.0 instead of 0.0, or a NaN, fails. Each
                // result must be exactly +1.0 or +0.0.
                EXPECT_EQ(bitsOf(outcome.value), bitsOf(expected)) << describe(outcome.value);
            }
        }
    }
}

// Names the instances after OperatorCase::name, for example
// Operators/ExprJitFilterOperator.FoldedAndComputedOnEveryPairOfSpecialValues/And.
INSTANTIATE_TEST_SUITE_P(Operators, ExprJitFilterOperator, ::testing::ValuesIn(kOperators),
                         [](const auto& info) { return std::string(info.param.name); });

// Compiles with the debug tree and the filter option. A failed compile returns "error: " plus the
// first error message, so it shows up as a differing string in the EXPECT_EQ and does not stop the
// test.
std::string filterTree(const std::string& text) {
    RecordingLog log;
    CompiledExpression expression;
    if (expression.compile(standardContext(), text.c_str(), kOptionDebugTree | kFilter, &log) !=
        kErrorOk)
        return "error: " + log.first(OutputLog::kMessageError).text;
    return log.first(OutputLog::kMessageTreeFinal).text;
}

TEST(ExprJitFilterOperators, BindLooserThanComparisonsAndAndTighterThanOr) {
    // Comparisons bind tighter than "&&", and "&&" binds tighter than "||". This matches the table
    // precedences of 8 and 9 against 13 and 14, where a lower number binds tighter.
    EXPECT_EQ(filterTree("x > 1 && y < 2 || z != 3"),
              "program\n  binary ||\n    binary &&\n      binary >\n        variable x\n        1\n"
              "      binary <\n        variable y\n        2\n    binary !=\n      variable z\n"
              "      3\n");
    EXPECT_EQ(filterTree("x || y && z"),
              "program\n  binary ||\n    variable x\n    binary &&\n      variable y\n"
              "      variable z\n");
    // "==" and "!=" share precedence 9 and group from left to right.
    EXPECT_EQ(filterTree("x == 1 != y"),
              "program\n  binary !=\n    binary ==\n      variable x\n      1\n    variable y\n");
    // The text parses as 1 || (0 && 0), which is 1 || 0, which is 1, and it folds to that
    // constant. If "&&" bound looser, the result would be (1 || 0) && 0, which is 0.
    EXPECT_EQ(filterTree("1 || 0 && 0"), "program\n  1\n");
    // Prefix "!" binds tighter than "!=", so the left operand is (!x).
    EXPECT_EQ(filterTree("!x != 0"),
              "program\n  binary !=\n    unary !\n      variable x\n    0\n");
    // Both operands stay: "x && 0" is 0 for every x, but context functions are never dropped.
    EXPECT_EQ(filterTree("x && 0"), "program\n  binary &&\n    variable x\n    0\n");
}

TEST(ExprJitFilterOperators, NotEqualIsOneTokenOnlyInTheFilterLanguage) {
    using K = TokenKind;
    // kInvalid only seeds the loop. Every kind is collected up to and including kEnd, and the
    // second argument of the Tokenizer selects the filter language.
    auto kinds = [](std::string_view text, bool filter) {
        Tokenizer tokenizer(text, filter);
        std::vector<K> result;
        for (K kind = K::kInvalid; kind != K::kEnd;) result.push_back(kind = tokenizer.next().kind);
        return result;
    };
    EXPECT_EQ(kinds("a != 3", true), (std::vector<K>{K::kSymbol, K::kNe, K::kNumber, K::kEnd}));
    // "!=" is matched first, so "!==" splits into "!=" and "=".
    EXPECT_EQ(kinds("!==", true), (std::vector<K>{K::kNe, K::kEq, K::kEnd}));
    EXPECT_EQ(kinds("!!=", true), (std::vector<K>{K::kNot, K::kNe, K::kEnd}));
    // A space between "!" and "=" keeps them as two tokens, even in the filter language.
    EXPECT_EQ(kinds("! =", true), (std::vector<K>{K::kNot, K::kEq, K::kEnd}));
    // Without the filter language, "!=" is "!" followed by "=".
    EXPECT_EQ(kinds("a != 3", false),
              (std::vector<K>{K::kSymbol, K::kNot, K::kEq, K::kNumber, K::kEnd}));
}

// position is the offset of the error in the plain language. withOption is compared only as a
// message.
struct LanguageCase {
    const char* text;
    const char* withoutOption;  // the error without the option
    std::uint32_t position;
    const char* withOption;  // the error with it, or "" when it compiles
};

// The option only adds: without it every one of these fails exactly as before.
TEST(ExprJitFilterOperators, WithoutTheOptionTheLanguageIsUnchanged) {
    // "&&", "||" and "!=" compile only with the option, while single "&", "|" and an infix "!"
    // fail both ways. "x !=" changes from an unexpected token to an unexpected end, because "!="
    // now waits for a right operand.
    const LanguageCase cases[] = {
        {"x != 3", "Unexpected token.", 2, ""},
        {"x && y", "Unexpected token.", 2, ""},
        {"x || y", "Unexpected token.", 2, ""},
        {"x & y", "Unexpected token.", 2, "Unexpected token."},
        {"x | y", "Unexpected token.", 2, "Unexpected token."},
        {"x ! y", "Unexpected token.", 2, "Unexpected token."},
        {"x !=", "Unexpected token.", 2, "Unexpected end of the program."},
        {"!= x", "Unexpected token.", 1, "Unexpected token."},
        {"&& x", "Unexpected token.", 0, "Unexpected token."},
    };
    const CompilerContext context = standardContext();
    for (const LanguageCase& c : cases) {
        SCOPED_TRACE(c.text);
        const Outcome plain = run(context, c.text);
        EXPECT_EQ(plain.error, kErrorInvalidSyntax);
        EXPECT_EQ(plain.message, c.withoutOption);
        EXPECT_EQ(plain.position, c.position);
        const Outcome filter = run(context, c.text, Row(), kFilter);
        // An empty message means that the compile with the option succeeded.
        EXPECT_EQ(filter.message, c.withOption);
    }
    // Calculator's language keeps "=" as equality and gains nothing else.
    Row row;
    row.x = 3;
    // "x = 3" is a comparison that gives 1.0 for x = 3, with or without the option.
    EXPECT_EQ(run(context, "x = 3", row).value, 1.0);
    EXPECT_EQ(run(context, "x = 3", row, kFilter).value, 1.0);
}

}  // namespace
}  // namespace exprjit::test
