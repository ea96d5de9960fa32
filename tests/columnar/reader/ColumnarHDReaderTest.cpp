// ColumnarHDReader on tables written block by block: round trips of every column kind and
// set layout, projections and read-ahead depths; header checks; corrupted, truncated and
// incomplete tables; and damage anywhere in a table never changing a delivered value.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <thread>

#include "TableFixture.h"
#include "columnar/reader/ColumnarHDReader.h"
#include "host/ActionItem.h"
#include "host/GlobalParameters.h"
#include "host/LittleEndian.h"

namespace {

using fixture::CapturedLog;
using fixture::Table;

// Each test gets a fresh temporary directory to write tables into. The reader is built over
// `meta`, and RoundTrip checks that meta.names matches the columns a read delivered.
class ReaderTest : public ::testing::Test {
  protected:
    QString path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }

    // Opens `name` and reads every row.
    fixture::ReadResult read(const QString& name, const QStringList& columns = {},
                             int nBlockForward = 2, bool skip = false, bool incomplete = false) {
        // One reader is reused for every read in a test. NoDamagedByteChangesADeliveredValue calls
        // this helper once per damaged byte, so the previous open is closed first.
        reader.close();
        // The argument order differs from this helper's: open takes the incomplete flag before the
        // skip flag.
        reader.open(&gp, name, columns, nullptr, nBlockForward, incomplete, skip);
        fixture::ReadResult result = fixture::readAll(reader);
        // The status is taken while the reader is still open, so the test sees the outcome of this
        // read.
        status = reader.status();
        reader.close();
        return result;
    }

    QTemporaryDir dir;
    GlobalParameters gp;
    PinOutMetaData meta;
    ColumnarHDReader reader{&meta};
    // Stays -1 until a read has run.
    int status = -1;
};

// `sets` is how many column sets sampleTable spreads its five columns over. A `sortOrder` of 0
// writes no sort key. Empty `columns` means a full read.
struct RoundTripCase {
    const char* name;
    int sets;
    int sortOrder;
    std::uint32_t rowsPerBlock;
    QStringList columns;
    int nBlockForward;
};

class RoundTrip : public ReaderTest, public ::testing::WithParamInterface<RoundTripCase> {};

// The 203 rows do not fill whole blocks: with 4 rows per block there are 50 full blocks and one of
// 3 rows, and with 200 rows per block the second block has 3 rows. Three records per chunk gives
// the main file 17 chunks in the first case and one partly filled chunk in the second.
TEST_P(RoundTrip, DeliversTheWrittenRows) {
    const RoundTripCase& c = GetParam();
    Table table = fixture::sampleTable(203, c.sortOrder, c.sets, c.rowsPerBlock);
    table.recordsPerChunk = 3;
    fixture::writeTable(path("t.cgel_quindara"), table);

    const fixture::ReadResult result = read(path("t.cgel_quindara"), c.columns, c.nBlockForward);
    EXPECT_EQ(status, 0);
    // A full read takes its expected order from the result itself, because
    // FullReadFollowsTheDirectory checks that order on its own.
    const QStringList expectedNames =
        c.columns.isEmpty() ? result.names : c.columns;  // directory order for a full read
    ASSERT_EQ(result.names, expectedNames);
    EXPECT_EQ(meta.names, expectedNames);
    // project takes the first column matching each name, so kRepeated expects the x value twice in
    // every row.
    EXPECT_TRUE(fixture::sameRows(result.rows, fixture::project(table, expectedNames)));
    EXPECT_EQ(result.rows.size(), 203u);

    // The sort order names the same column as written, when that column is read.
    const int idAt = result.names.indexOf(QStringLiteral("id"));
    // The sort entry must point at id's position among the delivered columns. With kProjected that
    // is index 1. With kRepeated id is not read, so no sort entry may be delivered.
    if (c.sortOrder != 0 && idAt >= 0) {
        ASSERT_EQ(result.sort.size(), 1u);
        EXPECT_EQ(result.sort[0].column, idAt);
        EXPECT_EQ(result.sort[0].order, c.sortOrder);
    } else {
        EXPECT_TRUE(result.sort.empty());
    }
}

