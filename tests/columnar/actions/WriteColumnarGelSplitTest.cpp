// writeColumnarGel writing one table or one table per split value, in-process: which files are
// written and how they are named, how many rows each holds, and that every input row is passed
// on unchanged and in order.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "CaseName.h"
#include "WriteGraphRun.h"
#include "columnar/format/FileNaming.h"

namespace {

// The unsorted-split warning is level 2 and ends in a line break. Each case whose split input is
// not sorted expects it as its whole log.
const LoggedMessage kUnsortedWarning{
    2, QStringLiteral("WARNING writing to Quindara CGel file: The table to split is not sorted on "
                      "the split variable: The number of splits (i.e. the number of files) is "
                      "limited to the maximum number of simultaneous opened file allowed by the "
                      "OS.\n")};

// types are CsvRead's column types. sort is given to the run with the input: empty for unsorted
// input, or a column name, with '-' used where the input is descending (123456 before 12).
struct SplitCase {
    const char* name;
    const char* types;
    const char* sort;
    const char* csv;
    const char* attributes;
    // Main files and their row counts; each has its one column-set file beside it.
    std::vector<std::pair<const char*, int>> tables;
    // The whole log expected from the run. By default it is empty, so any message fails the case.
    std::vector<LoggedMessage> log = {};
    // Needed only where CsvWrite writes a value differently from the input, as with 1.50 written
    // back as 1.5.
    const char* passed = nullptr;  // the rows passed on as CsvWrite writes them; null: csv
};

// Keys are padded to five digits (7 gives t00007.cgel), while 123456 is kept whole. Rows with a
// missing key or text get no file but are still passed on. An empty text ("") writes the base name
// t.cgel. 1.50 and 1.5 share t1.5.cgel, so it holds 2 rows. With no extension the value is
// appended (data plus X gives dataX), and ${SPLIT} takes the value under advancedNaming.
const SplitCase kSplitCases[] = {
    {"OneTableWithoutSplit", "K,U", "", "k,t\n7,a\n12,b\n", "file='t.cgel'", {{"t.cgel", 2}}},
    {"SortedKeySplitNamesFilesWithFiveDigits",
     "K,U",
     "k",
     "k,t\n7,a\n7,b\n12,c\n",
     "file='t.cgel' split='2' splitVar='k'",
     {{"t00007.cgel", 2}, {"t00012.cgel", 1}}},
    {"SortedDescendingKeySplit",
     "K,U",
     "-k",
     "k,t\n123456,a\n12,b\n12,c\n",
     "file='t.cgel' split='2' splitVar='k'",
     {{"t123456.cgel", 1}, {"t00012.cgel", 2}}},
    {"SortedSplitSkipsMissingKeys",
     "K,U",
     "k",
     "k,t\n,a\n,b\n7,c\n12,d\n",
     "file='t.cgel' split='2' splitVar='k'",
     {{"t00007.cgel", 1}, {"t00012.cgel", 1}}},
    {"SortedSplitSkipsMissingTexts",
     "U",
     "-t",
     "t\nB\nA\n\n\n",
     "file='t.cgel' split='2' splitVar='t'",
     {{"tA.cgel", 1}, {"tB.cgel", 1}}},
    {"UnsortedTextSplitKeepsEveryFileOpen",
     "U,K",
     "",
     "t,v\nA,1\nB,2\nA,3\n",
     "file='t.cgel' split='2' splitVar='t'",
     {{"tA.cgel", 2}, {"tB.cgel", 1}},
     {kUnsortedWarning}},
    {"UnsortedKeySplit",
     "K",
     "",
     "k\n12\n7\n12\n12\n",
     "file='t.cgel' split='2' splitVar='k'",
     {{"t00007.cgel", 1}, {"t00012.cgel", 3}},
     {kUnsortedWarning}},
    {"UnsortedSplitSkipsMissingTexts",
     "U",
     "",
     "t\nA\n\nB\n\n",
     "file='t.cgel' split='2' splitVar='t'",
     {{"tA.cgel", 1}, {"tB.cgel", 1}},
     {kUnsortedWarning}},
    {"EmptyTextWritesTheBaseName",
     "U",
     "t",
     "t\n\"\"\nA\n",
     "file='t.cgel' split='2' splitVar='t'",
     {{"t.cgel", 1}, {"tA.cgel", 1}}},
    {"NumberSplitInItsShortestForm",
     "F",
     "",
     "x\n1.50\n-2\n1.5\n",
     "file='t.cgel' split='2' splitVar='x'",
     {{"t-2.cgel", 1}, {"t1.5.cgel", 2}},
     {kUnsortedWarning},
     "x\n1.5\n-2\n1.5\n"},
    {"NameWithoutExtensionGetsTheValueAppended",
     "U",
     "t",
     "t\nX\n",
     "file='d.x/data' createDir='1' split='2' splitVar='t'",
     {{"d.x/dataX", 1}}},
    {"AdvancedNamingUsesTheHostsExpansion",
     "U",
     "t",
     "t\nA\nB\n",
     "file='part_${SPLIT}_of.cgel' split='2' splitVar='t' advancedNaming='1'",
     {{"part_A_of.cgel", 1}, {"part_B_of.cgel", 1}}},
    {"CreateDirMakesEveryMissingFolder",
     "U",
     "",
     "t\nA\n",
     "file='a/b/c/t.cgel' createDir='1'",
     {{"a/b/c/t.cgel", 1}}},
};

class WriteSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(WriteSplit, WritesEachValuesRowsToItsOwnFileAndPassesEveryRowOn) {
    const SplitCase& c = GetParam();
    WriteGraphRun run;
    ASSERT_TRUE(run.run(c.csv, QString::fromLatin1(c.types), QString::fromLatin1(c.sort),
                        writerElement(QString::fromLatin1(c.attributes))));

