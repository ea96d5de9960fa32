// The cgel program end to end: info, verify, cat, from-csv and to-csv on tables it writes
// itself, damaged tables, and bad command lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "CaseName.h"
#include "QrunSandbox.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The sandbox runs the program it was built for: here cgel.
using Sandbox = QrunSandbox;

// This gives gtest a std::string, so mismatches print as text and compare directly with string
// literals.
std::string text(const QByteArray& bytes) {
    return bytes.toStdString();
}

// Three rows in two blocks: keys 7, 8, 9 (ascending) and prices 0.5, missing, 2.25.
const QByteArray kTinyCsv = "id,price\n7,0.5\n8,\n9,2.25\n";

bool writeTiny(const Sandbox& sandbox) {
    if (!sandbox.write(QStringLiteral("tiny.csv"), kTinyCsv)) return false;
    // With --block-rows 2, the three rows fall into a block of two and a block of one. --sort id
    // records the key order, and the info output shows that order as "id ascending".
    const Sandbox::Result r = sandbox.run({"from-csv", "tiny.csv", "tiny.cgel", "--types", "K,F",
                                           "--sort", "id", "--block-rows", "2"});
    // A run that timed out or exited non-zero makes every caller's ASSERT stop before the table is
    // used.
    return r.finished && r.exitCode == 0;
}

// XORs one byte of a file of the sandbox with `mask`.
bool flipByte(const Sandbox& sandbox, const QString& file, int offset, char mask) {
    QByteArray bytes = sandbox.read(file);
    // An offset at or past the end gives false, so a damage case that misses the file fails its
    // ASSERT and cannot silently pass.
    if (offset >= bytes.size()) return false;
    bytes[offset] = char(bytes[offset] ^ mask);
    return sandbox.write(file, bytes);
}

TEST(CgelInfo, DescribesASmallTableExactly) {
    Sandbox sandbox;
    ASSERT_TRUE(writeTiny(sandbox));

    const Sandbox::Result r = sandbox.run({"info", "tiny.cgel", "--blocks"});

    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << text(r.err);
    // The sizes add up: main file 180 plus column data 88 gives 268. The set file's 88 bytes are
    // the id body's 52 plus the price body's 36. Block 0's price range comes from 0.5 alone,
    // because the empty CSV field is counted only as missing.
    EXPECT_EQ(text(r.out),
              "file: tiny.cgel\n"
              "rows: 3 in 2 blocks of up to 2 rows\n"
              "sort: id ascending\n"
              "size: 268 bytes, main file 180, column data 88, ratio 0.41\n"
              "set 0: tiny.000.cs, 88 bytes, ratio 0.41\n"
              "  pos   name   type      codec                bytes  ratio\n"
              "  0     id     key       ascending key           52   0.23\n"
              "  1     price  number    -                       36   0.67\n"
              "block 0: rows 0 to 1 (2)\n"
              "  id: 7 .. 8\n"
              "  price: 0.5 .. 0.5, has missing\n"
              "block 1: rows 2 to 2 (1)\n"
              "  id: 9 .. 9\n"
              "  price: 2.25 .. 2.25\n");
    // A successful info writes nothing to standard error.
    EXPECT_EQ(r.err, QByteArray());
}

TEST(CgelInfo, JsonHoldsTheSameFactsWithTypedStatistics) {
    Sandbox sandbox;
    ASSERT_TRUE(writeTiny(sandbox));

    const Sandbox::Result r = sandbox.run({"info", "tiny.cgel", "--json", "--blocks"});

    ASSERT_EQ(r.exitCode, 0) << text(r.err);
    const QJsonObject root = QJsonDocument::fromJson(r.out).object();
    EXPECT_EQ(root["rows"].toInt(), 3);
    EXPECT_EQ(root["blocks"].toInt(), 2);
    EXPECT_TRUE(root["complete"].toBool());
    const QJsonObject id = root["sets"][0]["columns"][0].toObject();
    EXPECT_EQ(id["name"].toString(), "id");
    // JSON gives the column kind as an integer where the text output writes the word "key".
    EXPECT_EQ(id["kind"].toInt(), 2);
    const QJsonObject price = root["blockList"][0]["columns"][1].toObject();
    EXPECT_EQ(price["min"].toDouble(), 0.5);
    EXPECT_TRUE(price["hasMissing"].toBool());
    // Statistics are typed: a key's max is a JSON number that reads back as 9, not a string.
    EXPECT_EQ(root["blockList"][1]["columns"][0]["max"].toInt(), 9);
}