const QStringList kAll;
const QStringList kProjected = {QStringLiteral("t"), QStringLiteral("id")};
const QStringList kRepeated = {QStringLiteral("x"), QStringLiteral("city"), QStringLiteral("x")};

INSTANTIATE_TEST_SUITE_P(
    Reader, RoundTrip,
    ::testing::Values(RoundTripCase{"OneSetAllAscendingAhead1", 1, 0x30, 4, kAll, 1},
                      RoundTripCase{"OneSetAllDescendingAhead2", 1, 0x39, 4, kAll, 2},
                      RoundTripCase{"TwoSetsAllUnsortedAhead8", 2, 0, 4, kAll, 8},
                      RoundTripCase{"ThreeSetsAllAscendingAhead2", 3, 0x30, 4, kAll, 2},
                      RoundTripCase{"ThreeSetsProjectedAhead1", 3, 0x30, 4, kProjected, 1},
                      RoundTripCase{"ThreeSetsProjectedAhead8", 3, 0x39, 4, kProjected, 8},
                      RoundTripCase{"TwoSetsRepeatedColumnAhead2", 2, 0x30, 4, kRepeated, 2},
                      // Blocks of 200 keys: the codec's words take more than 4 bytes per row.
                      RoundTripCase{"BigBlocksAllAhead1", 2, 0x30, 200, kAll, 1},
                      RoundTripCase{"BigBlocksDescendingAhead8", 1, 0x39, 200, kAll, 8}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) { return info.param.name; });

// With 2 sets, setOf puts k, x and t in set 1 and id and city in set 0. writeTable stable-sorts
// each set by column category, so the delivered order is not the table's k, id, x, t, city.
TEST_F(ReaderTest, FullReadFollowsTheDirectory) {
    Table table = fixture::sampleTable(9, 0x30, 2, 4);
    fixture::writeTable(path("t.cgel"), table);
    const fixture::ReadResult result = read(path("t.cgel"));
    // Set 0: the ascending key, then the text; set 1: the key, the number, the text.
    EXPECT_EQ(result.names, QStringList({"id", "city", "k", "x", "t"}));
}

// A read-ahead of 1 leaves a single slot. Each row is checked after a pause, so a block reader
// that refilled the slot early would change id (column 0) or k (column 2) under the pointer.
TEST_F(ReaderTest, RowStaysValidWithOneSlotUntilTheNextCall) {
    Table table = fixture::sampleTable(40, 0x30, 2, 4);
    fixture::writeTable(path("t.cgel"), table);
    const std::vector<fixture::Row> expected =
        fixture::project(table, {"id", "city", "k", "x", "t"});
    reader.open(&gp, path("t.cgel"), {}, nullptr, 1, false, false);
    std::size_t r = 0;
    while (const OneRow* row = reader.nextRow()) {
        // Give a block reader every chance to refill the slot under the row.
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        ASSERT_LT(r, expected.size());
        EXPECT_EQ(row->colAsKey(0), std::get<std::uint32_t>(expected[r][0])) << r;
        EXPECT_EQ(row->colAsKey(2), std::get<std::uint32_t>(expected[r][2])) << r;
        ++r;
    }
    EXPECT_EQ(r, 40u);
}

// Only "t.cgel_quindara" exists, yet opening "t.cgel" succeeds and delivers all 5 rows.
TEST_F(ReaderTest, RetriesTheNameWithTheSuffixChanged) {
    fixture::writeTable(path("t.cgel_quindara"), fixture::sampleTable(5, 0, 2, 4));
    EXPECT_TRUE(reader.open(&gp, path("t.cgel"), {}, nullptr, 2, false, false));
    EXPECT_EQ(fixture::readAll(reader).rows.size(), 5u);
    EXPECT_EQ(reader.status(), 0);
}