    // Each main file must have its set-0 file beside it. The list is sorted and compared whole, so
    // no other file may be written.
    QStringList expectedFiles;
    for (const auto& [file, rows] : c.tables)
        expectedFiles << QString::fromLatin1(file) << cgel::columnSetFileName(file, 0);
    expectedFiles.sort();
    EXPECT_EQ(run.writtenFiles(), expectedFiles);
    for (const auto& [file, rows] : c.tables) {
        const WrittenTable table = readTable(run.path(QString::fromLatin1(file)));
        ASSERT_TRUE(table.readable) << file;
        EXPECT_TRUE(table.complete) << file;
        EXPECT_EQ(table.header.rowCount, static_cast<std::uint64_t>(rows)) << file;
    }
    // pass.csv holds the rows the writer passed on, as CsvWrite wrote them.
    EXPECT_EQ(run.read(QStringLiteral("pass.csv")), QByteArray(c.passed ? c.passed : c.csv));
    EXPECT_EQ(run.log, c.log);
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteSplit, ::testing::ValuesIn(kSplitCases), CaseName());

// With sorted input a file is finished before the next one is opened, so a failure to open the
// second file leaves the first one complete.
TEST(WriteSplitSorted, FinishesEachFileBeforeOpeningTheNext) {
    WriteGraphRun run;
    // A non-empty folder named like the second file cannot be deleted. With deleteTimeOut 0,
    // opening that file fails at once.
    ASSERT_TRUE(run.write(QStringLiteral("t00012.cgel/keep"), "x"));
    EXPECT_FALSE(run.run("k\n7\n7\n12\n", QStringLiteral("K"), QStringLiteral("k"),
                         writerElement(QStringLiteral("file='t.cgel' split='2' splitVar='k' "
                                                      "deleteTimeOut='0'"))));
    // t00007.cgel is complete with both its rows, so it was closed before the second file was
    // tried.
    const WrittenTable first = readTable(run.path(QStringLiteral("t00007.cgel")));
    ASSERT_TRUE(first.readable);
    EXPECT_TRUE(first.complete);
    EXPECT_EQ(first.header.rowCount, 2u);
}

// Input declared sorted on the split column whose value comes back after another: the file of
// that value was finished, and is neither overwritten nor reopened.
TEST(WriteSplitSorted, AValueThatComesAgainFailsTheRunAndKeepsItsFile) {
    // Key and text columns are both checked. Keys get padded names (00007) and texts do not (7).
    for (const char* types : {"K", "U"}) {
        SCOPED_TRACE(types);
        WriteGraphRun run;
        // No sort is given with the input. DeclareSort claims the input is sorted on k, although
        // the values run 7, 12, 7.
        EXPECT_FALSE(run.run("k\n7\n12\n7\n", QString::fromLatin1(types), QString(),
                             QStringLiteral("<DeclareSort id='sorted' in='src' column='k'/>"
                                            "<writeColumnarGel id='out' in='sorted' file='t.cgel' "
                                            "split='2' splitVar='k'/>")));
        const QString value = QByteArray(types) == "K" ? QStringLiteral("00007") : "7";
        const QString file = run.path(QStringLiteral("t%1.cgel").arg(value));
        // The only message from the writer is this one error, which names the file and the value
        // that came back.
        EXPECT_EQ(run.messagesOf(QStringLiteral("out")),
                  (std::vector<LoggedMessage>{
                      {1, QStringLiteral("Cannot write to file '%1': the input is declared sorted "
                                         "on 'k', but the value %2 comes again after other "
                                         "values; its file is already written and is not "
                                         "overwritten.")
                              .arg(file, value)}}));
        const WrittenTable first = readTable(file);
        ASSERT_TRUE(first.readable);
        EXPECT_TRUE(first.complete);
        // The 7 file holds just the first 7 row; the later one was not appended.
        EXPECT_EQ(first.header.rowCount, 1u);
    }
}

// While the host suppresses file output nothing is written or deleted, and rows still pass.
TEST(WriteSuppressed, PassesEveryRowOnAndWritesNothing) {
    WriteGraphRun run;
    run.gp.setFileOutputSuppressed(true);
    // The earlier file must survive untouched, since suppression stops deletes as well as writes.
    ASSERT_TRUE(run.write(QStringLiteral("t.cgel"), "earlier"));
    const QByteArray csv = "k,t\n2,b\n1,a\n2,c\n";
    ASSERT_TRUE(run.run(csv, QStringLiteral("K,U"), QString(),
                        writerElement(QStringLiteral("file='t.cgel' split='2' splitVar='k'"))));
    EXPECT_EQ(run.read(QStringLiteral("pass.csv")), csv);
    EXPECT_EQ(run.writtenFiles(), QStringList{QStringLiteral("t.cgel")});
    EXPECT_EQ(run.read(QStringLiteral("t.cgel")), QByteArray("earlier"));
    // No message at all, not even the unsorted-split warning, although the keys run 2, 1, 2.
    EXPECT_TRUE(run.log.empty());
}

// An input without rows writes no file; the earlier file stays unless alwaysDelete is set.
TEST(WriteEmptyInput, WritesNoFileAndDeletesTheEarlierOneOnlyWithAlwaysDelete) {
    for (const bool alwaysDelete : {false, true}) {
        SCOPED_TRACE(alwaysDelete ? "alwaysDelete" : "default");
        WriteGraphRun run;
        ASSERT_TRUE(run.write(QStringLiteral("t.cgel"), "earlier"));
        // The input is a header alone, so no row ever reaches the writer.
        ASSERT_TRUE(
            run.run("k\n", QStringLiteral("K"), QString(),
                    writerElement(alwaysDelete ? QStringLiteral("file='t.cgel' alwaysDelete='1'")
                                               : QStringLiteral("file='t.cgel'"))));
        // Without alwaysDelete the earlier file is kept; with it, the file is deleted and none is
        // written.
        EXPECT_EQ(run.exists(QStringLiteral("t.cgel")), !alwaysDelete);
        EXPECT_EQ(run.writtenFiles().size(), alwaysDelete ? 0 : 1);
        EXPECT_EQ(run.read(QStringLiteral("pass.csv")), QByteArray("k\n"));
    }
}

// Rows that fail the row test are not written but are still passed on.
TEST(WriteRowTest, ComparesTheTestColumnsTextExactly) {
    struct Case {
        const char* attributes;
        int rows;
    };
    // Column c holds 1.0, 1, empty, A and 1. testValue '1' matches 2 rows and '1.0' matches 1,
    // comparing text and not numbers. k=7 matches 3 rows. No testValue matches only the empty
    // cell. Without writeAllRows='0' all 5 rows are written.
    const Case cases[] = {
        {"file='t.cgel' writeAllRows='0' testCol='c' testValue='1'", 2},
        {"file='t.cgel' writeAllRows='0' testCol='c' testValue='1.0'", 1},
        {"file='t.cgel' writeAllRows='0' testCol='k' testValue='7'", 3},
        {"file='t.cgel' writeAllRows='0' testCol='c'", 1},  // a missing text is the empty one
        {"file='t.cgel' testCol='c' testValue='1'", 5},     // writeAllRows: no test
    };
    const QByteArray csv = "k,c\n8,1.0\n7,1\n7,\n7,A\n9,1\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        WriteGraphRun run;
        ASSERT_TRUE(run.run(csv, QStringLiteral("K,U"), QString(),
                            writerElement(QString::fromLatin1(c.attributes))));
        const WrittenTable table = readTable(run.path(QStringLiteral("t.cgel")));
        ASSERT_TRUE(table.readable);
        EXPECT_EQ(table.header.rowCount, static_cast<std::uint64_t>(c.rows));
        // Whatever the test keeps out of the file, every input row is still passed on.
        EXPECT_EQ(run.read(QStringLiteral("pass.csv")), csv);
    }
}

}  // namespace