// A damage made to the tiny table and the fault verify must report for it.
struct DamageCase {
    const char* name;
    const char* file;
    int offset;  // -1: cut the file to `mask` bytes instead
    // The XOR mask, or the number of bytes kept when offset is -1.
    char mask;
    // The expected start of verify's standard output for this damage.
    const char* fault;
};

// Main file: a 96-byte header (the row count at byte 9), then the chunk of both block
// records from byte 96. Set file: block 0 in bytes 0-47, block 1 from byte 48.
const DamageCase kDamageCases[] = {
    {"FlippedByteInABlock", "tiny.000.cs", 58, 0x10,
     "set 0 block 1 first row 2: column 'id': checksum mismatch\n"},
    {"FlippedByteInTheRecordChunk", "tiny.cgel", 110, 0x10,
     "main file: chunk 0 at byte 96 (blocks 0 to 1): checksum mismatch\n"},
    {"FlippedByteInTheHeaderRowCount", "tiny.cgel", 10, 0x01,
     "header: row count 259, the blocks hold 3\n"},
    {"FlippedByteInTheSizeTable", "tiny.cgel", 29, 0x01,
     "header: size table gives set 0 column 'id' a largest body of 23 bytes, the blocks 22\n"},
    {"FlippedByteInTheChunkReadSize", "tiny.cgel", 21, 0x04,
     "header: chunk read size 72, the largest chunk body is 68 bytes (+ 8)\n"},
    {"FlippedByteInTheEndMarkersSecondHalf", "tiny.cgel", 178, 0x01,
     "main file: the end marker is not 8 bytes 0xFF\n"},
    {"ColumnSetFileCutShort", "tiny.000.cs", -1, 70,
     "set 0 block 1 first row 2: the column table points outside"},
};

class CgelVerify : public ::testing::TestWithParam<DamageCase> {};

TEST(CgelVerifyClean, ASoundTableExitsWith0) {
    Sandbox sandbox;
    ASSERT_TRUE(writeTiny(sandbox));

    const Sandbox::Result r = sandbox.run({"verify", "tiny.cgel"});

    EXPECT_EQ(r.exitCode, 0) << text(r.err);
    EXPECT_EQ(text(r.out), "tiny.cgel: sound, 3 rows\n");
}

// Each case damages a fresh tiny table in one place and expects exit 1, the fault on standard
// output, and a summary naming the table on standard error. Worked offsets: byte 58 lies past 48,
// so the fault is reported for block 1, whose first row is 2. Byte 110 lies in the chunk that
// starts at byte 96. XOR 0x01 on byte 10, next to the row count at byte 9, turns 3 into 3 + 256 =
// 259. Byte 178 lies in the last four of the main file's 180 bytes.
TEST_P(CgelVerify, ReportsTheDamageAndExitsWith1) {
    const DamageCase& c = GetParam();
    Sandbox sandbox;
    ASSERT_TRUE(writeTiny(sandbox));
    if (c.offset >= 0) {
        ASSERT_TRUE(flipByte(sandbox, c.file, c.offset, c.mask));
    } else {
        // Cutting the set file to 70 bytes keeps block 0, which ends at byte 47, and truncates
        // block 1, so the fault names block 1.
        ASSERT_TRUE(sandbox.write(c.file, sandbox.read(c.file).left(c.mask)));
    }

    const Sandbox::Result r = sandbox.run({"verify", "tiny.cgel"});

    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(text(r.out), StartsWith(c.fault));
    EXPECT_THAT(text(r.err), HasSubstr("cgel verify: 'tiny.cgel': "));
}

INSTANTIATE_TEST_SUITE_P(Cases, CgelVerify, ::testing::ValuesIn(kDamageCases), CaseName());

// Six rows in three blocks; the name column comes first in the CSV but is stored last.
const QByteArray kSixCsv =
    "name,id,score\nann,1,0.5\nbob,2,1.5\ncid,3,2.5\ndan,4,3.5\neve,5,4.5\nfay,6,5.5\n";

// The three columns become U, K, F in CSV order. With --block-rows 2, the six rows make three
// blocks: ids 1-2, 3-4 and 5-6.
bool writeSix(const Sandbox& sandbox) {
    return sandbox.write("six.csv", kSixCsv) &&
           sandbox.run({"from-csv", "six.csv", "six.cgel", "--types", "U,K,F", "--sort", "id",
                        "--block-rows", "2"})
                   .exitCode == 0;
}

