// Calculator preparation where engines could disagree: errors of text expressions, updated
// isInput variables, variable names.
#include <gtest/gtest.h>

#include <vector>

#include "ExpressionGraphRun.h"

namespace {

QByteArray graph(const char* types, const char* vars, const char* outs) {
    return QByteArray("<Graph>\n  <CsvRead id='src' file='in.csv' types='") + types +
           "'/>\n  <Calculator id='calc' in='src' useJIT='{jit}'>\n    <InputVars>" + vars +
           "</InputVars>\n    <OutputVars>" + outs +
           "</OutputVars>\n  </Calculator>\n  <CsvWrite id='out' in='calc' file='out.csv'/>\n"
           "</Graph>\n";
}

// A syntax error or an unknown name in a text (muparserx) expression is reported at
// preparation, like one in a numeric expression.
TEST(CalculatorPreparation, MixedEngineErrorsAreReportedAtPreparation) {
    QrunSandbox sandbox;
    ASSERT_TRUE(sandbox.write("in.csv", "a\n1\n"));
    struct {
        const char* outs;
        const char* message;
    } cases[] = {
        {"<OutputVar name='x' meta='U'>\"a\" //</OutputVar>",
         "Math Parser Error in expression named 'x':\nUnexpected end of expression found at "
         "position 6.\nAt position 6."},
        {"<OutputVar name='x' meta='U'>a // zz</OutputVar>",
         "Math Parser Error in expression named 'x':\nUndefined token \"zz\" found at position "
         "5.\nAt position 5."},
    };
    for (const auto& c : cases) {
        for (const bool jit : {true, false}) {
            const ExpressionGraphRun run = runExpressionGraph(
                sandbox, graph("U", "<InputVar column='a' isNumber='0'/>", c.outs), jit);
            EXPECT_EQ(run.result.exitCode, 1);
            EXPECT_EQ(run.messagesOf("calc"),
                      std::vector<LoggedMessage>({{1, QString::fromUtf8(c.message)}}));
        }
    }
}

// An output variable that updates a column and is offered to later expressions (isInput) takes
// the place of the input variable of the same name, in every engine.
TEST(CalculatorPreparation, UpdatedIsInputVariableShadowsTheInputVariableInEveryEngine) {
    QrunSandbox sandbox;
    ASSERT_TRUE(sandbox.write("in.csv", "a,t\n2,x\n3,y\n"));
    const QByteArray g =
        graph("F,U", "<InputVar column='a' meta='F'/><InputVar column='t' isNumber='0'/>",
              "<OutputVar name='a' update='1' isInput='1'>a * 10</OutputVar>"
              "<OutputVar name='y'>a + 1</OutputVar>"
              "<OutputVar name='t' meta='U' update='1' isInput='1'>t // \"!\"</OutputVar>"
              "<OutputVar name='z' meta='U'>t</OutputVar>");
    for (const bool jit : {true, false}) {
        SCOPED_TRACE(jit);
        const ExpressionGraphRun run = runExpressionGraph(sandbox, g, jit);
        EXPECT_EQ(run.result.exitCode, 0) << run.diagnostics();
        EXPECT_EQ(sandbox.read("out.csv"), QByteArray("a,t,y,z\n20,x!,21,x!\n30,y!,31,y!\n"));
    }
}

// A pin-1 row without a label is named after its column, in every engine.
TEST(CalculatorPreparation, LabelsThatAreNotNamesBehaveTheSameInEveryEngine) {
    QrunSandbox sandbox;
    ASSERT_TRUE(sandbox.write("in.csv", "id,a\n1,2\n"));
    ASSERT_TRUE(sandbox.write("vars.csv", "column,label,meta\na,av,F\nid,,K\n"));
    const QByteArray g =
        "<Graph>\n  <CsvRead id='src' file='in.csv' types='K,F'/>\n"
        "  <CsvRead id='vars' file='vars.csv' types='U,U,U'/>\n"
        "  <Calculator id='calc' in='src,vars' useJIT='{jit}'>\n"
        "    <OutputVars><OutputVar name='r'>av * 10</OutputVar></OutputVars>\n"
        "  </Calculator>\n  <CsvWrite id='out' in='calc' file='out.csv'/>\n</Graph>\n";
    for (const bool jit : {true, false}) {
        const ExpressionGraphRun run = runExpressionGraph(sandbox, g, jit);
        EXPECT_EQ(run.result.exitCode, 0) << run.diagnostics();
        EXPECT_EQ(sandbox.read("out.csv"), QByteArray("id,a,r\n1,2,20\n"));
    }
}

}  // namespace