// Only the absent names are logged, each once and in request order; "x" exists and is not logged.
// No rows are delivered, and the status is 5, the same as an unreadable header.
TEST_F(ReaderTest, MissingColumnsAreNamed) {
    fixture::writeTable(path("t.cgel"), fixture::sampleTable(5, 0, 1, 4));
    CapturedLog log;
    const fixture::ReadResult result = read(path("t.cgel"), {"x", "nope", "gone"});
    EXPECT_TRUE(result.rows.empty());
    EXPECT_EQ(status, 5);
    const QString file = path("t.cgel");
    EXPECT_EQ(log.lines, QStringList({"1 ERROR: column 'nope' not found in file '" + file + "'",
                                      "1 ERROR: column 'gone' not found in file '" + file + "'"}));
}

// A header damaged one way; `message` is the logged error ("%1" the file name), empty when
// the table reads as one without rows.
struct HeaderCase {
    const char* name;
    std::function<void(QByteArray&)> damage;
    const char* message;
};

class HeaderCheck : public ReaderTest, public ::testing::WithParamInterface<HeaderCase> {};

// Each case damages a valid 9-row, two-set main file in memory and writes it back before reading.
// The byte layout is: 0–3 magic, 4 complete flag, 5–8 length, 17–20 column count.
TEST_P(HeaderCheck, IsReported) {
    const fixture::Written written =
        fixture::writeTable(path("t.cgel"), fixture::sampleTable(9, 0x30, 2, 4));
    QByteArray bytes = fixture::readFile(written.mainFile);
    GetParam().damage(bytes);
    fixture::writeFile(written.mainFile, bytes);
    CapturedLog log;
    const fixture::ReadResult result = read(path("t.cgel"));
    EXPECT_TRUE(result.rows.empty());
    const QString message = QString::fromUtf8(GetParam().message);
    // An empty message means the damaged header must read as a table without rows: status 0 and
    // nothing logged.
    if (message.isEmpty()) {
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join('\n').toStdString();
    } else {
        EXPECT_EQ(status, 5);
        EXPECT_EQ(log.lines, QStringList("1 " + message.arg(path("t.cgel"))));
    }
}

// Stores v little-endian into the 4 bytes starting at `at`, which is how the header cases
// overwrite the length and column-count fields.
void setU32(QByteArray& b, int at, std::uint32_t v) {
    storeLE32(reinterpret_cast<std::uint8_t*>(b.data()) + at, v);
}

INSTANTIATE_TEST_SUITE_P(
    Reader, HeaderCheck,
    ::testing::Values(HeaderCase{"ShorterThanNineBytes", [](QByteArray& b) { b.truncate(8); },
                                 "ERROR: Can't read file '%1': File is corrupted."},
                      HeaderCase{"WrongMagic", [](QByteArray& b) { b[2] = 0x58; },
                                 "ERROR: Can't read file '%1': File is corrupted."},
                      HeaderCase{"Incomplete", [](QByteArray& b) { b[4] = 0; },
                                 "ERROR: Can't read file '%1' because it seems incomplete."},
                      HeaderCase{"LengthPastTheEnd",
                                 [](QByteArray& b) { setU32(b, 5, 0x7FFFFFF0); },
                                 "ERROR: Can't read file '%1' because it's broken."},
                      HeaderCase{"LengthShort", [](QByteArray& b) { setU32(b, 5, 120); },
                                 "ERROR: Can't read file '%1' because the header is broken."},
                      HeaderCase{"ColumnCountZeroWithDirectory",
                                 [](QByteArray& b) { setU32(b, 17, 0); },
                                 "ERROR: Can't read file '%1' because the header is broken."},
                      HeaderCase{"EmptyTable",
                                 [](QByteArray& b) {
                                     // Keeping 29 bytes leaves only the fixed fields up to the
                                     // chunk size, with no size table or directory. A zero column
                                     // count then matches, and the table reads as empty.
                                     b.truncate(29);
                                     setU32(b, 17, 0);
                                 },
                                 ""},
                      HeaderCase{"EmptyTableWithEndMarker",
                                 [](QByteArray& b) {
                                     b.truncate(29);
                                     setU32(b, 17, 0);
                                     // The table must still read as empty when eight 0xFF bytes
                                     // follow the fixed fields.
                                     b.append(8, char(0xFF));
                                 },
                                 ""}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return info.param.name; });

