// Bad input: any bytes give kErrorOk or an error code with a message, never a crash, a hang or
// an assertion; deep nesting fails cleanly within a small, bounded stack.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <random>

#include "ReferenceExpression.h"
#include "TestSupport.h"
#include "common/exprjit/Parser.h"

namespace exprjit::test {
namespace {

#if defined(__SANITIZE_ADDRESS__)
// The stack is multiplied by this factor when the address sanitizer is on, detected through GCC's
// macro or Clang's __has_feature.
constexpr std::size_t kStackScale = 32;  // sanitized frames are many times larger
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr std::size_t kStackScale = 32;
#else
constexpr std::size_t kStackScale = 1;
#endif
#else
constexpr std::size_t kStackScale = 1;
#endif

// Runs `work` on a thread whose stack has `bytes` bytes, as a host's worker thread might.
void runWithStack(std::size_t bytes, const std::function<void()>& work) {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    // The requested size is scaled, so sanitized builds get the same headroom per frame.
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, bytes * kStackScale), 0);
    pthread_t thread;
    // A lambda without captures converts to the plain function pointer pthread_create needs;
    // `work` travels through the void* argument.
    auto entry = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(
        pthread_create(&thread, &attributes, entry, const_cast<std::function<void()>*>(&work)), 0);
    // Joining before returning keeps `work` and everything it captures alive while the thread
    // runs.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

std::string repeat(const std::string& part, std::size_t count) {
    std::string out;
    out.reserve(part.size() * count);
    for (std::size_t i = 0; i < count; ++i) out += part;
    return out;
}

// Compiles `text`; when it compiles, evaluates it over a data block that covers every variable.
std::uint32_t compileAndRun(const CompilerContext& context, std::string_view text,
                            std::uint32_t options = kOptionNone) {
    RecordingLog log;
    CompiledExpression expression;
    std::uint32_t error = expression.compile(context, text, options, &log);
    if (error == kErrorOk) {
        // A single guarded row serves all calls; it is reset to 1 to 5 before each evaluation, and
        // a read past its end hits the guard page.
        static GuardedRow block;
        *block.get() = Row{1, 2, 3, 4, 5};
        double result = 0;
        expression.evaluate(&result, block.get());
    } else {
        // Every error other than out of memory must come with an error message in the log.
        EXPECT_FALSE(log.first(OutputLog::kMessageError).text.empty() && error != kErrorNoMemory)
            << "error " << error << " without a message for: " << text.substr(0, 200);
    }
    return error;
}

TEST(ExprJitBadInput, RandomBytes) {
    const CompilerContext context = standardContext();
    std::mt19937_64 random(99);
    // Two in three characters come from this alphabet of expression pieces and the third is any
    // byte, so many strings come close to valid syntax.
    const std::string alphabet = "xyzw_nane0123456789.+-*/%!<>=(){};,: \t\nvarminsqrt";
    int compiled = 0;
    for (int i = 0; i < 20000; ++i) {
        // Lengths run from 0 to 47.
        std::string text(random() % 48, '\0');
        for (char& c : text)
            c = (random() % 3 == 0) ? static_cast<char>(random() % 256)
                                    : alphabet[random() % alphabet.size()];
        if (compileAndRun(context, text) == kErrorOk) ++compiled;
    }
    // At least one random string must compile, so evaluation was exercised as well.
    EXPECT_GT(compiled, 0);
}

TEST(ExprJitBadInput, MutatedExpressions) {
    CompilerContext context = standardContext();
    addTestFunctions(context);
    ExpressionGenerator generator(5);
    std::mt19937_64 random(6);
    const std::string pieces[] = {"(",    ")", ",",    ";",   "{",    "}",
                                  "var ", "=", "!",    "-",   "e",    "1e",
                                  ".",    "x", "min(", "f8(", "\xff", std::string(1, '\0')};
    for (int i = 0; i < 3000; ++i) {
        // A generated expression of depth 1 to 5 gets 1 to 4 mutations: erasing one to three
        // characters, inserting a piece (a 0xFF byte and a NUL among them), or overwriting a
        // character with an ASCII byte.
        std::string text = generator.render(*generator.generate(1 + i % 5));
        for (int m = 0; m < 1 + i % 4; ++m) {
            std::size_t at = text.empty() ? 0 : random() % text.size();
            switch (random() % 3) {
                case 0:
                    text.erase(at, 1 + random() % 3);
                    break;
                case 1:
                    text.insert(at, pieces[random() % (sizeof pieces / sizeof pieces[0])]);
                    break;
                default:
                    if (!text.empty()) text[at] = static_cast<char>(random() % 128);
                    break;
            }
        }
        // Odd iterations compile with SSE4.1 disabled.
        compileAndRun(context, text, i % 2 ? kOptionDisableSSE4_1 : kOptionNone);
    }
}

TEST(ExprJitBadInput, DeepNestingFailsCleanlyOnASmallStack) {
    const CompilerContext context = standardContext();
    struct Case {
        std::string text;
        std::uint32_t expected;
    };
    // The failing cases go far past a limit with thousands of levels or operators. The passing
    // ones stay at 200 nesting levels or 900 operators, under the 256 and 1000 checked below.
    // 100000 statements exceed the 10000-operation limit, while 4000 sin calls stay within it.
    const std::vector<Case> cases = {
        {repeat("(", 10000) + "x" + repeat(")", 10000), kErrorNestingTooDeep},
        {repeat("(", 10000), kErrorNestingTooDeep},
        {repeat("-", 100000) + "x", kErrorNestingTooDeep},
        {repeat("!-", 50000) + "x", kErrorNestingTooDeep},
        {repeat("sqrt(", 10000) + "x" + repeat(")", 10000), kErrorNestingTooDeep},
        {repeat("{", 10000) + repeat("}", 10000), kErrorNestingTooDeep},
        {"x" + repeat(" + x", 100000), kErrorNestingTooDeep},
        {repeat("x + (", 5000) + "x" + repeat(")", 5000), kErrorNestingTooDeep},
        {repeat("min(x, ", 10000) + "x" + repeat(")", 10000), kErrorNestingTooDeep},
        // Within the limits.
        {repeat("(", 200) + "x" + repeat(")", 200), kErrorOk},
        {repeat("-", 900) + "x", kErrorOk},
        {"x" + repeat(" + x", 900), kErrorOk},
        {repeat("sqrt(", 200) + "x" + repeat(")", 200), kErrorOk},
        {repeat("x * (", 200) + "x" + repeat(")", 200), kErrorOk},
        {repeat("{", 200) + "x;" + repeat("}", 200), kErrorOk},
        {repeat("x;", 100000), kErrorTooLarge},
        {repeat("sin(x);", 4000), kErrorOk},
        {"var " +
             [] {
                 std::string names;
                 for (int i = 0; i < 5000; ++i) names += (i ? ", v" : "v") + std::to_string(i);
                 return names;
             }() +
             "; v4999",
         kErrorOk},
    };
    for (const Case& c : cases) {
        // Every case runs on a 512 KiB stack, scaled under the sanitizer, with and without SSE4.1
        // and the debug tree, so recursion must stop at the limit before the stack runs out.
        runWithStack(512 * 1024, [&] {
            EXPECT_EQ(compileAndRun(context, c.text), c.expected) << c.text.substr(0, 80);
            EXPECT_EQ(compileAndRun(context, c.text, kOptionDisableSSE4_1 | kOptionDebugTree),
                      c.expected);
        });
    }
    Outcome outcome = run(context, repeat("(", 10000) + "x" + repeat(")", 10000));
    EXPECT_EQ(outcome.message, "The expression is nested too deeply (more than 256 levels).");
    // 256 is the offset of the 257th '(', the first one past 256 levels.
    EXPECT_EQ(outcome.position, 256u);
    // 1001 minuses pass the 1000-level tree height, and the message names that limit.
    outcome = run(context, repeat("-", 1001) + "x");
    EXPECT_EQ(outcome.message, "The expression is nested too deeply (more than 1000 levels).");
}

TEST(ExprJitBadInput, HugeTokens) {
    const CompilerContext context = standardContext();
    // Million-character numbers compile, even with an overflowing exponent; a million-letter
    // identifier gives kErrorInvalidSyntax, and text of only spaces or only semicolons compiles.
    EXPECT_EQ(compileAndRun(context, "1" + std::string(1 << 20, '0')), kErrorOk);
    EXPECT_EQ(compileAndRun(context, "0." + std::string(1 << 20, '0') + "1"), kErrorOk);
    EXPECT_EQ(compileAndRun(context, "1e" + std::string(1 << 20, '9')), kErrorOk);
    EXPECT_EQ(compileAndRun(context, std::string(1 << 20, 'a')), kErrorInvalidSyntax);
    EXPECT_EQ(compileAndRun(context, std::string(1 << 20, ' ')), kErrorOk);
    EXPECT_EQ(compileAndRun(context, std::string(1 << 20, ';')), kErrorOk);
    // The string_view's length includes the NUL, so the text is not cut at it and the NUL is a
    // syntax error.
    EXPECT_EQ(compileAndRun(context, std::string_view("x\0+", 3)), kErrorInvalidSyntax);
}

// The guard page behind the data block of compileAndRun does catch a read beyond the block.
TEST(ExprJitBadInputDeathTest, TheGuardPageCatchesAReadBeyondTheBlock) {
    CompilerContext context;
    // "inside" is the row's last 8 bytes and "beyond" starts right after the row, so evaluating it
    // reads the guard page and the process dies.
    context.addVariable("inside", static_cast<std::int32_t>(sizeof(Row) - 8));
    context.addVariable("beyond", static_cast<std::int32_t>(sizeof(Row)));
    EXPECT_EQ(compileAndRun(context, "inside"), kErrorOk);
    EXPECT_DEATH(compileAndRun(context, "beyond"), "");
}

TEST(ExprJitBadInput, LimitsAreThoseTheParserDocuments) {
    EXPECT_EQ(Parser::kMaxNesting, 256u);
    EXPECT_EQ(Parser::kMaxTreeHeight, 1000u);
    EXPECT_EQ(Parser::kMaxNodes, 10000u);
    // 10001 statements pass kMaxNodes, while 9999 stay under it.
    Outcome outcome = run(standardContext(), repeat("x;", 10001));
    EXPECT_EQ(outcome.error, kErrorTooLarge);
    EXPECT_EQ(outcome.message, "The expression is too large (more than 10000 operations).");
    EXPECT_EQ(run(standardContext(), repeat("x;", 9999)).error, kErrorOk);
}

}  // namespace
}  // namespace exprjit::test
