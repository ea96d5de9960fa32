// Damage swept over a whole table written by ColumnarHDWriter (12 rows, 3 blocks of 4, two
// column sets): every byte of the column-set files and of the block records flipped in turn,
// every byte of the header flipped, and the files cut at every length. Whatever the damage,
// the reader must end (no crash, no hang) and deliver only whole blocks of the original rows,
// unchanged; any block it leaves out must be reported. The counts tried and, for the header,
// the flips that go unnoticed are printed, not asserted.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <map>

#include "../writer/WriterTestTable.h"
#include "TableFixture.h"
#include "columnar/format/FileHeader.h"
#include "columnar/format/FileNaming.h"
#include "columnar/reader/ColumnarHDReader.h"
#include "host/ActionItem.h"
#include "host/GlobalParameters.h"

namespace {

constexpr std::size_t kRows = 12;
constexpr std::size_t kRowsPerBlock = 4;

// How one damaged read ended, for the printed counts.
enum class Outcome { kSameRows, kReported, kSilentChange };

class CorruptionSweep : public ::testing::Test {
  protected:
    void SetUp() override {
        cgeltest::WriteOptions options;
        options.blockSize = int(kRowsPerBlock);
        options.groups = {{" k ", 0}, {"id", 1}, {"x", 1}, {"y", 0}, {"s", 1}};
        const cgeltest::TestTable table = cgeltest::sampleTable(kRows, SortInfos::kAscending);
        ASSERT_FALSE(cgeltest::writeTable(table, mainFile(), options).failed);
        setFiles = {cgel::columnSetFileName(mainFile(), 0), cgel::columnSetFileName(mainFile(), 1)};

        const fixture::ReadResult original = read(false, false);
        ASSERT_EQ(status, 0);
        ASSERT_EQ(original.rows.size(), kRows);
        names = original.names;
        rows = original.rows;

        const QByteArray bytes = fixture::readFile(mainFile());
        cgel::FileHeader header;
        ASSERT_EQ(cgel::parseHeader(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                    std::size_t(bytes.size()), header),
                  cgel::CgelStatus::kOk);
        headerSize = header.byteSize();
        columnCount = header.columnCount();
    }

    QString mainFile() const { return dir.path() + QStringLiteral("/t.cgel_quindara"); }

    fixture::ReadResult read(bool skip, bool incomplete) {
        ColumnarHDReader reader(&meta);
        reader.open(&gp, mainFile(), {}, nullptr, 2, incomplete, skip);
        fixture::ReadResult result = fixture::readAll(reader);
        status = reader.status();
        reader.close();
        return result;
    }

    // The rows delivered are whole blocks of the original, in order, with their values
    // unchanged; without `skip` they are the first blocks. Fewer rows than written must come
    // with a warning or an error.
    Outcome check(const fixture::ReadResult& result, bool skip, const std::string& what) {
        SCOPED_TRACE(what);
        std::size_t block = 0;
        for (std::size_t r = 0; r < result.rows.size(); r += kRowsPerBlock, ++block) {
            const auto first = result.rows.begin() + long(r);
            const std::size_t n = std::min(kRowsPerBlock, result.rows.size() - r);
            const std::vector<fixture::Row> delivered(first, first + long(n));
            // With skipping, a delivered block is one of the later original blocks.
            while (skip && block * kRowsPerBlock < kRows && !sameBlock(delivered, block)) ++block;
            EXPECT_EQ(n, kRowsPerBlock) << "a partial block was delivered";
            if (block * kRowsPerBlock >= kRows || !sameBlock(delivered, block)) {
                ADD_FAILURE() << "delivered rows differ from the written block " << block;
                return Outcome::kSilentChange;
            }
        }
        if (result.rows.size() == kRows)
            return status == 0 ? Outcome::kSameRows : Outcome::kReported;
        EXPECT_GT(status, 0) << "rows were left out without a report";
        return Outcome::kReported;
    }

    bool sameBlock(const std::vector<fixture::Row>& delivered, std::size_t block) const {
        const auto first = rows.begin() + long(block * kRowsPerBlock);
        return fixture::sameRows(delivered,
                                 std::vector<fixture::Row>(first, first + long(kRowsPerBlock)));
    }

