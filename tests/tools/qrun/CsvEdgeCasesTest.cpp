// CSV actions and graph saving at their edges: empty inputs, white-space delimiters, exact
// numbers, a graph that rewrites its own input.
#include <gtest/gtest.h>

#include "QrunSandbox.h"

namespace {

QByteArray copyGraph(const char* readAttributes, const char* output) {
    return QByteArray("<Graph>\n  <CsvRead id=\"src\" file=\"in.csv\"") + readAttributes +
           "/>\n  <CsvWrite id=\"out\" in=\"src\" file=\"" + output + "\"/>\n</Graph>\n";
}

// A file with column names and no rows keeps its header line.
TEST(CsvEdgeCases, HeaderOnlyFileKeepsItsHeader) {
    QrunSandbox sandbox;
    ASSERT_TRUE(sandbox.write("in.csv", "a,b\n"));
    ASSERT_TRUE(sandbox.write("g.xml", copyGraph("", "out.csv")));
    const QrunSandbox::Result result = sandbox.run({"g.xml"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(sandbox.read("out.csv").toStdString(), "a,b\n");
}

// A tab delimiter is saved as a character reference: raw white space in an attribute would read
// back as a blank.
TEST(CsvEdgeCases, TabDelimiterSurvivesSave) {
    QrunSandbox sandbox;
    ASSERT_TRUE(sandbox.write("in.csv", "a\tb\n1\tx y\n"));
    ASSERT_TRUE(sandbox.write(
        "g.xml",
        "<Graph>\n  <CsvRead id=\"src\" file=\"in.csv\" delimiter=\"&#9;\"/>\n"
        "  <CsvWrite id=\"out\" in=\"src\" file=\"out.csv\" delimiter=\"&#9;\"/>\n</Graph>\n"));
    const QrunSandbox::Result saved = sandbox.run({"g.xml", "--save"});
    ASSERT_TRUE(sandbox.write("saved.xml", saved.out));
    const QrunSandbox::Result resaved = sandbox.run({"saved.xml", "--save"});
    EXPECT_EQ(resaved.out.toStdString(), saved.out.toStdString());
    const QrunSandbox::Result run = sandbox.run({"saved.xml"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(sandbox.read("out.csv").toStdString(), "a\tb\n1\tx y\n");
}

// Numbers that CsvWrite writes in their shortest exact form read back to the same double.
TEST(CsvEdgeCases, WrittenNumbersReadBackExactly) {
    QrunSandbox sandbox;
    ASSERT_TRUE(sandbox.write("in.csv",
                              "x\n123456789012345696\n0.9385958677423489\n"
                              "7.045347305561699e-302\n4.9406564584124654e-324\n"));
    ASSERT_TRUE(sandbox.write("g.xml", copyGraph(" types=\"F\"", "out.csv")));
    const QrunSandbox::Result result = sandbox.run({"g.xml"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(sandbox.read("out.csv").toStdString(),
              "x\n123456789012345696\n0.9385958677423489\n7.045347305561699e-302\n5e-324\n");
}

// Missing values stand first in an ascending order and last in a descending one, for every
// column type.
TEST(CsvEdgeCases, MissingValuesStandFirstAscendingAndLastDescending) {
    QrunSandbox sandbox;
    const char csv[] = "k,u,f\n,,3\n,,\n2,a,2\n2,b,\n";
    ASSERT_TRUE(sandbox.write("in.csv", csv));
    ASSERT_TRUE(sandbox.write("g.xml", copyGraph(" types=\"K,U,F\" sort=\"k,u,-f\"", "out.csv")));
    const QrunSandbox::Result result = sandbox.run({"g.xml"});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(sandbox.read("out.csv").toStdString(), csv);
}

// A graph that writes the file it reads replaces it only once everything was read.
TEST(CsvEdgeCases, WritingTheFileBeingReadLosesNothing) {
    QrunSandbox sandbox;
    QByteArray csv = "id,label\n";
    for (int i = 0; i < 20000; ++i)
        csv += QByteArray::number(i) + ",row " + QByteArray::number(i) + '\n';
    ASSERT_TRUE(sandbox.write("in.csv", csv));
    ASSERT_TRUE(sandbox.write("g.xml", copyGraph("", "in.csv")));
    sandbox.run({"g.xml"});
    EXPECT_TRUE(sandbox.read("in.csv") == csv)
        << "in.csv now has " << sandbox.read("in.csv").count('\n') << " lines";
}

}  // namespace