// A failed open must leave nextRow returning null rather than a stale row, with status 5.
TEST_F(ReaderTest, MissingFileIsReported) {
    CapturedLog log;
    EXPECT_FALSE(reader.open(&gp, path("none.cgel"), {}, nullptr, 2, false, false));
    EXPECT_EQ(reader.nextRow(), nullptr);
    EXPECT_EQ(reader.status(), 5);
    EXPECT_EQ(log.lines,
              QStringList("1 ERROR: Can't open file '" + path("none.cgel") + "' for read."));
}

// Two sets, blocks of 4 rows: rows of the blocks listed, in order.
std::vector<fixture::Row> rowsOfBlocks(const Table& table, const QStringList& names,
                                       std::initializer_list<int> blocks) {
    // Block b covers rows 4b to 4b+3, clipped at the table's end. For example, block 5 of a 22-row
    // table yields only rows 20 and 21.
    const std::vector<fixture::Row> all = fixture::project(table, names);
    std::vector<fixture::Row> rows;
    for (int b : blocks) {
        for (std::size_t r = std::size_t(b) * 4; r < std::size_t(b + 1) * 4 && r < all.size(); ++r)
            rows.push_back(all[r]);
    }
    return rows;
}

// The directory order for two sets, as checked in FullReadFollowsTheDirectory.
const QStringList kNames = {"id", "city", "k", "x", "t"};

// Byte 9 of set 1's block 1 (rows 4–7) is flipped. Set 0's block 1 is intact, yet only block 0 is
// delivered: a row needs every set, so the read stops with status 4.
TEST_F(ReaderTest, CorruptedBlockStopsTheRead) {
    const Table table = fixture::sampleTable(16, 0x30, 2, 4);
    const fixture::Written w = fixture::writeTable(path("t.cgel"), table);
    fixture::flipByte(w.setFiles[1], w.blockOffsets[1][1] + 9);
    CapturedLog log;
    const fixture::ReadResult result = read(path("t.cgel"));
    EXPECT_TRUE(fixture::sameRows(result.rows, rowsOfBlocks(table, kNames, {0})));
    EXPECT_EQ(status, 4);
    EXPECT_EQ(log.lines, QStringList("1 Error: file '" + w.setFiles[1] +
                                     "' is corrupted in data-block starting at row 4"));
}

// With skipping, the damaged block is left out in both sets together and the read continues. The
// status is 1 and a single warning names the skipped rows.
TEST_F(ReaderTest, CorruptedBlockIsSkippedInEverySet) {
    const Table table = fixture::sampleTable(16, 0x30, 2, 4);
    const fixture::Written w = fixture::writeTable(path("t.cgel"), table);
    fixture::flipByte(w.setFiles[1], w.blockOffsets[1][1] + 9);
    CapturedLog log;
    const fixture::ReadResult result = read(path("t.cgel"), {}, 2, true);
    EXPECT_TRUE(fixture::sameRows(result.rows, rowsOfBlocks(table, kNames, {0, 2, 3})));
    EXPECT_EQ(status, 1);
    EXPECT_EQ(log.lines, QStringList("1 Warning: file '" + w.setFiles[1] +
                                     "' is corrupted - skipping rows 4 to 7"));
}

