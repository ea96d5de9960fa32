// FilterRows through qrun: CsvRead -> FilterRows -> one CsvWrite per output pin. Every case runs
// with compiled expressions and with muparser alone and must route the same rows both times.
//
// Whether the input was read past a row is seen from the input's declared sort order: CsvRead
// fails the run when it reads a row that breaks it, so a run that passes never read that row.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "CaseName.h"
#include "ExpressionGraphRun.h"

namespace {

// The exit code qrun gives when a run fails, as the failure cases below expect it.
constexpr int kRunFailed = 1;

// Builds CsvRead -> FilterRows -> one CsvWrite for each of pins 0 and 1, leaving useJIT as "{jit}"
// for runExpressionGraph to fill in. Every argument is pasted into the XML as it is. So
// `attributes` must begin with a space, and `parameters` holds whole Parameter elements placed
// before CsvRead. Any '<', '>' and '&' in the expression must already be written as entities.
QByteArray filterGraph(const char* parameters, const char* types, const char* sort,
                       const char* attributes, const char* inputVars, const char* expression) {
    return QByteArray("<Graph>\n") + parameters + "  <CsvRead id='src' file='in.csv' types='" +
           types + "' sort='" + sort + "'/>\n  <FilterRows id='flt' in='src' useJIT='{jit}'" +
           attributes + ">\n    <Expression>" + expression + "</Expression>\n    <InputVars>" +
           inputVars +
           "</InputVars>\n  </FilterRows>\n"
           "  <CsvWrite id='pass' in='flt:0' file='pass.csv'/>\n"
           "  <CsvWrite id='fail' in='flt:1' file='fail.csv'/>\n</Graph>\n";
}

struct FilterCase {
    const char* name;
    const char* types;
    const char* sort;  // the declared sort order of in.csv
    const char* input;
    const char* attributes;  // more attributes of <FilterRows>
    const char* inputVars;
    const char* expression;
    const char* passed;                   // pass.csv
    const char* rejected;                 // fail.csv
    // An empty list, the default, means flt must log nothing at all.
    std::vector<LoggedMessage> log = {};  // the FilterRows messages
    // Parameter elements inserted ahead of CsvRead, for the cases that read global parameters.
    const char* parameters = "";
};

// Ascending ids except for the last row, which the run must never read.
const char kBrokenAfterThree[] = "id,a\n1,1\n2,0\n3,5\n1,1\n";
// Declares both columns of the two-column inputs as number variables, id as a key and a as a
// float.
const char kIdAndA[] = "<InputVar column='id' meta='K'/><InputVar column='a' meta='F'/>";

// _n counts rows from 0. For "_n < 3 + 0 && _n != 1", rows with _n 0 and 2 pass and rows with _n 1
// and 3 fail. The bare form "_n < N", blanks allowed, reads exactly N rows for N of 1, 3 and 10,
// but "_n < 0" is an ordinary expression that every row fails. In the seven-variable case, row 1
// sums 100000+100+10000+1000000+10+1000+1 = 1111111 and row 3 three times that, so both pass. Row
// 2, with a blank k2, a NaN f2 and the text x, fails, and its quoted "200" is written back as 200.
const FilterCase kFilterCases[] = {
    // Zero (of either sign) and the missing number do not hold; NaN and any other number do.
    {"ZeroNullAndNaN", "K,F", "", "id,a\n1,1\n2,0\n3,\n4,nan\n5,-0\n6,-2\n", "", kIdAndA, "a",
     "id,a\n1,1\n4,nan\n6,-2\n", "id,a\n2,0\n3,\n5,-0\n"},
    {"ComparisonsWithNaNDoNotHold", "K,F", "", "id,a\n1,1\n2,nan\n3,-1\n", "", kIdAndA,
     "a &gt;= 0 || a &lt; 0", "id,a\n1,1\n3,-1\n", "id,a\n2,nan\n"},
    // The first failing row is the last row read; it is output on pin 1.
    {"TruncateStopsAtTheFirstFailingRow", "K,F", "id", kBrokenAfterThree, " truncate='1'", kIdAndA,
     "id &lt; 3", "id,a\n1,1\n2,0\n", "id,a\n3,5\n"},
    {"RowLimitReadsExactlyNRows", "K,F", "id", kBrokenAfterThree, "", "", "_n &lt; 3",
     "id,a\n1,1\n2,0\n3,5\n", "id,a\n"},
    {"RowLimitOfOneWithBlanks", "K,F", "id", kBrokenAfterThree, "", "", " _n  &lt;  1 ",
     "id,a\n1,1\n", "id,a\n"},
    {"RowLimitLargerThanTheInput", "K,F", "id", "id,a\n1,1\n2,0\n", "", "", "_n&lt;10",
     "id,a\n1,1\n2,0\n", "id,a\n"},
    {"RowLimitOfZeroIsAnOrdinaryExpression", "K,F", "id", "id,a\n1,1\n2,0\n", "", "", "_n &lt; 0",
     "id,a\n", "id,a\n1,1\n2,0\n"},
    {"RowNumberInAnOrdinaryExpression", "K,F", "", "id,a\n1,1\n2,0\n3,5\n4,1\n", "", "",
     "_n &lt; 3 + 0 &amp;&amp; _n != 1", "id,a\n1,1\n3,5\n", "id,a\n2,0\n4,1\n"},
    {"SevenNumberVariablesOfEveryColumnType", "K,F,U,K,F,U,K", "",
     "k1,f1,u1,k2,f2,u2,k3\n"
     "1,10,100,1000,10000,100000,1000000\n"
     "2,20,\"200\",,nan,x,3000000000\n"
     "3,30,300,3000,30000,300000,3000000\n",
     "",
     "<InputVar column='u2' meta='U'/><InputVar column='u1' meta='U'/>"
     "<InputVar column='f2' meta='F'/><InputVar column='k3' meta='K'/>"
     "<InputVar column='f1' meta='F'/><InputVar column='k2' meta='K'/>"
     "<InputVar column='k1' meta='K'/>",
     "u2 + u1 + f2 + k3 + f1 + k2 + k1 == 1111111 * k1",
     "k1,f1,u1,k2,f2,u2,k3\n"
     "1,10,100,1000,10000,100000,1000000\n"
     "3,30,300,3000,30000,300000,3000000\n",
     "k1,f1,u1,k2,f2,u2,k3\n2,20,200,,nan,x,3000000000\n"},
    {"GlobalParameters",
     "K,F",
     "",
     "id,a\n1,1\n2,3\n3,5\n",
     "",
     kIdAndA,
     "a &gt; ${low} &amp;&amp; a &lt; high",
     "id,a\n2,3\n",
     "id,a\n1,1\n3,5\n",
     {},
     "  <Parameter name='low' value='2'/>\n  <Parameter name='high' value='4'/>\n"},
    {"UnreadableReferenceTimeWarnsAndGoesOn",
     "K,F",
     "",
     "id,a\n1,1\n",
     " addNow='1' referenceTime='bad'",
     "",
     "_now &gt; 400000",
     "id,a\n1,1\n",
     "id,a\n",
     {{2, "Cannot parse Reference time. We will use 1970-01-01T00:00:00.000 as reference time."}}},
    // The column x, not the parameter x, decides; and the column _n, not the row number.
    {"InputVariablesShadowAGlobalParameterAndTheRowNumber",
     "F,F",
     "",
     "x,_n\n1,7\n4,7\n9,0\n",
     "",
     "<InputVar column='x' meta='F'/><InputVar column='_n' meta='F'/>",
     "x &gt; 3 &amp;&amp; _n &gt; 5",
     "x,_n\n4,7\n",
     "x,_n\n1,7\n9,0\n",
     {},
     "  <Parameter name='x' value='5'/>\n"},
    // A lone "=" compares in either engine (muparser would assign 5 to a and pass every row).
    {"LoneEqualsCompares", "K,F", "", "id,a\n1,1\n2,5\n3,0\n", "", kIdAndA, "a = 5", "id,a\n2,5\n",
     "id,a\n1,1\n3,0\n"},
};

class FilterRowsRun : public ::testing::TestWithParam<FilterCase> {};

// One sandbox serves both engines. in.csv is written once and the graph is built once. Each engine
// then runs it, and its log and both output files are checked against the same expected values, so
// the two engines must agree.
TEST_P(FilterRowsRun, RoutesTheSameRowsWithAndWithoutCompiling) {
    const FilterCase& c = GetParam();
    QrunSandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    ASSERT_TRUE(sandbox.write(QStringLiteral("in.csv"), c.input));
    const QByteArray graph =
        filterGraph(c.parameters, c.types, c.sort, c.attributes, c.inputVars, c.expression);

    for (const bool jit : {true, false}) {
        SCOPED_TRACE(jit ? "useJIT='1'" : "useJIT='0'");
        const ExpressionGraphRun run = runExpressionGraph(sandbox, graph, jit);
        ASSERT_TRUE(run.result.finished);
        EXPECT_EQ(run.result.exitCode, 0) << run.diagnostics();
        // The whole message list of flt is compared, so any message the case does not list fails
        // it.
        EXPECT_EQ(run.messagesOf(QStringLiteral("flt")), c.log) << run.diagnostics();
        EXPECT_EQ(sandbox.read(QStringLiteral("pass.csv")).toStdString(), std::string(c.passed));
        EXPECT_EQ(sandbox.read(QStringLiteral("fail.csv")).toStdString(), std::string(c.rejected));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FilterRowsRun, ::testing::ValuesIn(kFilterCases), CaseName());

// The same input read past its third row fails the run: what the cases above rely on.
TEST(FilterRowsReading, AnInputReadPastTheBrokenRowFailsTheRun) {
    QrunSandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    ASSERT_TRUE(sandbox.write(QStringLiteral("in.csv"), kBrokenAfterThree));
    const QByteArray graph = filterGraph("", "K,F", "id", " truncate='1'", "", "_n &lt; 3 + 0");

    for (const bool jit : {true, false}) {
        SCOPED_TRACE(jit ? "useJIT='1'" : "useJIT='0'");
        const ExpressionGraphRun run = runExpressionGraph(sandbox, graph, jit);
        EXPECT_EQ(run.result.exitCode, kRunFailed);
        // The failure comes from CsvRead, so flt logs nothing and the reason is looked for on
        // qrun's standard error.
        EXPECT_TRUE(run.messagesOf(QStringLiteral("flt")).empty()) << run.diagnostics();
        EXPECT_THAT(run.result.err.toStdString(),
                    ::testing::HasSubstr("line 5: the row breaks the declared sort order"));
    }
}

// A FilterRows that must fail before any row, whether from its expression, its variables or its
// attributes, together with the one message flt then logs.
struct FilterErrorCase {
    const char* name;
    const char* attributes;
    const char* inputVars;
    const char* expression;
    const char* message;
};

// Declares a as a number variable and t as a text variable labelled ts. The TextVariable case
// shows that ts is then an unknown token in the expression.
const char kNumberAndText[] =
    "<InputVar column='a' meta='F'/><InputVar column='t' label='ts' isNumber='0'/>";

// Expression errors give the parser's message followed by "At position N."; the other cases give a
// message of their own. With abortWhenError='0' the undefined variable still fails the same way,
// and with addN='0' _n is an unknown token.
const FilterErrorCase kFilterErrorCases[] = {
    {"UndefinedVariable", "", kNumberAndText, "a + zz",
     "Error in expression:\nUnexpected token \"zz\" found at position 4.\nAt position 4."},
    {"UndefinedVariableWithoutAbortWhenError", " abortWhenError='0'", kNumberAndText, "a + zz",
     "Error in expression:\nUnexpected token \"zz\" found at position 4.\nAt position 4."},
    // Only number variables are defined in the expression.
    {"TextVariable", "", kNumberAndText, "ts",
     "Error in expression:\nUnexpected token \"ts\" found at position 0.\nAt position 0."},
    {"SyntaxError", "", kNumberAndText, "a +",
     "Error in expression:\nUnexpected end of expression at position 4\nAt position 4."},
    {"RowNumberWithoutAddN", " addN='0'", kNumberAndText, "_n &gt; 0",
     "Error in expression:\nUnexpected token \"_n\" found at position 0.\nAt position 0."},
    {"MissingColumn", "", "<InputVar column='zz' meta='F'/>", "zz", "Error: Column 'zz' not found"},
    {"DateFunctionWithoutDateFormat", "", kNumberAndText, "dateAdd(a)",
     "filterRow error: Date format is unknown"},
    {"DuplicateLabels", "",
     "<InputVar column='a' label='x' meta='F'/><InputVar column='t' label='x' meta='F'/>", "x",
     "Error: The columns 'a' and 't' both give the input variable 'x'; give each variable a label "
     "of its own."},
};

class FilterRowsPreparationError : public ::testing::TestWithParam<FilterErrorCase> {};

TEST_P(FilterRowsPreparationError, FailsBeforeTheFirstRowWithOneMessage) {
    const FilterErrorCase& c = GetParam();
    QrunSandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    ASSERT_TRUE(sandbox.write(QStringLiteral("in.csv"), "a,t\n1,x\n2,y\n"));
    const QByteArray graph = filterGraph("", "F,U", "", c.attributes, c.inputVars, c.expression);

    for (const bool jit : {true, false}) {
        SCOPED_TRACE(jit ? "useJIT='1'" : "useJIT='0'");
        const ExpressionGraphRun run = runExpressionGraph(sandbox, graph, jit);
        ASSERT_TRUE(run.result.finished);
        // Each case must fail the run and make flt log exactly one level-1 message with the case's
        // text.
        EXPECT_EQ(run.result.exitCode, kRunFailed);
        EXPECT_EQ(run.messagesOf(QStringLiteral("flt")),
                  std::vector<LoggedMessage>({{1, QString::fromUtf8(c.message)}}))
            << run.diagnostics();
        // At most one line, the header, may appear in each output file. A file with the header and
        // no row passes, but a file holding any row fails.
        EXPECT_LE(sandbox.read(QStringLiteral("pass.csv")).count('\n'), 1) << "no row is output";
        EXPECT_LE(sandbox.read(QStringLiteral("fail.csv")).count('\n'), 1) << "no row is output";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FilterRowsPreparationError, ::testing::ValuesIn(kFilterErrorCases),
                         CaseName());

TEST(FilterRowsVariableTable, RowsOfPin1AreInputVariables) {
    QrunSandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    ASSERT_TRUE(sandbox.write(QStringLiteral("in.csv"), "id,a\n1,2\n2,3\n3,1\n"));
    // vars.csv reaches input pin 1 of FilterRows through in='src,vars' and serves as a table of
    // input variables. Each row gives a column, a label and a meta, so av stands for column a and
    // ik for column id.
    ASSERT_TRUE(sandbox.write(QStringLiteral("vars.csv"), "column,label,meta\na,av,F\nid,ik,K\n"));
    const QByteArray graph =
        "<Graph>\n"
        "  <CsvRead id='src' file='in.csv' types='K,F'/>\n"
        "  <CsvRead id='vars' file='vars.csv' types='U,U,U'/>\n"
        "  <FilterRows id='flt' in='src,vars' useJIT='{jit}' Expression='av * ik &gt; 5'/>\n"
        "  <CsvWrite id='pass' in='flt:0' file='pass.csv'/>\n"
        "  <CsvWrite id='fail' in='flt:1' file='fail.csv'/>\n"
        "</Graph>\n";

    for (const bool jit : {true, false}) {
        SCOPED_TRACE(jit ? "useJIT='1'" : "useJIT='0'");
        const ExpressionGraphRun run = runExpressionGraph(sandbox, graph, jit);
        EXPECT_EQ(run.result.exitCode, 0) << run.diagnostics();
        // av * ik is 2, 6 and 3 for the three rows, so only the row with id 2 is above 5 and
        // passes.
        EXPECT_EQ(sandbox.read(QStringLiteral("pass.csv")), QByteArray("id,a\n2,3\n"));
        EXPECT_EQ(sandbox.read(QStringLiteral("fail.csv")), QByteArray("id,a\n1,2\n3,1\n"));
    }
}

}  // namespace