TEST(CgelCat, ColumnsComeInTheTablesOrderOrAsListedUpToTheLimit) {
    Sandbox sandbox;
    ASSERT_TRUE(writeSix(sandbox));

    const Sandbox::Result all = sandbox.run({"cat", "six.cgel"});
    EXPECT_EQ(all.exitCode, 0) << text(all.err);
    // Without --columns, cat must give back the input CSV byte for byte, header included.
    EXPECT_EQ(all.out, kSixCsv);

    const Sandbox::Result some =
        sandbox.run({"cat", "six.cgel", "--columns", "score,name", "--limit", "3"});
    EXPECT_EQ(some.exitCode, 0) << text(some.err);
    EXPECT_EQ(text(some.out), "score,name\n0.5,ann\n1.5,bob\n2.5,cid\n");

    // --limit 0 still writes the header line.
    const Sandbox::Result none = sandbox.run({"cat", "six.cgel", "--limit", "0"});
    EXPECT_EQ(text(none.out), "name,id,score\n");
}

// Filters that keep no row still give the table's columns, whether the blocks were skipped
// unread or read and every row rejected.
TEST(CgelCat, AFilterThatKeepsNoRowStillGivesTheColumns) {
    Sandbox sandbox;
    ASSERT_TRUE(writeSix(sandbox));
    const struct {
        QStringList filter;
        const char* columns;
    } cases[] = {
        {{"--block-where", "id_min > 100"}, "name,id,score\n"},
        {{"--where", "id > 100"}, "name,id,score\n"},
        {{"--where", "score == 1"}, "name,id,score\n"},
        {{"--where", "score == 1", "--columns", "name"}, "name\n"},
    };
    // The cases cover two paths: --block-where rejects blocks from their statistics alone, while
    // --where reads the rows and rejects each one. No score equals 1, since all scores end in .5,
    // and with --columns name only that header remains.
    for (const auto& c : cases) {
        const Sandbox::Result result = sandbox.run(QStringList{"cat", "six.cgel"} + c.filter);
        EXPECT_EQ(result.exitCode, 0) << text(result.err);
        EXPECT_EQ(text(result.out), c.columns) << c.filter.join(' ').toStdString();
    }
}

// The block filter rejects the first block before it is read: damaging that block fails a
// full read but not the filtered one.
TEST(CgelCat, BlockWhereSkipsBlocksWithoutReadingThem) {
    Sandbox sandbox;
    ASSERT_TRUE(writeSix(sandbox));
    // Byte 8 of the set file lies in block 0, the block holding ids 1 and 2.
    ASSERT_TRUE(flipByte(sandbox, "six.000.cs", 8, 0x10));

    const Sandbox::Result filtered =
        sandbox.run({"cat", "six.cgel", "--block-where", "id_min >= 3 && name_max != \"zed\""});
    EXPECT_EQ(filtered.exitCode, 0) << text(filtered.err);
    EXPECT_EQ(text(filtered.out), "name,id,score\ncid,3,2.5\ndan,4,3.5\neve,5,4.5\nfay,6,5.5\n");

    const Sandbox::Result whole = sandbox.run({"cat", "six.cgel"});
    // An unfiltered read reaches the damaged block and fails with exit 1.
    EXPECT_EQ(whole.exitCode, 1);
    EXPECT_THAT(text(whole.err), HasSubstr("cgel cat: "));

    const Sandbox::Result skipping = sandbox.run({"cat", "six.cgel", "--skip-corrupted"});
    EXPECT_EQ(skipping.exitCode, 0) << text(skipping.err);
    EXPECT_EQ(text(skipping.out), "name,id,score\ncid,3,2.5\ndan,4,3.5\neve,5,4.5\nfay,6,5.5\n");
    // --skip-corrupted drops the damaged block's rows 0 to 1, reports them on standard error, and
    // still exits 0 with the other four rows.
    EXPECT_THAT(text(skipping.err), HasSubstr("is corrupted - skipping rows 0 to 1"));
}

