// The expression actions through qrun on an input without rows: each hands a downstream CsvWrite
// the columns it would have written, and logs nothing.
#include <gtest/gtest.h>

#include "CaseName.h"
#include "ExpressionGraphRun.h"

namespace {

struct NoRowsCase {
    const char* name;
    const char* action;              // the action between src (and vars) and the writers
    const char* passed;              // out.csv, written from the action's pin 0
    const char* rejected = nullptr;  // fail.csv, from pin 1 when the action has one
};

const NoRowsCase kNoRowsCases[] = {
    {"Calculator",
     "<Calculator id='calc' in='src'><InputVars><InputVar column='a' meta='F'/></InputVars>"
     "<OutputVars><OutputVar name='x'>a + 1</OutputVar>"
     "<OutputVar name='y' meta='U'>\"y\"</OutputVar></OutputVars></Calculator>",
     "a,b,x,y\n"},
    {"FilterRows",
     "<FilterRows id='calc' in='src' Expression='a &gt; 1'>"
     "<InputVars><InputVar column='a' meta='F'/></InputVars></FilterRows>",
     "a,b\n", "a,b\n"},
    {"CalculatorVectorized",
     "<CalculatorVectorized id='calc' in='src,vars'><OutputVars>"
     "<OutputVar name='\"x_\"//v'>v * 2</OutputVar>"
     "<OutputVar name='\"t\"//_n' meta='U'>\"t\"</OutputVar></OutputVars></CalculatorVectorized>",
     "a,b,x_a,t0,x_b,t1\n"},
};

class NoInputRows : public ::testing::TestWithParam<NoRowsCase> {};

TEST_P(NoInputRows, TheWriterGetsTheColumns) {
    const NoRowsCase& c = GetParam();
    QrunSandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    ASSERT_TRUE(sandbox.write(QStringLiteral("in.csv"), "a,b\n"));
    ASSERT_TRUE(sandbox.write(QStringLiteral("vars.csv"), "AliasName,VarName\na,v\nb,v\n"));
    QByteArray graph = QByteArray(
                           "<Graph>\n"
                           "  <CsvRead id='src' file='in.csv' types='F,F'/>\n"
                           "  <CsvRead id='vars' file='vars.csv'/>\n  ") +
                       c.action + "\n  <CsvWrite id='out' in='calc' file='out.csv'/>\n";
    if (c.rejected) graph += "  <CsvWrite id='fail' in='calc:1' file='fail.csv'/>\n";
    graph += "</Graph>\n";

    const ExpressionGraphRun run = runExpressionGraph(sandbox, graph);
    ASSERT_TRUE(run.result.finished);
    EXPECT_EQ(run.result.exitCode, 0) << run.diagnostics();
    EXPECT_TRUE(run.log.empty()) << run.diagnostics();
    EXPECT_EQ(sandbox.read(QStringLiteral("out.csv")).toStdString(), std::string(c.passed));
    if (c.rejected) {
        EXPECT_EQ(sandbox.read(QStringLiteral("fail.csv")).toStdString(), std::string(c.rejected));
    }
}

INSTANTIATE_TEST_SUITE_P(Actions, NoInputRows, ::testing::ValuesIn(kNoRowsCases), CaseName());

}  // namespace