// One set, one row per block: the first 102 of the 110 blocks are damaged, so only rows 102–109
// arrive. Rows 0–99 get a warning each, then a single summary line covers the rest, giving 101
// lines.
TEST_F(ReaderTest, CorruptionWarningsStopAfterTheHundredFirst) {
    Table table = fixture::sampleTable(110, 0, 1, 1);
    table.recordsPerChunk = 16;
    const fixture::Written w = fixture::writeTable(path("t.cgel"), table);
    QByteArray bytes = fixture::readFile(w.setFiles[0]);
    for (int b = 0; b < 102; ++b) {
        // Byte 6 of each damaged block is XORed in memory, and the file is written once after the
        // loop.
        const auto at = qsizetype(w.blockOffsets[0][std::size_t(b)] + 6);
        bytes[at] = char(bytes[at] ^ 0x21);
    }
    fixture::writeFile(w.setFiles[0], bytes);
    CapturedLog log;
    const fixture::ReadResult result = read(path("t.cgel"), {}, 2, true);
    EXPECT_EQ(result.rows.size(), 8u);
    ASSERT_EQ(log.lines.size(), 101);
    EXPECT_EQ(log.lines[99],
              "1 Warning: file '" + w.setFiles[0] + "' is corrupted - skipping rows 99 to 99");
    EXPECT_EQ(log.lines[100], "1 Warning: file '" + w.setFiles[0] +
                                  "' is corrupted - some more corruptions are not reported");
}

struct TruncationCase {
    const char* name;
    bool skip;
    int status;
    const char* level;
};

class Truncation : public ReaderTest, public ::testing::WithParamInterface<TruncationCase> {};

// Set 0 is cut 10 bytes into block 2 (rows 8–11), so blocks 0 and 1 arrive either way. Stopping
// gives status 3 and an error; skipping gives status 2 and a warning with the same text.
TEST_P(Truncation, StopsAtTheLastWholeBlock) {
    const Table table = fixture::sampleTable(16, 0x30, 2, 4);
    const fixture::Written w = fixture::writeTable(path("t.cgel"), table);
    fixture::truncateFile(w.setFiles[0], w.blockOffsets[0][2] + 10);
    CapturedLog log;
    const fixture::ReadResult result = read(path("t.cgel"), {}, 2, GetParam().skip);
    EXPECT_TRUE(fixture::sameRows(result.rows, rowsOfBlocks(table, kNames, {0, 1})));
    EXPECT_EQ(status, GetParam().status);
    EXPECT_EQ(log.lines, QStringList(QStringLiteral("2 %1: file '%2' is truncated in data-block "
                                                    "starting at row 8")
                                         .arg(GetParam().level, w.setFiles[0])));
}

