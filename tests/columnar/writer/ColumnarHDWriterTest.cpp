// ColumnarHDWriter: tables written with every kind of column, block boundary and column-set
// grouping are read back exactly by an independent reader (CgelTestReader), the bytes do not
// depend on the thread count, and first-row mistakes fail cleanly.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "CgelTestReader.h"
#include "WriterTestTable.h"
#include "host/ActionItem.h"
#include "host/RowBuffer.h"

namespace cgeltest {
namespace {

// Reads the whole file; a file that cannot be opened gives an empty array instead of failing the
// test.
QByteArray fileBytes(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One RoundTrip case: row count, rows per block, writer threads, declared sort order of "id" (0
// for none), whether missing ids come first, and whether columns are spread over three sets;
// `name` becomes the test name's suffix.
struct RoundTripCase {
    const char* name;
    std::size_t rows;
    int blockSize;
    int threads;
    int sortOrder;
    bool missingFirst;
    bool severalSets;
};

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Columns spread over three sets; "x" is left out by a negative set, "y" by its absence.
QHash<QString, int> threeSets() {
    // Keys are trimmed column names. The entry "absent" matches no column of sampleTable, yet the
    // test expects exactly three sets, so a map entry for a column that is not in the row makes no
    // set.
    return {{"k", 1}, {"id", 0}, {"s", 2}, {"x", -1}, {"absent", 7}};
}

TEST_P(RoundTrip, ReadsBackExactly) {
    const RoundTripCase& c = GetParam();
    QTemporaryDir dir;
    const QString file = dir.filePath("t.cgel_quindara");
    // sampleTable yields five columns " k ", "id", "x", "y" and "s", in that order.
    const TestTable table = sampleTable(c.rows, c.sortOrder, c.missingFirst);
    WriteOptions options;
    options.blockSize = c.blockSize;
    options.threads = c.threads;
    if (c.severalSets) options.groups = threeSets();
    const WriteResult written = writeTable(table, file, options);
    ASSERT_TRUE(written.opened);
    EXPECT_EQ(written.rowsAccepted, c.rows);
    EXPECT_FALSE(written.failed);

    ReadTable t;
    ASSERT_EQ(readTable(file, t), "");
    EXPECT_TRUE(t.complete);
    EXPECT_EQ(t.rowCount, c.rows);
    EXPECT_EQ(t.rowsPerBlock, std::uint32_t(c.blockSize));
    // Blocks are rows divided by block size, rounded up: 41 rows at 8 per block give (41 + 7) / 8
    // = 6 blocks, the last holding one row.
    EXPECT_EQ(t.blocks, (c.rows + c.blockSize - 1) / c.blockSize);
    // When groups are given, expectedColumns drops columns whose set is negative or not in the
    // map, and it folds both missing key patterns to 4294967295; every surviving value is compared
    // in row order.
    EXPECT_EQ(t.columns, expectedColumns(table, options.groups));
    ASSERT_EQ(t.sets.size(), c.severalSets ? 3u : 1u);
    // The directory kind expected for "id" follows its declared order: 2 ascending, 3 descending,
    // 1 with no sort.
    const std::uint8_t idKind = c.sortOrder == SortInfos::kAscending    ? 2
                                : c.sortOrder == SortInfos::kDescending ? 3
                                                                        : 1;
    if (c.severalSets) {
        // Set 0 holds id alone; set 1 the trimmed " k "; set 2 the texts. Positions count
        // the written columns in row order: k 0, id 1, s 2.
        EXPECT_EQ(t.sets[0][0].name, u"id");
        EXPECT_EQ(t.sets[0][0].position, 1u);
        EXPECT_EQ(t.sets[0][0].kind, idKind);
        EXPECT_EQ(t.sets[1][0].name, u"k");
        EXPECT_EQ(t.sets[2][0].type, 'U');
        // writeTable gives text columns format 3, and the directory keeps it.
        EXPECT_EQ(t.sets[2][0].format, 3);
        // The set number appears in the set file's name as three digits.
        EXPECT_TRUE(QFile::exists(dir.filePath("t.002.cs_quindara")));
    } else {
        // Storage order: unsorted key, sorted key (or two unsorted ones), numbers, text.
        ASSERT_EQ(t.sets[0].size(), 5u);
        EXPECT_EQ(t.sets[0][idKind == 1 ? 1 : 1].type, 'K');
        EXPECT_EQ(t.sets[0][4].name, u"s");
        EXPECT_TRUE(QFile::exists(dir.filePath("t.000.cs_quindara")));
    }
    // The sort entry holds the column index of "id" (1) and the order value exactly as declared.
    if (c.sortOrder != 0) {
        ASSERT_EQ(t.sortEntries.size(), 1u);
        EXPECT_EQ(t.sortEntries[0].first, 1);
        EXPECT_EQ(t.sortEntries[0].second, std::uint8_t(c.sortOrder));
    } else {
        EXPECT_TRUE(t.sortEntries.empty());
    }
}

// Cases cover an exact multiple of the block size (40 of 8), one row over (41), a single row, one
// row per block, both sort orders with missing ids first or last, and the three-set layout with
// and without a short last block (257 and 256 rows of 16).
INSTANTIATE_TEST_SUITE_P(
    Tables, RoundTrip,
    ::testing::Values(
        RoundTripCase{"WholeBlocks", 40, 8, 2, 0, true, false},
        RoundTripCase{"WholeBlocksPlusOne", 41, 8, 2, 0, true, false},
        RoundTripCase{"OneRow", 1, 8, 1, SortInfos::kAscending, true, false},
        RoundTripCase{"OneRowPerBlock", 9, 1, 3, SortInfos::kAscending, true, false},
        RoundTripCase{"AscendingKeys", 300, 128, 2, SortInfos::kAscending, true, false},
        RoundTripCase{"DescendingKeys", 300, 128, 2, SortInfos::kDescending, false, false},
        RoundTripCase{"AscendingWithMissingLast", 300, 128, 2, SortInfos::kAscending, false, false},
        RoundTripCase{"DescendingWithMissingFirst", 300, 128, 2, SortInfos::kDescending, true,
                      false},
        RoundTripCase{"SeveralSets", 257, 16, 2, SortInfos::kAscending, true, true},
        RoundTripCase{"SeveralSetsOneThread", 256, 16, 1, 0, true, true}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) { return info.param.name; });

TEST(ColumnarHDWriter, SameBytesWithOneTwoAndFourThreadsAndSeveralChunks) {
    QTemporaryDir dir;
    const TestTable table = sampleTable(3003, SortInfos::kAscending);
    std::vector<QByteArray> mains, sets;
    // The same table is written three times, changing only the thread count; the main files and
    // the set 1 files are then compared byte for byte.
    for (int threads : {1, 2, 4}) {
        const QString file = dir.filePath(QStringLiteral("t%1.cgel").arg(threads));
        WriteOptions options;
        options.blockSize = 1;  // one record per row...
        options.memoryMiB = 0;  // ...and 1000 records per chunk: four chunks
        options.threads = threads;
        // Set 0 gets k and y, set 1 gets id, x and s; only the set 1 file is compared.
        options.groups = {{"k", 0}, {"id", 1}, {"x", 1}, {"y", 0}, {"s", 1}};
        ASSERT_FALSE(writeTable(table, file, options).failed);
        ReadTable t;
        ASSERT_EQ(readTable(file, t), "");
        // 3003 rows at one record per row and 1000 records per chunk make chunks of 1000, 1000,
        // 1000 and 3 records.
        EXPECT_EQ(t.chunks, 4u);
        EXPECT_EQ(t.columns, expectedColumns(table, options.groups));
        mains.push_back(fileBytes(file));
        sets.push_back(fileBytes(dir.filePath(QStringLiteral("t%1.001.cs").arg(threads))));
    }
    EXPECT_EQ(mains[0], mains[1]);
    EXPECT_EQ(mains[0], mains[2]);
    EXPECT_EQ(sets[0], sets[1]);
    EXPECT_EQ(sets[0], sets[2]);
}

TEST(ColumnarHDWriter, LargeTextBlocksAndTheSizesForm) {
    QTemporaryDir dir;
    const QString file = dir.filePath("big.cgel");
    TestTable table;
    ColumnValues text, key;
    text.type = 'U';
    key.type = 'K';
    std::uint32_t random = 12345;
    // 2500 rows at 1000 per block make blocks of 1000, 1000 and 500 rows.
    for (std::uint32_t i = 0; i < 2500; ++i) {
        // 60 random CJK units a row: a 1000-row block holds about 120 KiB of text that
        // Snappy cannot shrink much.
        std::u16string s;
        for (int u = 0; u < 60; ++u) {
            // A fixed linear congruential generator makes the text identical on every run, so the
            // expected sizes do not vary.
            random = random * 1103515245u + 12345u;
            s.push_back(char16_t(0x4E00 + (random >> 16) % 0x5000));
        }
        text.texts.push_back(s);
        key.words.push_back(i);
    }
    table.columns = {{"t", text}, {"key", key}};
    WriteOptions options;
    options.blockSize = 1000;
    // Blocks of 1000 rows pass this size, the last block of 500 does not: both forms in one file.
    options.hooks.sizesThreshold = 90000;
    ASSERT_FALSE(writeTable(table, file, options).failed);
    ReadTable t;
    ASSERT_EQ(readTable(file, t), "");
    // Empty groups mean every column is expected.
    EXPECT_EQ(t.columns, expectedColumns(table, {}));
    EXPECT_EQ(t.blocks, 3u);
    // sizesFormBlocks counts the blocks stored in the sizes form, here the two 1000-row blocks.
    EXPECT_EQ(t.sizesFormBlocks, 2u);
}

TEST(ColumnarHDWriter, ClosedBeforeTheFirstRowLeavesAnEmptyTable) {
    QTemporaryDir dir;
    // The writer is closed once in each state; only the complete flag should differ.
    for (auto state : {GlobalParameters::Running, GlobalParameters::Failed}) {
        const QString file = dir.filePath(QStringLiteral("empty%1.cgel").arg(int(state)));
        GlobalParameters gp;
        ColumnarHDWriter writer;
        // No row is ever written, so no column layout is known and the table reads with zero
        // columns and zero rows.
        ASSERT_TRUE(writer.openHD(file, 100, {}, &gp, 2));
        EXPECT_TRUE(writer.isOpen());
        writer.closeHD(state);
        EXPECT_FALSE(writer.isOpen());
        ReadTable t;
        // The incomplete switch is needed for the Failed state, whose complete flag is 0.
        ASSERT_EQ(readTable(file, t, true), "");
        EXPECT_EQ(t.complete, state == GlobalParameters::Running);
        EXPECT_EQ(t.columnCount, 0u);
        EXPECT_EQ(t.rowCount, 0u);
    }
}

TEST(ColumnarHDWriter, AFailedRunIsWholeButNotComplete) {
    QTemporaryDir dir;
    const QString file = dir.filePath("stopped.cgel");
    const TestTable table = sampleTable(50, 0);
    WriteOptions options;
    options.closeState = GlobalParameters::Failed;
    // Closing in the Failed state does not make hasFailed true; every row was still accepted.
    EXPECT_FALSE(writeTable(table, file, options).failed);
    ReadTable t;
    // Without the incomplete switch the reader refuses the file and names the flag.
    EXPECT_EQ(readTable(file, t), "complete flag is 0");
    ASSERT_EQ(readTable(file, t, true), "");
    EXPECT_FALSE(t.complete);
    // The end marker is present even though the run failed, and every column reads back in full.
    EXPECT_TRUE(t.endMarker);
    EXPECT_EQ(t.columns, expectedColumns(table, {}));
}

TEST(ColumnarHDWriter, OpenFailsForAnUnwritableFileOrBadBlockSize) {
    QTemporaryDir dir;
    GlobalParameters gp;
    CapturedLog log;
    ColumnarHDWriter writer;
    // Opening in a directory that does not exist fails and leaves the writer closed.
    EXPECT_FALSE(writer.openHD(dir.filePath("no/such/dir/t.cgel"), 10, {}, &gp, 1));
    EXPECT_FALSE(writer.isOpen());
    // A block size of 0 is refused at open, with a log message that names it.
    EXPECT_FALSE(writer.openHD(dir.filePath("t.cgel"), 0, {}, &gp, 1));
    EXPECT_TRUE(log.all().contains("0 rows per block")) << log.all().toStdString();
    // closeHD on a writer that never opened returns 0.
    EXPECT_EQ(writer.closeHD(GlobalParameters::Running), 0);
}

// One layout mistake: set numbers by column name, the table's column names, and a text the log
// must contain.
struct LayoutErrorCase {
    const char* name;
    QHash<QString, int> groups;
    std::vector<QString> columnNames;
    const char* message;
};

class LayoutError : public ::testing::TestWithParam<LayoutErrorCase> {};

TEST_P(LayoutError, FailsAtTheFirstRow) {
    const LayoutErrorCase& c = GetParam();
    QTemporaryDir dir;
    const QString file = dir.filePath("bad.cgel");
    TestTable table;
    // Every column gets three number rows; the layout is checked at the first row, so no row is
    // accepted.
    for (const QString& name : c.columnNames) {
        ColumnValues v;
        v.type = 'F';
        v.words = {0, 1, 2};
        table.columns.push_back({name, v});
    }
    CapturedLog log;
    WriteOptions options;
    options.groups = c.groups;
    const WriteResult r = writeTable(table, file, options);
    EXPECT_TRUE(r.opened);
    EXPECT_EQ(r.rowsAccepted, 0u);
    EXPECT_TRUE(r.failed);
    EXPECT_TRUE(log.all().contains(c.message)) << log.all().toStdString();
    // The error message also names the file being written.
    EXPECT_TRUE(log.all().contains(file)) << log.all().toStdString();
    ReadTable t;
    EXPECT_NE(readTable(file, t, true), "");  // nothing that reads as a table
}

// Set numbers must leave no gap (0 and 2 leave set 1 empty), set 255 would make 256 sets, names
// are compared after trimming, and at least one column needs a set of 0 or more.
INSTANTIATE_TEST_SUITE_P(
    Mistakes, LayoutError,
    ::testing::Values(
        LayoutErrorCase{
            "UnusedSetNumber", {{"a", 0}, {"b", 2}}, {"a", "b"}, "column set 1 holds no column"},
        LayoutErrorCase{
            "MoreThan255Sets", {{"a", 0}, {"b", 255}}, {"a", "b"}, "at most 255 column sets"},
        LayoutErrorCase{"SameTrimmedName", {}, {"a", " a"}, "two written columns are named 'a'"},
        LayoutErrorCase{
            "NoWrittenColumn", {{"z", 0}}, {"a", "b"}, "none of the columns is to be written"}),
    [](const ::testing::TestParamInfo<LayoutErrorCase>& info) { return info.param.name; });

TEST(ColumnarHDWriter, PreviewShowsColumnsSortLabelsAndProgress) {
    QTemporaryDir dir;
    GlobalParameters gp;
    PinOutDataPreview preview;
    // One row with a key column "a" and a column "b" of type 'D' with format 7 is written five
    // times.
    OneRow row;
    row.setNumberOfColumns(2);
    row.setColName(0, "a");
    row.setColName(1, "b");
    row.setMetaType(0, MetaInfo('K'));
    row.setMetaType(1, MetaInfo('D', 7));
    SortInfos sort;
    // Sort keys are given in priority order: column 1 descending first, then column 0 ascending.
    sort.keys = {{1, SortInfos::kDescending}, {0, SortInfos::kAscending}};
    row.setSortInfos(sort);
    RowBuffer buffer;
    row.setCol(0, buffer.bytesFromKey(4));
    row.setCol(1, buffer.bytesFromQString("x"));
    ColumnarHDWriter writer;
    writer.setPoDP(&preview);
    // Two rows per block, so five rows make three blocks.
    ASSERT_TRUE(writer.openHD(dir.filePath("p.cgel"), 2, {}, &gp, 1));
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(writer.writeToHD(&row));
    writer.closeHD(GlobalParameters::Running);
    EXPECT_EQ(preview.columnNames, QStringList({"a", "b"}));
    EXPECT_EQ(preview.sortLabelledNames, QStringList({"[20] a", "[19] b"}));
    // The key column has no format (-1); column b keeps the 7 it was given.
    EXPECT_EQ(preview.dateFormats, std::vector<int>({-1, 7}));
    EXPECT_TRUE(preview.endReached);
    EXPECT_TRUE(preview.complete);
    ASSERT_EQ(preview.progressList.size(), 2u);  // one chunk, then the closing entry
    EXPECT_EQ(preview.progressList[1].records, 3u + 1u);
    // The closing entry's offset is where the writer stands after closeHD.
    EXPECT_EQ(preview.progressList[1].offset, writer.currentOffset());
}

}  // namespace
}  // namespace cgeltest