// A table whose writer stopped: complete flag 0 and no end marker.
TEST(CgelCat, AnIncompleteTableIsReadOnlyOnRequest) {
    Sandbox sandbox;
    ASSERT_TRUE(writeTiny(sandbox));
    QByteArray main = sandbox.read("tiny.cgel");
    // Byte 4 holds the complete flag, and chop(8) strips the 8-byte end marker, as a stopped
    // writer would leave the file.
    main[4] = 0;
    main.chop(8);
    ASSERT_TRUE(sandbox.write("tiny.cgel", main));

    const Sandbox::Result refused = sandbox.run({"cat", "tiny.cgel"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_THAT(text(refused.err), StartsWith("cgel cat: "));

    // With --incomplete, the blocks written before the stop are read, and here that is every row
    // of the input.
    const Sandbox::Result read = sandbox.run({"cat", "tiny.cgel", "--incomplete"});
    EXPECT_EQ(read.exitCode, 0) << text(read.err);
    EXPECT_EQ(read.out, kTinyCsv);

    const Sandbox::Result verify = sandbox.run({"verify", "tiny.cgel"});
    EXPECT_EQ(verify.exitCode, 1);
    // verify reports an incomplete table as a fault even though cat can read it.
    EXPECT_THAT(text(verify.out), StartsWith("header: the table is incomplete"));
}

struct RoundTripCase {
    const char* name;
    QStringList options;
    // Both the input to from-csv and the exact output expected back from to-csv.
    QByteArray csv;
};

// Every column kind: texts (missing, empty, quoted, non-ASCII), ascending, descending and
// unsorted keys (missing ones too), numbers (missing, NaN, infinities, -0).
const RoundTripCase kRoundTripCases[] = {
    {"AscendingKeyTwoSetsTwoThreads",
     {"--types", "U,K,F,K", "--sort", "id", "--block-rows", "2", "--threads", "2", "--sets",
      "name,code;score,id"},
     "name,id,score,code\n"
     ",,,\n"
     "\"\",1,nan,7\n"
     "\"a,b\",2,inf,\n"
     "\"say \"\"hi\"\"\",3,-inf,4294967293\n"
     "\"two\nlines\",4,-0,0\n"
     "\xC3\xA9t\xC3\xA9 \xE2\x9C\x93,5,1e+300,12\n"
     "z,5,0.1,3\n"},
    {"DescendingKeyOneSet",
     {"--types", "K,U,F", "--sort", "-id", "--block-rows", "3"},
     "id,name,score\n9,a,1\n9,,\n4,\"\",-2.5\n1,d,nan\n,e,3\n"},
    {"UnsortedKeysOnePerBlock", {"--types", "K,K", "--block-rows", "1"}, "a,b\n5,\n,3\n2,2\n"},
};

class CgelRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(CgelRoundTrip, FromCsvThenToCsvGivesTheInputBack) {
    const RoundTripCase& c = GetParam();
    Sandbox sandbox;
    ASSERT_TRUE(sandbox.write("in.csv", c.csv));

    // The case's options follow the two file names. The output file name's extension differs from
    // the other tests', and the commands below use it as given.
    const Sandbox::Result write =
        sandbox.run(QStringList{"from-csv", "in.csv", "t.cgel_quindara"} + c.options);
    ASSERT_EQ(write.exitCode, 0) << text(write.err);
    const Sandbox::Result verify = sandbox.run({"verify", "t.cgel_quindara"});
    // A written table must pass verify before it is read back.
    EXPECT_EQ(verify.exitCode, 0) << text(verify.out);
    const Sandbox::Result toFile = sandbox.run({"to-csv", "t.cgel_quindara", "out.csv"});
    ASSERT_EQ(toFile.exitCode, 0) << text(toFile.err);
    const Sandbox::Result toStdout = sandbox.run({"to-csv", "t.cgel_quindara"});

    // The file output and the standard-output form must both match the input byte for byte. So
    // quoting, missing versus empty text, and spellings such as nan, inf, -0 and 1e+300 must all
    // survive the round trip.
    EXPECT_EQ(sandbox.read("out.csv"), c.csv);
    EXPECT_EQ(toStdout.out, c.csv);
}

INSTANTIATE_TEST_SUITE_P(Cases, CgelRoundTrip, ::testing::ValuesIn(kRoundTripCases), CaseName());

TEST(CgelFromCsv, SetsMustNameEveryColumnThatExists) {
    Sandbox sandbox;
    ASSERT_TRUE(sandbox.write("six.csv", kSixCsv));

    const Sandbox::Result missing =
        sandbox.run({"from-csv", "six.csv", "six.cgel", "--types", "U,K,F", "--sets", "name;id"});
    // Leaving a column out of --sets is a usage error with exit 2, and nothing is written, neither
    // the main file nor the set file.
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_THAT(text(missing.err), HasSubstr("not named: score"));
    EXPECT_FALSE(sandbox.exists("six.cgel"));
    EXPECT_FALSE(sandbox.exists("six.000.cs"));

    const Sandbox::Result unknown = sandbox.run(
        {"from-csv", "six.csv", "six.cgel", "--types", "U,K,F", "--sets", "name;id,score,other"});
    // A named column that the CSV lacks fails later, with exit 1 rather than 2.
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_THAT(text(unknown.err), HasSubstr("cannot find column 'other'"));
}

TEST(CgelFromCsv, ABrokenOrEmptyInputFailsTheRunNamingTheProblem) {
    Sandbox sandbox;
    ASSERT_TRUE(sandbox.write("bad.csv", "id\n2\n1\n"));
    ASSERT_TRUE(sandbox.write("empty.csv", "id\n"));
    ASSERT_TRUE(writeTiny(sandbox));

    const Sandbox::Result bad =
        sandbox.run({"from-csv", "bad.csv", "bad.cgel", "--types", "K", "--sort", "id"});
    // Ids 2 then 1 break the promised ascending sort, so the conversion fails with exit 1.
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_THAT(text(bad.err), StartsWith("cgel from-csv: "));

    // Over an earlier table: no stale table is left to pass for the conversion's result.
    const Sandbox::Result empty = sandbox.run({"from-csv", "empty.csv", "tiny.cgel"});
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_THAT(text(empty.err), HasSubstr("'empty.csv' has no rows: no table was written"));
    // The header-only input leaves no tiny.cgel behind, so the table that writeTiny wrote earlier
    // is gone.
    EXPECT_FALSE(sandbox.exists("tiny.cgel"));
}

struct UsageCase {
    const char* name;
    QStringList args;
    // A substring expected on standard error.
    const char* message;
};

const UsageCase kUsageCases[] = {
    {"InfoWithoutFile", {"info"}, "cgel info: expected one table file, got 0"},
    {"InfoUnknownOption", {"info", "t.cgel", "--all"}, "unknown option '--all'"},
    {"VerifyTwoFiles", {"verify", "a", "b"}, "expected one table file, got 2"},
    {"CatLimitNotANumber", {"cat", "t.cgel", "--limit", "-1"}, "--limit needs a whole number"},
    {"CatColumnsWithoutValue", {"cat", "t.cgel", "--columns"}, "--columns needs a value"},
    {"CatUnknownColumn", {"cat", "t.cgel", "--columns", "nope"}, "the table has no column 'nope'"},
    {"FromCsvOneFile", {"from-csv", "in.csv"}, "expected an input CSV file and an output table"},
    {"FromCsvZeroBlockRows", {"from-csv", "in.csv", "o", "--block-rows", "0"}, "--block-rows"},
    {"FromCsvEmptySet", {"from-csv", "in.csv", "o", "--sets", "a;;b"}, "an empty column"},
    {"ToCsvThreeFiles", {"to-csv", "a", "b", "c"}, "at most one output file"},
    {"UnknownCommand", {"frobnicate"}, "unknown command 'frobnicate'"},
};

class CgelUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(CgelUsage, BadUsageExitsWith2) {
    const UsageCase& c = GetParam();
    Sandbox sandbox;
    ASSERT_TRUE(writeTiny(sandbox));
    ASSERT_TRUE(sandbox.write("t.cgel", sandbox.read("tiny.cgel")));
    // The tiny table is copied to the names t.cgel and t.000.cs. Commands naming t.cgel then fail
    // only on their arguments, and a case such as CatUnknownColumn can open the table to find that
    // 'nope' is not one of its columns.
    ASSERT_TRUE(sandbox.write("t.000.cs", sandbox.read("tiny.000.cs")));

    const Sandbox::Result r = sandbox.run(c.args);

    // Every bad command line exits 2, the code that tells usage errors apart from failures on
    // data, which exit 1.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_THAT(text(r.err), HasSubstr(c.message));
    // Usage errors write nothing, so no output file "o" appears.
    EXPECT_FALSE(sandbox.exists("o"));
}

INSTANTIATE_TEST_SUITE_P(Cases, CgelUsage, ::testing::ValuesIn(kUsageCases), CaseName());

TEST(CgelHelp, EveryCommandDescribesItself) {
    Sandbox sandbox;
    // Each command's --help exits 0 and starts with a usage line naming that command.
    for (const char* command : {"info", "verify", "cat", "from-csv", "to-csv", "codec"}) {
        const Sandbox::Result r = sandbox.run({command, "--help"});
        EXPECT_EQ(r.exitCode, 0) << command;
        EXPECT_THAT(text(r.out), StartsWith(std::string("usage: cgel ") + command + " "));
    }
    const Sandbox::Result r = sandbox.run({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    // The top-level help lists the from-csv synopsis.
    EXPECT_THAT(text(r.out), HasSubstr("cgel from-csv IN.csv OUT"));
}

}  // namespace
