// rand, rand1 and randN from the first generator in muparserx and muparser, never folded when
// an expression is compiled; whoami from the second generator with its exact draws.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

#include "EngineHarness.h"
#include "functions/Environment.h"
#include "host/NumberFormat.h"

namespace functionstest {
namespace {

constexpr double kTwoTo32 = 4294967296.0;

void seed(EngineHarness& engines, int value) {
    engines.options.seed = value;
    engines.options.seedGenerators();
}

// The same draws from both engines: they share the action's generator.
TEST(RandomFunctions, DrawsFollowTheSeedInBothEngines) {
    EngineHarness engines;
    seed(engines, 42);
    std::mt19937 expected(42);
    const auto next = [&] { return static_cast<double>(expected()) / kTwoTo32; };
    EXPECT_EQ(engines.mixed("rand1()").number, next());
    EXPECT_EQ(engines.numeric("rand1()").number, next());
    engines.a = 10;
    double u = next();
    EXPECT_EQ(engines.mixed("rand(a)").number, u * 10);
    u = next();
    EXPECT_EQ(engines.numeric("rand(a)").number, u * 10);
    u = next();
    EXPECT_EQ(engines.mixed("randN(a)").number, std::floor(u * 10));
    u = next();
    EXPECT_EQ(engines.numeric("randN(a)").number, std::floor(u * 10));
    engines.a = missingNumber();
    next();
    EXPECT_TRUE(isMissingNumber(engines.mixed("rand(a)").number));
    next();
    EXPECT_TRUE(isMissingNumber(engines.numeric("randN(a)").number));
    EXPECT_EQ(engines.mixed("rand1()").number, next());  // the null calls drew too

    // The first draw of the seed 42 is the generator's well-known 1608637542.
    seed(engines, 42);
    EXPECT_EQ(engines.mixed("rand1()").number, 1608637542 / kTwoTo32);
}

TEST(RandomFunctions, EveryEvaluationDraws) {
    EngineHarness engines;
    seed(engines, 1);
    mup::ParserX& mixed = engines.mixedParser();
    mixed.SetExpr("rand1()");
    const double first = mixed.Eval().GetFloat();
    EXPECT_NE(mixed.Eval().GetFloat(), first);
    EXPECT_NE(engines.mixed("rand1() - rand1()").number, 0.0);

    mu::Parser numeric;
    defineNumericEnvironment(numeric, engines.options);
    numeric.SetExpr("randN(1000000) + rand(1) * 0 + rand1() * 0");
    const double numericFirst = numeric.Eval();
    EXPECT_NE(numeric.Eval(), numericFirst);
}

TEST(RandomFunctions, WhoamiDrawsItsLettersAndSeparators) {
    EngineHarness engines;
    seed(engines, 42);
    EXPECT_EQ(engines.mixed("whoami(0)").text, "Q,U-i-.N_.d.A-R_a");
    seed(engines, 7);
    EXPECT_EQ(engines.mixed("whoami(\"x\")").text, "Q_U.i.N--D_.A.r,A");
    // whoami leaves rand's generator alone.
    EXPECT_EQ(engines.mixed("rand1()").number, std::mt19937(7)() / kTwoTo32);
}

// Lengths 15 to 22, the letters of quindara in order, and one draw per decision: the generator
// moves by the length plus 7 (one case per letter, one or two separators between letters, and
// one draw deciding on the second separator).
TEST(RandomFunctions, WhoamiLengthsAndDrawCounts) {
    EngineHarness engines;
    seed(engines, 3);
    std::mt19937 reference(3);
    std::set<std::size_t> lengths;
    for (int call = 0; call < 300; ++call) {
        const std::string name = engines.mixed("whoami(1)").text;
        lengths.insert(name.size());
        std::string letters;
        for (const char c : name)
            if (std::isalpha(static_cast<unsigned char>(c)))
                letters += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        ASSERT_EQ(letters, "quindara") << name;
        reference.discard(name.size() + 7);
        ASSERT_EQ(engines.options.identityGenerator(), reference) << name;
    }
    EXPECT_EQ(*lengths.begin(), 15u);
    EXPECT_EQ(*lengths.rbegin(), 22u);
}

}  // namespace
}  // namespace functionstest
