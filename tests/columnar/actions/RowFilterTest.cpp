// ReadColumnarGel's row filter in in-process graphs: the rows it delivers with and without the
// filter's columns requested and together with a block filter, the errors at set-up (a refused
// expression with its line and column, a column the table lacks), and its XML element.
#include <gtest/gtest.h>

#include <QDir>

#include "ReadGraphRun.h"
#include "columnar/actions/ReadColumnarGel.h"

namespace {

// 30 rows in blocks of 5: id = first + r ascending, x = 1.5 r - 10, t = the text of r % 4.
void writeSample(ReadGraphRun& run, const QString& file = QStringLiteral("t.cgel"), int first = 0) {
    QByteArray csv = "id,x,t\n";
    for (int r = 0; r < 30; ++r) {
        csv += QByteArray::number(first + r) + ',' + QByteArray::number(1.5 * r - 10) + ',' +
               QByteArray::number(r % 4) + '\n';
    }
    ASSERT_TRUE(run.write(QStringLiteral("in.csv"), csv));
    ASSERT_TRUE(
        run.run(QStringLiteral("<CsvRead id='src' file='in.csv' types='K,F,U' sort='id'/>"
                               "<writeColumnarGel id='w' in='src' file='%1' nRowsInBlock='5'/>")
                    .arg(file)))
        << run.log.join('\n').toStdString();
}

QString readerGraph(const QString& attributes, const QString& children) {
    return QStringLiteral(
               "<ReadColumnarGel id='r' fileName='t.cgel' %1>%2</ReadColumnarGel>"
               "<CsvWrite id='o' in='r' file='out.csv'/>")
        .arg(attributes, children);
}

struct DeliveryCase {
    const char* name;
    const char* attributes;
    const char* children;
    const char* csv;
};

class RowFilterDelivery : public ::testing::TestWithParam<DeliveryCase> {};

TEST_P(RowFilterDelivery, GivesTheRowsThatPass) {
    const DeliveryCase& c = GetParam();
    ReadGraphRun run;
    writeSample(run);
    ASSERT_TRUE(
        run.run(readerGraph(QString::fromLatin1(c.attributes), QString::fromLatin1(c.children))))
        << run.log.join('\n').toStdString();
    EXPECT_EQ(run.read(QStringLiteral("out.csv")).toStdString(), c.csv);
    EXPECT_TRUE(run.log.isEmpty()) << run.log.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    RowFilter, RowFilterDelivery,
    ::testing::Values(
        DeliveryCase{"AllColumns", "", "<RowFilter>x &gt;= 26 &amp;&amp; t != 1</RowFilter>",
                     "id,x,t\n24,26,0\n26,29,2\n27,30.5,3\n28,32,0\n"},
        // x and t are read for the filter only.
        DeliveryCase{"FilterColumnsNotRequested", "columnSelection='1'",
                     "<ColumnsToRead><s>id</s></ColumnsToRead>"
                     "<RowFilter>x &gt; 20 &amp;&amp; t != 1</RowFilter>",
                     "id\n22\n23\n24\n26\n27\n28\n"},
        DeliveryCase{"SomeFilterColumnsRequested", "columnSelection='1'",
                     "<ColumnsToRead><s>t</s><s>id</s></ColumnsToRead>"
                     "<RowFilter>id &lt; 3 || x == 29</RowFilter>",
                     "t,id\n0,0\n1,1\n2,2\n2,26\n"},
        // The block filter keeps the blocks up to id 24; the row filter picks within them.
        DeliveryCase{"WithABlockFilter", "filterRows='1'",
                     "<CFilterRows><Expression>id_max &lt; 25</Expression><InputVars>"
                     "<CInputVar column='id'/></InputVars></CFilterRows>"
                     "<RowFilter>x &gt; 20 &amp;&amp; t != 1</RowFilter>",
                     "id,x,t\n22,23,2\n23,24.5,3\n24,26,0\n"},
        // No row at all: CsvWrite still writes the columns.
        DeliveryCase{"NoRowPasses", "", "<RowFilter>id &gt; 100</RowFilter>", "id,x,t\n"},
        // 0 / 0 is NaN, which is true; 0 / 1 is not.
        DeliveryCase{"NaNIsTrue", "columnSelection='1'",
                     "<ColumnsToRead><s>id</s></ColumnsToRead>"
                     "<RowFilter>0 / (id &gt;= 2)</RowFilter>",
                     "id\n0\n1\n"}),
    [](const ::testing::TestParamInfo<DeliveryCase>& info) { return info.param.name; });

struct ErrorCase {
    const char* name;
    const char* expression;
    const char* message;  // the compiler's message and position
};

class RowFilterError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(RowFilterError, FailsTheRunNamingThePosition) {
    const ErrorCase& c = GetParam();
    ReadGraphRun run;
    writeSample(run);
    EXPECT_FALSE(run.run(readerGraph(
        QString(),
        QStringLiteral("<RowFilter>%1</RowFilter>").arg(QString::fromLatin1(c.expression)))));
    EXPECT_TRUE(run.action(QStringLiteral("r"))->errorFlag);
    ASSERT_FALSE(run.log.isEmpty());
    EXPECT_EQ(run.log[0].toStdString(), "1 Error: the row filter does not compile for file '" +
                                            run.path("t.cgel").toStdString() + "':\n" + c.message);
    EXPECT_EQ(run.read(QStringLiteral("out.csv")).toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(
    RowFilter, RowFilterError,
    ::testing::Values(ErrorCase{"MissingOperand", "x &gt; 1 &amp;&amp;\n  (t &lt; )",
                                "Expected an expression.\nAt line 2, column 8."},
                      ErrorCase{"ColumnTheTableLacks", "x &gt; 1 || price &lt; 2",
                                "Unresolved symbol price.\nAt line 1, column 10."}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

// A table none of whose rows passes is no unreadable table: no warning, the next one is read.
TEST(RowFilter, ATableWithoutPassingRowsIsPassedOverSilently) {
    ReadGraphRun run;
    writeSample(run, QStringLiteral("t1.cgel"), 0);
    writeSample(run, QStringLiteral("t2.cgel"), 100);
    writeSample(run, QStringLiteral("t3.cgel"), 200);
    ASSERT_TRUE(
        run.run(QStringLiteral("<ReadColumnarGel id='r' fileName='t*.cgel' columnSelection='1'>"
                               "<ColumnsToRead><s>id</s></ColumnsToRead>"
                               "<RowFilter>id &lt; 2 || id &gt;= 228</RowFilter></ReadColumnarGel>"
                               "<CsvWrite id='o' in='r' file='out.csv'/>")))
        << run.log.join('\n').toStdString();
    EXPECT_EQ(run.read(QStringLiteral("out.csv")).toStdString(), "id\n0\n1\n228\n229\n");
    EXPECT_TRUE(run.log.isEmpty()) << run.log.join('\n').toStdString();
    EXPECT_FALSE(run.action(QStringLiteral("r"))->warningFlag);
}

TEST(RowFilter, SavesItsElementOnlyWhenSet) {
    const QString xml = QStringLiteral(
        "<ReadColumnarGel id='r' fileName='t.cgel'>"
        "<RowFilter addNow='1' elapsedTimeUnit='3' referenceTime='20240101 00:00:00'>"
        "day &gt;= _now - 7 &amp;&amp; amount &lt; 100</RowFilter></ReadColumnarGel>");
    const std::string saved =
        "<ReadColumnarGel id='r' version='2.08' fileName='t.cgel'>\n"
        " <CFilterRows >\n  <Expression></Expression>\n  <InputVars>\n  </InputVars>\n"
        " </CFilterRows>\n"
        " <RowFilter addNow='1' elapsedTimeUnit='3' referenceTime='20240101 00:00:00'>"
        "day >= _now - 7 &amp;&amp; amount &lt; 100</RowFilter>\n"
        "</ReadColumnarGel>\n";
    auto save = [](const QString& text) {
        QString error;
        ReadColumnarGel action(XMLNode::parseString(text, &error), nullptr);
        action.setHostAttributes(QStringLiteral("r"), QString());
        QString out;
        QTextStream stream(&out);
        action.save(stream);
        stream.flush();
        return out.toStdString();
    };
    EXPECT_EQ(save(xml), saved);
    // Read back, it saves the same again.
    EXPECT_EQ(save(QString::fromStdString(saved)), saved);
    // An empty filter is no filter and is not written.
    EXPECT_EQ(save(QStringLiteral("<ReadColumnarGel id='r' fileName='t.cgel'><RowFilter/>"
                                  "</ReadColumnarGel>"))
                  .find("RowFilter"),
              std::string::npos);
}

}  // namespace
