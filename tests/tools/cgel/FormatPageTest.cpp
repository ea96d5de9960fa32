// The byte-by-byte walk through a tiny table in docs/cgel-format.md: its hex dumps are those
// of the table that `cgel from-csv` writes today, so the page cannot drift from the writer.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include "QrunSandbox.h"
#include "columnar/format/CompressedUnit.h"
#include "columnar/format/FileHeader.h"

namespace {

// Lines of 16 bytes: a 4-digit hex offset, two spaces, the bytes in hex separated by spaces.
std::string hexDump(const QByteArray& bytes) {
    std::string out;
    char cell[16];
    for (int i = 0; i < bytes.size(); ++i) {
        if (i % 16 == 0) {
            std::snprintf(cell, sizeof cell, "%s%04x ", i ? "\n" : "", i);
            out += cell;
        }
        std::snprintf(cell, sizeof cell, " %02x", unsigned(std::uint8_t(bytes[i])));
        out += cell;
    }
    return out + "\n";
}

// The fenced block that follows the line "<!-- hexdump NAME -->" in the page.
std::string pageBlock(const QString& page, const QString& name) {
    const QRegularExpression block(
        QStringLiteral("<!-- hexdump %1 -->\\n```text\\n(.*?)```").arg(name),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = block.match(page);
    return match.hasMatch() ? match.captured(1).toStdString()
                            : "(no block '" + name.toStdString() + "')";
}

// The uncompressed block records of the main file's first chunk.
QByteArray firstChunkRecords(const QByteArray& file) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(file.constData());
    cgel::FileHeader header;
    if (cgel::parseHeader(data, std::size_t(file.size()), header) != cgel::CgelStatus::kOk)
        return QByteArray();
    const std::size_t at = header.byteSize();
    const cgel::ChunkHead head = cgel::readChunkHead(data + at);
    std::vector<std::uint8_t> records(header.chunkSize);
    std::size_t count = 0;
    if (cgel::readMetaChunk(head, data + at + cgel::kChunkHeadSize,
                            std::size_t(file.size()) - at - cgel::kChunkHeadSize,
                            header.recordSize(), records.data(), records.size(),
                            count) != cgel::CgelStatus::kOk)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(records.data()),
                      qsizetype(count * header.recordSize()));
}

TEST(CgelFormatPage, TheWalkThroughShowsTheBytesCgelFromCsvWrites) {
    QrunSandbox sandbox;
    ASSERT_TRUE(sandbox.write("tiny.csv", "id,price\n7,0.5\n8,\n9,2.25\n"));
    const QrunSandbox::Result r = sandbox.run({"from-csv", "tiny.csv", "tiny.cgel", "--types",
                                               "K,F", "--sort", "id", "--block-rows", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    QFile pageFile(QStringLiteral(DOCS_DIR "/cgel-format.md"));
    ASSERT_TRUE(pageFile.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(pageFile.readAll());

    const QByteArray main = sandbox.read("tiny.cgel");
    EXPECT_EQ(pageBlock(page, "tiny.cgel"), hexDump(main));
    EXPECT_EQ(pageBlock(page, "records"), hexDump(firstChunkRecords(main)));
    EXPECT_EQ(pageBlock(page, "tiny.000.cs"), hexDump(sandbox.read("tiny.000.cs")));
}

}  // namespace
