// Random numeric expressions over what muparser and the compiler both have, evaluated in both
// engines on special values (zeros of both signs, NaN, the missing number, infinities, huge
// and tiny numbers): useJIT chooses the engine, never the result.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "EngineHarness.h"
#include "host/NumberFormat.h"

namespace functionstest {
namespace {

// Variables that the binary functions pair with an arbitrary operand.
const char* const kVariables[] = {"a", "b", "c"};
// Leaves: the three variables and constants of both signs, including fractions.
const char* const kLeaves[] = {"a", "b", "c", "0", "1", "2.5", "-3", "100", "0.5"};
const char* const kUnary[] = {"sin",  "cos",  "tan",   "asin", "acos",  "atan", "sinh",
                              "cosh", "tanh", "log",   "log2", "log10", "ln",   "exp",
                              "sqrt", "abs",  "floor", "ceil", "round"};
const char* const kBinaryFunctions[] = {"min", "max", "avg", "nvl"};
// Arithmetic, comparison and logical operators; each one joins two subexpressions inside
// parentheses, so precedence never decides the result.
const char* const kOperators[] = {"+", "-", "*", "/", "^", "<", ">", "<=", ">=", "==", "&&", "||"};

// Returns one element chosen uniformly, with the index drawn from 0 to N - 1.
template <typename T, std::size_t N>
const T& pick(std::mt19937& random, const T (&choices)[N]) {
    return choices[std::uniform_int_distribution<std::size_t>(0, N - 1)(random)];
}

std::string randomExpression(std::mt19937& random, int depth) {
    // At depth 0 only a leaf is possible, so depth bounds the nesting. Otherwise, of ten equal
    // draws, 0 to 2 give a leaf, 3 to 5 an operator, 6 and 7 a unary function, 8 a binary function
    // and 9 a conditional.
    const int kind = depth <= 0 ? 0 : std::uniform_int_distribution<int>(0, 9)(random);
    if (kind <= 2) return pick(random, kLeaves);
    if (kind <= 5)
        return "(" + randomExpression(random, depth - 1) + " " + pick(random, kOperators) + " " +
               randomExpression(random, depth - 1) + ")";
    if (kind <= 7)
        return std::string(pick(random, kUnary)) + "(" + randomExpression(random, depth - 1) + ")";
    if (kind == 8) {
        // One operand a variable: min and max of two constants fold by their own rule when
        // one is NaN (NaN), unlike their computed form (the second operand).
        const std::string variable = pick(random, kVariables);
        const std::string other = randomExpression(random, depth - 1);
        const bool variableFirst = std::uniform_int_distribution<int>(0, 1)(random) == 0;
        return std::string(pick(random, kBinaryFunctions)) + "(" +
               (variableFirst ? variable + ", " + other : other + ", " + variable) + ")";
    }
    return "(" + randomExpression(random, depth - 1) + " ? " + randomExpression(random, depth - 1) +
           " : " + randomExpression(random, depth - 1) + ")";
}

TEST(EngineAgreement, RandomExpressionsGiveOneResultInMuparserAndTheCompiler) {
    const double kValues[] = {0.0,
                              -0.0,
                              1.0,
                              -1.0,
                              2.5,
                              -0.5,
                              nanNumber(),
                              missingNumber(),
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(),
                              1e308,
                              1e-310,
                              3.0};
    // A fixed seed makes every run build the same expressions and values, so a failure can be
    // repeated.
    std::mt19937 random(20261213);
    EngineHarness engines;
    int compared = 0;
    int refused = 0;
    for (int i = 0; i < 1500; ++i) {
        const std::string expression = randomExpression(random, 3);
        // Six rows of values per expression, with each variable drawn from kValues.
        for (int row = 0; row < 6; ++row) {
            engines.a = pick(random, kValues);
            engines.b = pick(random, kValues);
            engines.c = pick(random, kValues);
            const Outcome compiled = engines.compiled(expression);
            const Outcome numeric = engines.numeric(expression);
            // When either engine refuses the expression, its remaining rows are skipped and it
            // counts as refused rather than compared.
            if (!compiled.ok || !numeric.ok) {
                ++refused;
                break;
            }
            ++compared;
            // The bit patterns are printed in hexadecimal so that results which print alike, such
            // as 0 and -0 or two NaNs, can be told apart.
            EXPECT_TRUE(sameNumber(compiled.number, numeric.number))
                << expression << " with a = " << engines.a << ", b = " << engines.b
                << ", c = " << engines.c << ": compiled " << compiled.number << " (bits "
                << std::hex << bitsOf(compiled.number) << "), muparser " << numeric.number
                << " (bits " << bitsOf(numeric.number) << ")" << std::dec;
        }
    }
    // Reports how many results were actually compared, since refused expressions do not fail the
    // test.
    std::printf("[ agreement ] %d results compared, %d expressions refused by an engine\n",
                compared, refused);
}

}  // namespace
}  // namespace functionstest
