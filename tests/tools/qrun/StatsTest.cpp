// Stats through qrun: CsvRead -> Stats gives, per column, rows, missing values and the extremes
// of numbers, keys and text lengths, to a file or to standard output.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CaseName.h"
#include "QrunSandbox.h"

namespace {

using ::testing::HasSubstr;

QByteArray statsGraph(const char* types, const char* output) {
    return QStringLiteral(
               "<Graph>\n"
               "  <CsvRead id=\"src\" file=\"in.csv\" types=\"%1\"/>\n"
               "  <Stats id=\"stats\" in=\"src\" file=\"%2\"/>\n"
               "</Graph>\n")
        .arg(QString::fromUtf8(types), QString::fromUtf8(output))
        .toUtf8();
}

struct StatsCase {
    const char* name;
    const char* types;
    const char* output;  // the file attribute; "-" is standard output
    const char* input;
    const char* expected;
};

const StatsCase kStatsCases[] = {
    // NaN counts as present but has no place in min and max; a column without a present value
    // leaves them empty; text lengths are in characters (the emoji is one).
    {"EveryKindWithMissingValues", "F,K,U,F,U", "out.csv",
     "n,k,t,m,\"x,y\"\n"
     "1.5,7,abc,,\n"
     "-2,,\"\",,\n"
     "nan,3,,,\n"
     ",12,\xF0\x9F\x98\x80x,,\n",
     "column,type,rows,missing,min,max\n"
     "n,number,4,1,-2,1.5\n"
     "k,key,4,1,3,12\n"
     "t,text,4,1,0,3\n"
     "m,number,4,4,,\n"
     "\"x,y\",text,4,4,,\n"},
    {"OnlyNaNHasNoExtremes", "F", "out.csv", "n\nnan\n",
     "column,type,rows,missing,min,max\nn,number,1,0,,\n"},
    {"NoRowsStillListsTheColumnsOnStandardOutput", "F,K,U", "-", "a,b,c\n",
     "column,type,rows,missing,min,max\n"
     "a,number,0,0,,\n"
     "b,key,0,0,,\n"
     "c,text,0,0,,\n"},
};

class StatsSink : public ::testing::TestWithParam<StatsCase> {};

TEST_P(StatsSink, WritesPerColumnFigures) {
    const StatsCase& c = GetParam();
    QrunSandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    ASSERT_TRUE(sandbox.write(QStringLiteral("in.csv"), c.input));
    ASSERT_TRUE(sandbox.write(QStringLiteral("g.xml"), statsGraph(c.types, c.output)));

    const QrunSandbox::Result result = sandbox.run({QStringLiteral("g.xml")});

    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(result.err, QByteArray());
    const QByteArray written =
        std::string(c.output) == "-" ? result.out : sandbox.read(QString::fromUtf8(c.output));
    EXPECT_EQ(written.toStdString(), std::string(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, StatsSink, ::testing::ValuesIn(kStatsCases), CaseName());

TEST(StatsSinkErrors, AFileThatCannotBeWrittenFailsTheRunNamingIt) {
    QrunSandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    ASSERT_TRUE(sandbox.write(QStringLiteral("in.csv"), "a\n1\n"));
    ASSERT_TRUE(sandbox.write(QStringLiteral("g.xml"), statsGraph("F", "no/such/folder/s.csv")));

    const QrunSandbox::Result result = sandbox.run({QStringLiteral("g.xml")});

    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(result.err.toStdString(), HasSubstr("no/such/folder/s.csv"));
}

}  // namespace