INSTANTIATE_TEST_SUITE_P(Reader, Truncation,
                         ::testing::Values(TruncationCase{"Error", false, 3, "Error"},
                                           TruncationCase{"SkipCorruptedWarns", true, 2,
                                                          "Warning"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The 22 rows make six blocks, the last holding 2 rows. The table is written as provisional
// (makeProvisional) and without an end marker.
TEST_F(ReaderTest, IncompleteTableReadsUpToItsLastWholeBlock) {
    Table table = fixture::sampleTable(22, 0x30, 2, 4);
    table.complete = false;
    table.endMarker = false;
    const fixture::Written w = fixture::writeTable(path("t.cgel"), table);
    // The writer stopped inside the last chunk, and inside the last block of set 1.
    fixture::truncateFile(w.mainFile, w.chunkOffsets.back() + 12);
    // Set 1 is cut 7 bytes into block 3 (rows 12–15).
    fixture::truncateFile(w.setFiles[1], w.blockOffsets[1][3] + 7);
    {
        CapturedLog log;
        // Without the incomplete flag the provisional header is refused outright: no rows and
        // status 5.
        EXPECT_TRUE(read(path("t.cgel")).rows.empty());
        EXPECT_EQ(status, 5);
        EXPECT_EQ(log.lines, QStringList("1 ERROR: Can't read file '" + path("t.cgel") +
                                         "' because it seems incomplete."));
    }
    CapturedLog log;
    const fixture::ReadResult result = read(path("t.cgel"), {}, 2, false, true);
    // Chunks of 2 records: the last whole chunk ends with block 3, which set 1 lacks.
    EXPECT_TRUE(fixture::sameRows(result.rows, rowsOfBlocks(table, kNames, {0, 1, 2})));
    // Where the writer stopped is the end of the data, with a warning, not an error.
    EXPECT_EQ(status, 2);
    EXPECT_EQ(log.lines, QStringList({"2 WARNING: File '" + path("t.cgel") + "' is incomplete.",
                                      "2 Warning: file '" + w.setFiles[1] +
                                          "' is truncated in data-block starting at row 12"}));
}

// Byte 12 of chunk 1 of the block records is flipped. Even with 8 blocks of read-ahead, only the
// rows described by intact records, rows 0–7, arrive, and the status is 4.
TEST_F(ReaderTest, BrokenBlockRecordsEndTheReadWithAnError) {
    const Table table = fixture::sampleTable(20, 0x30, 2, 4);
    const fixture::Written w = fixture::writeTable(path("t.cgel"), table);
    fixture::flipByte(w.mainFile, w.chunkOffsets[1] + 12);
    CapturedLog log;
    const fixture::ReadResult result = read(path("t.cgel"), {}, 8);
    EXPECT_TRUE(fixture::sameRows(result.rows, rowsOfBlocks(table, kNames, {0, 1})));
    EXPECT_EQ(status, 4);
    EXPECT_EQ(log.lines, QStringList("1 Error: file '" + path("t.cgel") +
                                     "' is corrupted in the block records after row 8"));
}

// Every single damaged byte of the block records and the column blocks is caught: the rows
// delivered are always the table's first rows, unchanged. Header bytes have no checksum:
// damaged, or cut anywhere, they must still never crash or hang the reader.
TEST_F(ReaderTest, NoDamagedByteChangesADeliveredValue) {
    // Ten rows in blocks of 4 make three blocks, the last of 2 rows.
    Table table = fixture::sampleTable(10, 0x39, 2, 4);
    const fixture::Written w = fixture::writeTable(path("t.cgel"), table);
    const std::vector<fixture::Row> all = fixture::project(table, kNames);
    CapturedLog log;
    // A shortened read must report a status above 2, which these tests give only for errors. A
    // warning-level status with missing rows fails the check.
    auto checkPrefix = [&](const QString& file, std::uint64_t at) {
        const fixture::ReadResult result = read(path("t.cgel"));
        ASSERT_LE(result.rows.size(), all.size()) << file.toStdString() << " byte " << at;
        // The expected prefix is as long as what was delivered, so any count from 0 to 10 passes
        // if the values match.
        const std::vector<fixture::Row> prefix(all.begin(), all.begin() + long(result.rows.size()));
        EXPECT_TRUE(fixture::sameRows(result.rows, prefix)) << file.toStdString() << " byte " << at;
        EXPECT_TRUE(result.rows.size() == all.size() || status > 2);
    };
    for (const QString& file : QStringList{w.mainFile} + w.setFiles) {
        const QByteArray original = fixture::readFile(file);
        // In the main file only the bytes from the end of the header onward (the block records)
        // are swept; every byte of a set file is swept.
        const std::uint64_t from = file == w.mainFile ? w.headerSize : 0;
        for (std::uint64_t at = from; at < std::uint64_t(original.size()); ++at) {
            QByteArray damaged = original;
            damaged[qsizetype(at)] = char(damaged[qsizetype(at)] ^ 0x10);
            fixture::writeFile(file, damaged);
            checkPrefix(file, at);
        }
        // The file is restored before the next one is damaged, so each read sees exactly one
        // flipped byte.
        fixture::writeFile(file, original);
    }
    const QByteArray original = fixture::readFile(w.mainFile);
    // Each header byte is XORed three ways and the header is cut at every length. These reads only
    // have to finish; their rows and status are not checked.
    for (qsizetype at = 0; at < qsizetype(w.headerSize); ++at) {
        for (char flip : {char(0x01), char(0x80), char(0xFF)}) {
            QByteArray damaged = original;
            damaged[at] = char(damaged[at] ^ flip);
            fixture::writeFile(w.mainFile, damaged);
            read(path("t.cgel"));
        }
        fixture::writeFile(w.mainFile, original.left(at));
        read(path("t.cgel"));
    }
}

}  // namespace
