// Differential testing: random expressions over every operator, intrinsic and context function,
// compiled (with and without SSE4.1) and evaluated by the tests' own reference evaluator; the
// results must agree bit for bit, any NaN matching any NaN. Each expression is also compiled with
// its variables replaced by constants, which the optimiser must fold completely.
//
// EXPRJIT_DIFF_SEED and EXPRJIT_DIFF_COUNT override the seed and the number of expressions.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <tuple>
#include <vector>

#include "InlineForms.h"
#include "ReferenceExpression.h"
#include "TestSupport.h"

namespace exprjit::test {
namespace {

// An unset or empty variable gives the fallback; otherwise strtoull reads decimal digits, so a
// value without leading digits such as "abc" gives 0 and, for the count, runs no expressions.
std::uint64_t environmentNumber(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::strtoull(text, nullptr, 10) : fallback;
}

// The context is built once per test and shared by every generated expression.
CompilerContext differentialContext() {
    CompilerContext context = standardContext();
    addTestFunctions(context);
    return context;
}

// One text compiled twice, once with default options and once with SSE4.1 disabled, so both code
// paths are checked against the same reference.
struct Compiled {
    CompiledExpression withSSE41;
    CompiledExpression withoutSSE41;
};

::testing::AssertionResult compileBoth(const CompilerContext& context, const std::string& text,
                                       Compiled& compiled) {
    // The loop returns at the first compile that fails, reporting its error code, options and
    // first error message; a failed first compile leaves the second untried.
    for (auto [expression, options] : {std::pair{&compiled.withSSE41, kOptionNone},
                                       std::pair{&compiled.withoutSSE41, kOptionDisableSSE4_1}}) {
        RecordingLog log;
        std::uint32_t error = expression->compile(context, text.c_str(), options, &log);
        if (error != kErrorOk)
            return ::testing::AssertionFailure()
                   << "does not compile (" << error << ", options " << options
                   << "): " << log.first(OutputLog::kMessageError).text << "\n  " << text;
    }
    return ::testing::AssertionSuccess();
}

// Counts the comparisons made and those skipped because the value reads the sign of a NaN.
struct Tally {
    int compared = 0;
    int skipped = 0;
};

::testing::AssertionResult agrees(const Compiled& compiled, const RefNode& tree,
                                  const double variables[4], const std::string& text,
                                  Tally& tally) {
    // A result whose reference value depends on the sign of a NaN cannot be compared bit for bit,
    // so it is counted as skipped and treated as agreeing.
    const RefValue reference = evaluateReference(tree, variables);
    if (reference.readsSignOfNaN) {
        ++tally.skipped;
        return ::testing::AssertionSuccess();
    }
    ++tally.compared;
    const double expected = reference.value;
    // The row's first field is fixed at 42.0, and the four random values fill x, y, z and w in
    // that order.
    Row row{42.0, variables[0], variables[1], variables[2], variables[3]};
    // Both compiled forms must match the reference under sameResult; the first mismatch is
    // returned with the text and all four inputs.
    for (auto [expression, label] :
         {std::pair{&compiled.withSSE41, "SSE4.1"}, std::pair{&compiled.withoutSSE41, "SSE2"}}) {
        double actual = 0.0;
        expression->evaluate(&actual, &row);
        if (!sameResult(actual, expected))
            return ::testing::AssertionFailure()
                   << label << " result " << describe(actual) << ", reference "
                   << describe(expected) << "\n  " << text << "\n  x=" << describe(variables[0])
                   << " y=" << describe(variables[1]) << " z=" << describe(variables[2])
                   << " w=" << describe(variables[3]);
    }
    return ::testing::AssertionSuccess();
}

// The dump must start with "program\n" (rfind at position 0 is a starts-with test) and contain no
// unary or binary node, so only a constant may remain.
bool foldsToImmediate(const CompilerContext& context, const std::string& text) {
    std::string tree = optimisedTree(context, text);
    return tree.rfind("program\n", 0) == 0 && tree.find("unary") == std::string::npos &&
           tree.find("binary") == std::string::npos;
}

bool hasCall(const RefNode& node) {
    if (node.kind == RefNode::kCall) return true;
    for (const auto& child : node.children)
        if (hasCall(*child)) return true;
    return false;
}

TEST(ExprJitDifferential, RandomExpressionsAgreeWithTheReference) {
    const std::uint64_t seed = environmentNumber("EXPRJIT_DIFF_SEED", 20240611);
    const std::uint64_t count = environmentNumber("EXPRJIT_DIFF_COUNT", 10000);
    SCOPED_TRACE("seed " + std::to_string(seed));
    const CompilerContext context = differentialContext();
    ExpressionGenerator generator(seed);
    const auto started = std::chrono::steady_clock::now();

    int failures = 0;
    Tally tally;
    // The loop stops after ten failing expressions so a broken build does not flood the output.
    for (std::uint64_t i = 0; i < count && failures < 10; ++i) {
        // Depth cycles through 1 to 6 as i increases, so every depth is tried equally often.
        const auto tree = generator.generate(1 + static_cast<int>(i % 6));
        const std::string text = generator.render(*tree);
        Compiled compiled;
        ::testing::AssertionResult ok = compileBoth(context, text, compiled);
        double variables[4];
        // Six rows of random values are checked; the variables left from the last row are the ones
        // substituted as constants below.
        for (int row = 0; ok && row < 6; ++row) {
            for (double& v : variables) v = generator.randomValue();
            ok = agrees(compiled, *tree, variables, text, tally);
        }

        // The same expression over constants: folded by the optimiser, same reference value.
        const auto constantTree = generator.substitute(*tree, variables);
        const std::string constantText = generator.render(*constantTree);
        Compiled folded;
        if (ok) ok = compileBoth(context, constantText, folded);
        if (ok) ok = agrees(folded, *constantTree, variables, constantText, tally);
        // Folding is checked only for every eighth expression (i = 0, 8, 16, ...), and only when
        // no call remains.
        if (ok && i % 8 == 0 && !hasCall(*constantTree) && !foldsToImmediate(context, constantText))
            ok = ::testing::AssertionFailure() << "not folded: " << constantText;

        EXPECT_TRUE(ok) << "expression " << i;
        if (!ok) ++failures;
    }
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started);
    std::printf(
        "[ differential ] %llu expressions, %d results compared, %d skipped (sign of a "
        "NaN), %.2f s\n",
        static_cast<unsigned long long>(count), tally.compared, tally.skipped, seconds.count());
    // The skipped results must stay under a twentieth of the compared ones: with 1000 compared, at
    // most 49 may be skipped.
    EXPECT_LT(tally.skipped * 20, tally.compared) << "too few results could be compared";
}

// Random expressions over the inline forms (and every operator) give the same bits, NaN payloads
// included, whether the forms are computed in place or called.
TEST(ExprJitDifferential, InlineFormsGiveTheBitsOfTheirFunctions) {
    const std::uint64_t seed = environmentNumber("EXPRJIT_DIFF_SEED", 20251213);
    // Half the count of the other test: the default 10000 gives 5000, and an odd value such as 7
    // gives 3.
    const std::uint64_t count = environmentNumber("EXPRJIT_DIFF_COUNT", 10000) / 2;
    SCOPED_TRACE("seed " + std::to_string(seed));
    const CompilerContext inlined = formContext(true);
    const CompilerContext called = formContext(false);
    std::vector<TestFunction> functions;
    for (const FormFunction& f : formFunctions()) functions.push_back(f.name);
    // The generator is given the names of the form functions so that generated texts call them.
    ExpressionGenerator generator(seed, functions);

    int failures = 0;
    for (std::uint64_t i = 0; i < count && failures < 10; ++i) {
        const std::string text = generator.render(*generator.generate(1 + static_cast<int>(i % 5)));
        Compiled fast, slow;
        ::testing::AssertionResult ok = compileBoth(inlined, text, fast);
        if (ok) ok = compileBoth(called, text, slow);
        for (int row = 0; ok && row < 6; ++row) {
            Row values{42.0, generator.randomValue(), generator.randomValue(),
                       generator.randomValue(), generator.randomValue()};
            // Each tuple pairs the inlined and the called compile built with the same SSE setting,
            // so only inlining differs between actual and expected.
            for (auto [compiled, reference, label] :
                 {std::tuple{&fast.withSSE41, &slow.withSSE41, "SSE4.1"},
                  std::tuple{&fast.withoutSSE41, &slow.withoutSSE41, "SSE2"}}) {
                double actual = 0.0, expected = 0.0;
                compiled->evaluate(&actual, &values);
                reference->evaluate(&expected, &values);
                // Comparing raw bits is stricter than sameResult: NaN payloads and the sign of
                // zero must match too.
                if (bitsOf(actual) != bitsOf(expected))
                    ok = ::testing::AssertionFailure()
                         << label << " inline " << describe(actual) << ", call "
                         << describe(expected) << "\n  " << text << "\n  x=" << describe(values.x)
                         << " y=" << describe(values.y) << " z=" << describe(values.z)
                         << " w=" << describe(values.w);
            }
        }
        EXPECT_TRUE(ok) << "expression " << i;
        if (!ok) ++failures;
    }
}

}  // namespace
}  // namespace exprjit::test
