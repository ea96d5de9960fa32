// The text muparser gets so that a lone "=" compares, and the positions of its messages mapped
// back to the expression as written.
#include <gtest/gtest.h>

#include <muParser.h>

#include "CaseName.h"
#include "actions/EqualsAsEquality.h"

namespace {

struct RewriteCase {
    const char* name;
    const char* expression;
    const char* text;  // what muparser gets
};

const RewriteCase kRewriteCases[] = {
    {"LoneEqualsIsDoubled", "a=5", "a==5"},
    {"EveryLoneEqualsIsDoubled", "a = 5 && b = (c = 1)", "a == 5 && b == (c == 1)"},
    {"ComparisonsStay", "a<=1 || a>=2 || a!=3 || a==4", "a<=1 || a>=2 || a!=3 || a==4"},
    {"EqualsInsideAStringStays", "f(\"x=1\", \"q\\\"=\") = 2", "f(\"x=1\", \"q\\\"=\") == 2"},
    {"NoEqualsNoChange", "a + b * 2", "a + b * 2"},
};

class EqualsAsEqualityRewrite : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(EqualsAsEqualityRewrite, GivesMuparserAComparison) {
    const RewriteCase& c = GetParam();
    EXPECT_EQ(equalsAsEquality(c.expression).text, c.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, EqualsAsEqualityRewrite, ::testing::ValuesIn(kRewriteCases),
                         CaseName());

TEST(EqualsAsEquality, PositionsMapBackToTheExpressionAsWritten) {
    const EqualsAsEquality text = equalsAsEquality("a = 1 + b = 2");  // "a == 1 + b == 2"
    EXPECT_EQ(text.originalPosition(0), 0);
    EXPECT_EQ(text.originalPosition(2), 2);    // the first "="
    EXPECT_EQ(text.originalPosition(3), 2);    // the "=" inserted after it
    EXPECT_EQ(text.originalPosition(5), 4);    // "1"
    EXPECT_EQ(text.originalPosition(11), 10);  // the second "=" ...
    EXPECT_EQ(text.originalPosition(12), 10);  // ... and its double
    EXPECT_EQ(text.originalPosition(14), 12);  // "2"
    EXPECT_EQ(text.originalPosition(-1), -1);
}

// muparser's message for the text it parsed reads, once mapped, as for the text as written.
TEST(EqualsAsEquality, MuparserMessagesNameTheOperatorAndPositionAsWritten) {
    const EqualsAsEquality text = equalsAsEquality("a = = 5");
    double a = 0;
    mu::Parser parser;
    parser.DefineVar("a", &a);
    parser.SetExpr(text.text);
    try {
        parser.Eval();
        FAIL() << "\"" << text.text << "\" parsed";
    } catch (const mu::ParserError& error) {
        const mu::ParserError original = text.originalError(error);
        EXPECT_EQ(original.GetPos(), 4) << error.GetMsg();
        EXPECT_EQ(original.GetToken(), "=") << error.GetMsg();
        EXPECT_EQ(original.GetCode(), error.GetCode());
        EXPECT_NE(original.GetMsg().find("position 4"), std::string::npos) << original.GetMsg();
    }
}

}  // namespace
