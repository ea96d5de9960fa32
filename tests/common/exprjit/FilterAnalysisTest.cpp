// FilterAnalysis: what a row filter can give over a block, from the ranges of its variables.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "TestSupport.h"

namespace exprjit::test {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(ExprJitFilterAnalysis, BuildAcceptsAndRefusesWhatCompileDoes) {
    const CompilerContext context = standardContext();
    for (const char* text : {"x > 1", "x +", "a != 3", "min(x)", "x > 1; y", "(((x)"}) {
        SCOPED_TRACE(text);
        RecordingLog compileLog, buildLog;
        CompiledExpression expression;
        FilterAnalysis analysis;
        EXPECT_EQ(analysis.build(context, text, kOptionNone, &buildLog),
                  expression.compile(context, text, kOptionNone, &compileLog));
        EXPECT_EQ(buildLog.first(OutputLog::kMessageError).text,
                  compileLog.first(OutputLog::kMessageError).text);
        EXPECT_EQ(buildLog.first(OutputLog::kMessageError).position,
                  compileLog.first(OutputLog::kMessageError).position);
    }
}

TEST(ExprJitFilterAnalysis, VariableOffsetsAreTheVariablesLeftAfterFolding) {
    const CompilerContext context = standardContext();
    FilterAnalysis analysis;
    EXPECT_TRUE(analysis.variableOffsets().empty());
    ASSERT_EQ(analysis.build(context, "z > x + y * 0 + w - w; x; 1 * _n"), kErrorOk);
    EXPECT_EQ(analysis.variableOffsets(), (std::vector<std::int32_t>{0, 8, 16, 24, 32}));
    ASSERT_EQ(analysis.build(context, "w > 1 + 2; x * (1 + 0)"), kErrorOk);
    EXPECT_EQ(analysis.variableOffsets(), (std::vector<std::int32_t>{8, 32}));
    ASSERT_EQ(analysis.build(context, "3 > 2"), kErrorOk);
    EXPECT_TRUE(analysis.variableOffsets().empty());
    // A failed build keeps what the analysis had.
    EXPECT_NE(analysis.build(context, "x +"), kErrorOk);
    EXPECT_TRUE(analysis.variableOffsets().empty());
}

TEST(ExprJitFilterAnalysis, NothingIsProvenBeforeABuild) {
    const ValueRange anything{-kInf, kInf, true, true};
    const ValueRange ranges[5] = {anything, anything, anything, anything, anything};
    FilterAnalysis analysis;
    EXPECT_EQ(analysis.decide(ranges), BlockVerdict::kSomeRowsMayPass);
    FilterAnalysis moved = std::move(analysis);
    EXPECT_EQ(moved.decide(ranges), BlockVerdict::kSomeRowsMayPass);
}

}  // namespace
}  // namespace exprjit::test
