// The engines of one expression, built in-process: which symbol wins where names meet.
#include <gtest/gtest.h>

#include <vector>

#include "actions/Calculator.h"
#include "actions/ExpressionEngines.h"
#include "host/GlobalParameters.h"

namespace {

// Variables named like the compiler's built-ins are declared first, so the expression compiles
// (and the built-ins stay callable under the names no variable takes).
TEST(ExpressionEngines, VariablesNamedLikeBuiltInsStillCompile) {
    GlobalParameters parameters;
    Calculator action(XMLNode(), &parameters);
    DateTimeOptions options;
    options.owner = &action;
    const NowConstants now;
    std::vector<double> values = {0.0, 1.0, 2.0, 3.0, 4.0, 5.0};
    EngineContext context;
    context.action = &action;
    context.options = &options;
    context.valueArea = values.data();
    context.now = &now;
    const std::vector<NumberSymbol> numbers = {
        {QStringLiteral("log"), 1}, {QStringLiteral("sin"), 2},   {QStringLiteral("abs"), 3},
        {QStringLiteral("min"), 4}, {QStringLiteral("round"), 5},
    };

    const auto compiled = compileExpression(
        QStringLiteral("log * 2 + isNuLL(sin) + abs * 10 + min * 100 + round * 1000 + "
                       "floor(max(1.5, 0))"),
        numbers, context);
    ASSERT_NE(compiled, nullptr);
    double result = 0.0;
    compiled->evaluate(&result, values.data());
    EXPECT_EQ(result, 5000.0 + 400.0 + 30.0 + 0.0 + 2.0 + 1.0);
}

}  // namespace