    QTemporaryDir dir;
    GlobalParameters gp;
    PinOutMetaData meta;
    QStringList setFiles;
    QStringList names;
    std::vector<fixture::Row> rows;
    std::size_t headerSize = 0;
    std::uint32_t columnCount = 0;
    int status = -1;
};

// Every byte after the header is covered by a checksum: a flip either leaves the rows as they
// were or is reported, in both the stopping and the skipping mode.
TEST_F(CorruptionSweep, EveryFlippedByteOfTheBlocksAndRecordsIsCaught) {
    fixture::CapturedLog quiet;
    for (const QString& file : QStringList{mainFile()} + setFiles) {
        const QByteArray original = fixture::readFile(file);
        const std::size_t from = file == mainFile() ? headerSize : 0;
        std::map<Outcome, int> counts;
        for (std::size_t at = from; at < std::size_t(original.size()); ++at) {
            QByteArray damaged = original;
            damaged[qsizetype(at)] = char(damaged[qsizetype(at)] ^ 0x5A);
            fixture::writeFile(file, damaged);
            for (const bool skip : {false, true}) {
                const std::string what = file.toStdString() + " byte " + std::to_string(at) +
                                         (skip ? " skipping" : " stopping");
                ++counts[check(read(skip, false), skip, what)];
            }
        }
        fixture::writeFile(file, original);
        std::printf("flips of %s bytes %zu..%lld: %d reads, %d unchanged, %d reported\n",
                    qPrintable(QFileInfo(file).fileName()), from, original.size() - 1LL,
                    2 * int(std::size_t(original.size()) - from), counts[Outcome::kSameRows],
                    counts[Outcome::kReported]);
    }
}

// The header has no checksum: a flip there must not crash or hang the reader, nor change a
// value. Flips the reader cannot notice are listed with the field they hit.
TEST_F(CorruptionSweep, FlippedHeaderBytesNeverCrash) {
    const auto field = [&](std::size_t at) -> std::string {
        const std::size_t sizes = 29 + 8 * std::size_t(columnCount);
        if (at < 4) return "magic";
        if (at == 4) return "complete flag";
        if (at < 9) return "length";
        if (at < 17) return "row count";
        if (at < 21) return "column count";
        if (at < 25) return "chunk read size";
        if (at < 29) return "chunk size";
        if (at < sizes) return "size table, column " + std::to_string((at - 29) / 8);
        if (at < sizes + 4) return "rows per block";
        return "directory";
    };
    fixture::CapturedLog quiet;
    const QByteArray original = fixture::readFile(mainFile());
    int tried = 0;
    int reported = 0;
    // Unnoticed flips by field and by what the reader then delivered.
    std::map<std::string, std::string> unnoticed;
    for (std::size_t at = 0; at < headerSize; ++at) {
        for (const char flip : {char(0x01), char(0x80), char(0xFF)}) {
            QByteArray damaged = original;
            damaged[qsizetype(at)] = char(damaged[qsizetype(at)] ^ flip);
            fixture::writeFile(mainFile(), damaged);
            const fixture::ReadResult result = read(false, false);
            ++tried;
            if (status > 0) {
                ++reported;
                continue;
            }
            // A name may change unnoticed; a value never: the kinds and types that decide how
            // the checksummed bytes decode are checked against each other.
            const bool sameValues = fixture::sameRows(result.rows, rows);
            EXPECT_TRUE(sameValues) << "byte " << at << " flipped by " << int(std::uint8_t(flip));
            const char* delivered = !sameValues             ? "values changed"
                                    : result.names != names ? "names changed"
                                                            : "rows unchanged";
            std::string& list = unnoticed[field(at) + ", " + delivered];
            list += (list.empty() ? "" : " ") + std::to_string(at) + "^" +
                    QString::number(std::uint8_t(flip), 16).toStdString();
        }
    }
    fixture::writeFile(mainFile(), original);
    std::printf("header flips: %d tried on %zu bytes, %d reported\n", tried, headerSize, reported);
    for (const auto& [what, flips] : unnoticed)
        std::printf("  unnoticed (%s): %s\n", what.c_str(), flips.c_str());
}

// A file cut anywhere, read with readIncompleteFile, gives the first whole blocks only.
TEST_F(CorruptionSweep, EveryTruncationDeliversWholeBlocksOnly) {
    fixture::CapturedLog quiet;
    for (const QString& file : QStringList{mainFile()} + setFiles) {
        const QByteArray original = fixture::readFile(file);
        std::map<std::size_t, int> rowsDelivered;
        for (qsizetype size = 0; size < original.size(); ++size) {
            fixture::writeFile(file, original.left(size));
            const fixture::ReadResult result = read(false, true);
            check(result, false, file.toStdString() + " cut at " + std::to_string(size));
            ++rowsDelivered[result.rows.size()];
        }
        fixture::writeFile(file, original);
        std::printf("cuts of %s: %lld lengths;", qPrintable(QFileInfo(file).fileName()),
                    static_cast<long long>(original.size()));
        for (const auto& [n, count] : rowsDelivered) std::printf(" %zu rows: %d", n, count);
        std::printf("\n");
    }
}

}  // namespace
