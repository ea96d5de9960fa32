// writeColumnarGel's column sets and its errors, in-process: which columns each set holds, the
// exact message of every error, and that a failed run leaves no file marked complete.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "CaseName.h"
#include "WriteGraphRun.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;

const char kCsv[] = "a,b,c,d\n1,x,2.5,y\n2,z,3.5,w\n";
const char kTypes[] = "K,U,F,U";

struct StrategyCase {
    const char* name;
    const char* attributes;
    const char* children;
    std::vector<QStringList> sets;  // column names per set, in storage order
};

const StrategyCase kStrategyCases[] = {
    {"AllColumnsInOneSet", "", "", {{"a", "c", "b", "d"}}},
    {"OneSetPerColumn", "columnStrategy='1'", "", {{"a"}, {"b"}, {"c"}, {"d"}}},
    {"ListedSetsLeaveOutUnlistedAndNegativeColumns",
     "columnStrategy='2'",
     "<v n='d' i='1'/><v n='c' i='-1'/><v n='a' i='1'/><v n='b' i='0'/>",
     {{"b"}, {"a", "d"}}},
    {"TheLastEntryOfAColumnWins",
     "columnStrategy='2'",
     "<v n='a' i='1'/><v n='a' i='0'/>",
     {{"a"}}},
};

class WriteColumnSets : public ::testing::TestWithParam<StrategyCase> {};

TEST_P(WriteColumnSets, PutsEachColumnInItsSet) {
    const StrategyCase& c = GetParam();
    WriteGraphRun run;
    ASSERT_TRUE(run.run(kCsv, QString::fromLatin1(kTypes), QString(),
                        writerElement(QStringLiteral("file='t.cgel' ") + c.attributes,
                                      QString::fromLatin1(c.children))));
    const WrittenTable table = readTable(run.path(QStringLiteral("t.cgel")));
    ASSERT_TRUE(table.readable);
    EXPECT_TRUE(table.complete);
    EXPECT_EQ(table.header.rowCount, 2u);
    EXPECT_EQ(table.setColumns(), c.sets);
    EXPECT_EQ(run.read(QStringLiteral("pass.csv")), QByteArray(kCsv));
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteColumnSets, ::testing::ValuesIn(kStrategyCases), CaseName());

struct ErrorCase {
    const char* name;
    const char* attributes;
    const char* children;
    // The action's own error, "{file}" standing for the expanded file name; null when only the
    // writer or the host reports it.
    const char* error;
    const char* logged = nullptr;  // a part of another error message
    // The input; by default three plain columns.
    const char* csv = "a,b,c\n1,x,2\n";
};

// Column names with blanks around them, which the writer trims.
const char kTwiceA[] = "a, a ,c\n1,x,2\n";

const ErrorCase kErrorCases[] = {
    {"NoFileName", "", "", "No filename?"},
    {"TestColumnAbsent", "file='t.cgel' writeAllRows='0' testCol='zz'", "",
     "\nERROR writing to CSV file '{file}': cannot find column 'zz' to test\n"},
    {"ListedColumnAbsent", "file='t.cgel' columnStrategy='2'", "<v n='a'/><v n='zz' i='1'/>",
     "\nERROR writing to Quindara Columnar Gel file '{file}': cannot find column 'zz'\n"},
    {"SplitColumnAbsent", "file='t.cgel' split='2' splitVar='zz'", "",
     "\nERROR writing to Quindara CGel file '{file}': cannot find column 'zz' for split\n"},
    {"UnsupportedSplitMode", "file='t.cgel' split='1' splitVar='a'", "",
     "Cannot write to file '{file}': split='1' is not supported (0 writes one file, 2 one file "
     "per value of splitVar)."},
    {"EarlierFileCannotBeDeleted", "file='t.cgel' deleteTimeOut='0'", "",
     "Error: Cannot delete previous file '{file}'."},
    {"ColumnNamedTwiceWithTheCheck", "file='t.cgel' columnStrategy='2'", "<v n='a'/><v n=' a '/>",
     nullptr, "Column name 'a' is written twice", kTwiceA},
    {"ColumnNamedTwiceWithoutTheCheck", "file='t.cgel' columnStrategy='2' checkNameCollision='0'",
     "<v n='a'/><v n=' a '/>", "Cannot write to file '{file}'.", "'a'", kTwiceA},
    {"ColumnSetWithoutColumns", "file='t.cgel' columnStrategy='2'", "<v n='a'/><v n='b' i='2'/>",
     "Cannot write to file '{file}'.", "set 1"},
};

class WriteErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(WriteErrors, FailTheRunWithAClearMessageAndNoCompleteFile) {
    const ErrorCase& c = GetParam();
    WriteGraphRun run;
    // A non-empty folder of the output's name cannot be deleted, whoever runs the test.
    if (QByteArray(c.name) == "EarlierFileCannotBeDeleted") {
        ASSERT_TRUE(run.write(QStringLiteral("t.cgel/keep"), "x"));
    }
    EXPECT_FALSE(
        run.run(c.csv, QStringLiteral("K,U,F"), QString(),
                writerElement(QString::fromLatin1(c.attributes), QString::fromLatin1(c.children))));
    EXPECT_EQ(run.gp.runningState(), GlobalParameters::Failed);
    if (c.error) {
        const QString error = QString::fromLatin1(c.error).replace(
            QStringLiteral("{file}"), run.path(QStringLiteral("t.cgel")));
        EXPECT_THAT(run.log, Contains(LoggedMessage{1, error}));
    }
    if (c.logged) {
        const bool found = std::any_of(run.log.begin(), run.log.end(), [&](const auto& m) {
            return m.level == 1 && m.text.contains(QString::fromLatin1(c.logged));
        });
        EXPECT_TRUE(found) << ::testing::PrintToString(run.log);
    }
    const WrittenTable table = readTable(run.path(QStringLiteral("t.cgel")));
    EXPECT_FALSE(table.complete);
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteErrors, ::testing::ValuesIn(kErrorCases), CaseName());

// The locked earlier file: the warning, then at once (deleteTimeOut 0) the error, and nothing
// more from this action.
TEST(WriteEarlierFile, ThatCannotBeDeletedIsReportedAfterTheWarning) {
    WriteGraphRun run;
    ASSERT_TRUE(run.write(QStringLiteral("t.cgel/keep"), "x"));
    EXPECT_FALSE(run.run("a\n1\n", QStringLiteral("K"), QString(),
                         writerElement(QStringLiteral("file='t.cgel' deleteTimeOut='0'"))));
    const QString name = run.path(QStringLiteral("t.cgel"));
    EXPECT_THAT(run.messagesOf(QStringLiteral("out")),
                ElementsAre(LoggedMessage{2, QStringLiteral("Warning: File '%1' is locked. Waiting "
                                                            "for the file to unlock...")
                                                 .arg(name)},
                            LoggedMessage{1, QStringLiteral("Error: Cannot delete previous file "
                                                            "'%1'.")
                                                 .arg(name)}));
}

}  // namespace
