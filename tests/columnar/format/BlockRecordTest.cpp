// Block records (parts, column tables in both forms, statistics) and the compressed units
// (column bodies and meta-stream chunks) on valid and damaged bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "columnar/format/BlockChecksum.h"
#include "columnar/format/BlockRecord.h"
#include "columnar/format/ChunkChain.h"
#include "columnar/format/CompressedUnit.h"
#include "columnar/format/IntegerCodec.h"
#include "host/LittleEndian.h"
#include "host/TextValue.h"

namespace cgel {
namespace {

// One set with a key, an ascending key, a number and a text column; a second set with a
// number column only.
FileHeader twoSetHeader() {
    // Column ids run on across sets, so the second set's only column is id 4.
    FileHeader h;
    h.rowsPerBlock = 4;
    ColumnSet a;
    a.columns = {{0, MetaInfo('K'), u"k", ColumnKind::kUnsortedKey},
                 {1, MetaInfo('K'), u"day", ColumnKind::kAscendingKey},
                 {2, MetaInfo('F'), u"x", ColumnKind::kNumberOrText},
                 {3, MetaInfo('U'), u"t", ColumnKind::kNumberOrText}};
    ColumnSet b;
    b.columns = {{4, MetaInfo('F'), u"y", ColumnKind::kNumberOrText}};
    h.sets = {a, b};
    return h;
}

TEST(BlockRecord, LayoutFollowsTheHeader) {
    const RecordLayout layout = RecordLayout::of(twoSetHeader());
    ASSERT_EQ(layout.parts.size(), 2u);
    // The first part starts at offset 4; each part begins with its 8-byte block offset, followed
    // by its column table entries.
    EXPECT_EQ(layout.parts[0].offset, 4u);
    EXPECT_EQ(layout.parts[0].size(), 8u + 5 * 4 + 8 * 2 + 17 + 164);
    // Parts are packed back to back, so part 1 begins where part 0 ends.
    EXPECT_EQ(layout.parts[1].offset, 4u + layout.parts[0].size());
    EXPECT_EQ(layout.parts[1].size(), 8u + 5 + 17);
    // RecordLayout and FileHeader::recordSize must agree on the record size.
    EXPECT_EQ(layout.size, twoSetHeader().recordSize());
}

TEST(BlockRecord, PartRoundTrip) {
    const RecordLayout layout = RecordLayout::of(twoSetHeader());
    // Filling with 0xAA means any field the writer fails to set reads back as filler rather than a
    // lucky zero.
    std::vector<std::uint8_t> record(layout.size, 0xAA);
    setRecordRowCount(record.data(), 4);
    const PartLayout& part = layout.parts[0];
    ColumnTableBuilder table;
    // Column ends are cumulative and relative to the block offset; 20, 45, 90 and 200 give columns
    // of 20, 25, 45 and 110 bytes.
    for (std::uint64_t end : {20, 45, 90, 200}) ASSERT_TRUE(table.addColumnEnd(end));
    PartWriter writer(part, record.data() + part.offset);
    writer.setBlock(1000, table);
    writer.setKeyStats(0, KeyStats{3, 9, true});
    writer.setKeyStats(1, KeyStats{1, 2, false});
    NumberStats number;
    number.minBits = 1;
    number.maxBits = 2;
    number.hasNaN = true;
    writer.setNumberStats(2, number);
    writer.setTextStats(3, TextStats{u"a", u"b", true});

    const PartView view(part, record.data() + part.offset);
    EXPECT_EQ(recordRowCount(record.data()), 4u);
    EXPECT_EQ(view.blockOffset(), 1000u);
    EXPECT_FALSE(view.sizesForm());
    EXPECT_EQ(view.keyStats(0), (KeyStats{3, 9, true}));
    EXPECT_EQ(view.keyStats(1), (KeyStats{1, 2, false}));
    EXPECT_EQ(view.numberStats(2), number);
    TextStats text;
    ASSERT_TRUE(view.textStats(3, text));
    EXPECT_EQ(text, (TextStats{u"a", u"b", true}));

    std::vector<ColumnExtent> extents;
    // The last column ends at 1000 + 200 = 1200, which exactly fits a 1200-byte file.
    ASSERT_EQ(view.columnExtents(1200, extents), CgelStatus::kOk);
    EXPECT_EQ(extents[0].offset, 1000u);
    EXPECT_EQ(extents[0].length, 20u);
    // Column 3 starts at 1000 + 90 = 1090 and is 200 - 90 = 110 bytes long.
    EXPECT_EQ(extents[3].offset, 1090u);
    EXPECT_EQ(extents[3].length, 110u);
    // One byte short of the block's end is enough to reject the whole table.
    EXPECT_EQ(view.columnExtents(1199, extents), CgelStatus::kOutOfBounds);
}

TEST(BlockRecord, ColumnTableSwitchesToSizesAt2GiB) {
    ColumnTableBuilder table;
    // g is 2^31. Ends below g stay in the ends form, and the first end at or above g switches the
    // table to sizes.
    const std::uint64_t g = std::uint64_t(1) << 31;
    ASSERT_TRUE(table.addColumnEnd(100));
    ASSERT_TRUE(table.addColumnEnd(g - 1));
    EXPECT_FALSE(table.sizesForm());
    ASSERT_TRUE(table.addColumnEnd(g + 50));
    ASSERT_TRUE(table.addColumnEnd(3 * g));
    EXPECT_TRUE(table.sizesForm());
    // After the switch, every entry is a size: 100, then (g - 1) - 100, then (g + 50) - (g - 1) =
    // 51, then 3g - (g + 50).
    EXPECT_EQ(table.entries(), (std::vector<std::uint32_t>{100, std::uint32_t(g - 101), 51,
                                                           std::uint32_t(2 * g - 50)}));
    // 8g - 3g = 5g, which is more than the 2g (4 GiB) a 32-bit size can hold, so the add fails.
    EXPECT_FALSE(table.addColumnEnd(8 * g));  // a column of 4 GiB or more

    // The reader accepts both forms; sizes are summed in 64 bits past 4 GiB.
    FileHeader h;
    h.rowsPerBlock = 1;
    h.sets.resize(1);
    h.sets[0].columns.assign(4, ColumnEntry{0, MetaInfo('F'), u"", ColumnKind::kNumberOrText});
    const RecordLayout layout = RecordLayout::of(h);
    std::vector<std::uint8_t> record(layout.size, 0);
    // A block offset of 5g lies past 4 GiB, so the offset and the summed sizes need 64-bit
    // arithmetic.
    PartWriter(layout.parts[0], record.data() + 4).setBlock(5 * g, table);
    const PartView view(layout.parts[0], record.data() + 4);
    EXPECT_TRUE(view.sizesForm());
    EXPECT_EQ(view.blockOffset(), 5 * g);
    std::vector<ColumnExtent> extents;
    ASSERT_EQ(view.columnExtents(8 * g, extents), CgelStatus::kOk);
    // The sizes of columns 0 to 2 add up to g + 50, so column 3 starts at 5g + g + 50 and ends at
    // 5g + 3g = 8g.
    EXPECT_EQ(extents[3].offset, 5 * g + g + 50);
    EXPECT_EQ(extents[3].length, 2 * g - 50);
    EXPECT_EQ(view.columnExtents(8 * g - 1, extents), CgelStatus::kOutOfBounds);
}

TEST(BlockRecord, LyingColumnTablesAreOutOfBounds) {
    FileHeader h;
    h.rowsPerBlock = 1;
    h.sets.resize(1);
    h.sets[0].columns.assign(2, ColumnEntry{0, MetaInfo('F'), u"", ColumnKind::kNumberOrText});
    const RecordLayout layout = RecordLayout::of(h);
    struct Row {
        const char* what;
        std::uint64_t offset;
        std::uint32_t first;
        std::uint32_t second;
    };
    // Each case is meant to fail against a 1000-byte file. In the first two, the second column's
    // end is below or just past the first's; in the last two, the block offset is too large.
    const Row rows[] = {
        {"decreasing ends", 0, 50, 40},
        {"column shorter than a checksum and a body", 0, 50, 54},
        {"offset beyond the file", 1u << 20, 10, 20},
        {"offset with the sizes flag near 2^63", kSizesFlag | (kSizesFlag - 1), 10, 20},
    };
    for (const Row& row : rows) {
        std::vector<std::uint8_t> record(layout.size, 0);
        // The part begins at record offset 4: the block offset takes bytes 4 to 11, and the column
        // entries follow at 12 and 16.
        storeLE64(record.data() + 4, row.offset);
        storeLE32(record.data() + 12, row.first);
        storeLE32(record.data() + 16, row.second);
        std::vector<ColumnExtent> extents;
        EXPECT_EQ(PartView(layout.parts[0], record.data() + 4).columnExtents(1000, extents),
                  CgelStatus::kOutOfBounds)
            << row.what;
    }
}

std::vector<std::uint8_t> columnBody(const void* data, std::size_t n) {
    // The buffer is sized for the worst case, then shrunk to the bytes actually written.
    std::vector<std::uint8_t> body(maxColumnBodySize(n));
    body.resize(writeColumnBody(data, n, body.data()));
    return body;
}

TEST(CompressedUnit, NumberAndTextColumnBodies) {
    const double numbers[] = {1.5, -2, 1e300};
    const std::vector<std::uint8_t> body = columnBody(numbers, sizeof numbers);
    // The first 4 bytes of a body hold the checksum of everything after them.
    EXPECT_EQ(loadLE32(body.data()), blockChecksum(body.data() + 4, body.size() - 4));
    std::vector<std::uint8_t> out(64);
    std::size_t length = 0;
    ASSERT_EQ(readColumnBody(body.data(), body.size(), out.data(), out.size(), length),
              CgelStatus::kOk);
    // The decoded length of 24 bytes checks out for exactly 3 doubles; claiming 4 numbers fails.
    EXPECT_EQ(checkNumberColumn(length, 3), CgelStatus::kOk);
    EXPECT_EQ(checkNumberColumn(length, 4), CgelStatus::kBodyCorrupted);
    EXPECT_EQ(std::memcmp(out.data(), numbers, sizeof numbers), 0);

    ChunkPool pool;
    ChunkChain chain(pool);
    std::uint8_t value[16];
    const char16_t hi[] = u"hi";
    chain.append(value, textvalue::write(value, hi, 2));
    chain.append(&textvalue::kMissing, 1);
    std::vector<std::uint8_t> textBody(maxColumnBodySize(chain.size()));
    textBody.resize(writeColumnBody(chain, textBody.data()));
    ASSERT_EQ(readColumnBody(textBody.data(), textBody.size(), out.data(), out.size(), length),
              CgelStatus::kOk);
    // The 5 bytes of "hi" plus the one-byte missing marker give 6.
    EXPECT_EQ(length, 6u);
    EXPECT_EQ(checkTextColumn(out.data(), length, 2), CgelStatus::kOk);
    EXPECT_EQ(checkTextColumn(out.data(), length, 1), CgelStatus::kBodyCorrupted);
    EXPECT_EQ(checkTextColumn(out.data(), length, 3), CgelStatus::kBodyCorrupted);
    // Cutting one byte off the end breaks the last value, so the column is rejected even with the
    // right count.
    EXPECT_EQ(checkTextColumn(out.data(), length - 1, 2), CgelStatus::kBodyCorrupted);
}

TEST(CompressedUnit, DamagedColumnBodies) {
    const double numbers[] = {1.5, -2, 1e300};
    const std::vector<std::uint8_t> good = columnBody(numbers, sizeof numbers);
    std::vector<std::uint8_t> out(24);
    std::size_t length = 0;
    std::vector<std::uint8_t> bad = good;
    // Flipping one bit after the checksum is caught as a mismatch before any decoding.
    bad.back() ^= 1;
    EXPECT_EQ(readColumnBody(bad.data(), bad.size(), out.data(), out.size(), length),
              CgelStatus::kChecksumMismatch);
    // A 24-byte result does not fit into 23 bytes of space, which is reported as corruption rather
    // than as a size error.
    EXPECT_EQ(readColumnBody(good.data(), good.size(), out.data(), 23, length),
              CgelStatus::kBodyCorrupted);  // decoded length does not fit
    // Three bytes cannot even hold the 4-byte checksum.
    EXPECT_EQ(readColumnBody(good.data(), 3, out.data(), out.size(), length),
              CgelStatus::kOutOfBounds);
    // A body whose checksum matches but whose Snappy tags do not decode.
    std::vector<std::uint8_t> garbage{0, 0, 0, 0, 24, 0xFF, 0xFF, 0xFF};
    // The checksum is recomputed over the bad bytes, so the failure must come from Snappy
    // decoding.
    storeLE32(garbage.data(), blockChecksum(garbage.data() + 4, garbage.size() - 4));
    EXPECT_EQ(readColumnBody(garbage.data(), garbage.size(), out.data(), out.size(), length),
              CgelStatus::kBodyCorrupted);
}

TEST(CompressedUnit, KeyColumnsDecodeInRowOrder) {
    AlignedBuffer<std::uint32_t> keys(300);
    // Keys 1000 down to 701, i.e. a descending column.
    for (std::uint32_t i = 0; i < 300; ++i) keys[i] = 1000 - i;  // a descending column
    auto codec = makeIntegerCodec(int(CodecType::kSortedKey));
    AlignedBuffer<std::uint32_t> reversed(300);
    // The codec is given the keys in ascending order; decodeKeyColumn with kDescendingKey must put
    // them back in row order.
    for (std::uint32_t i = 0; i < 300; ++i) reversed[i] = keys[299 - i];
    AlignedBuffer<std::uint32_t> words(encodeCapacityWords(300));
    std::size_t n = words.size();
    ASSERT_EQ(codec->encode(reversed.data(), 300, words.data(), n), CodecStatus::kOk);

    // The output is sized by columnArrayEntries(300), which may be more than 300 entries.
    AlignedBuffer<std::uint32_t> out(columnArrayEntries(300));
    ASSERT_EQ(decodeKeyColumn(*codec, ColumnCategory::kDescendingKey, words.data(), 4 * n, 300,
                              out.data(), out.size()),
              CgelStatus::kOk);
    EXPECT_EQ(std::memcmp(out.data(), keys.data(), 300 * 4), 0);
    // A wrong row count, a body cut to a length that is not whole words, and output space one
    // entry short are each reported as kBodyCorrupted.
    EXPECT_EQ(decodeKeyColumn(*codec, ColumnCategory::kDescendingKey, words.data(), 4 * n, 299,
                              out.data(), out.size()),
              CgelStatus::kBodyCorrupted);
    EXPECT_EQ(decodeKeyColumn(*codec, ColumnCategory::kDescendingKey, words.data(), 4 * n - 2, 300,
                              out.data(), out.size()),
              CgelStatus::kBodyCorrupted);
    EXPECT_EQ(decodeKeyColumn(*codec, ColumnCategory::kDescendingKey, words.data(), 4 * n, 300,
                              out.data(), 299),
              CgelStatus::kBodyCorrupted);
}

TEST(CompressedUnit, MetaChunks) {
    const std::size_t recordSize = 12;
    // Five 12-byte records, 60 bytes in all, each byte holding its own index so misplaced bytes
    // show.
    std::vector<std::uint8_t> records(5 * recordSize);
    for (std::size_t i = 0; i < records.size(); ++i) records[i] = std::uint8_t(i);
    std::vector<std::uint8_t> chunk(maxChunkSize(records.size()));
    chunk.resize(writeMetaChunk(records.data(), records.size(), chunk.data()));
    const ChunkHead head = readChunkHead(chunk.data());
    // A chunk is its head plus head.length body bytes, with nothing after them.
    EXPECT_EQ(head.length + kChunkHeadSize, chunk.size());

    std::vector<std::uint8_t> out(records.size());
    std::size_t count = 0;
    const std::uint8_t* body = chunk.data() + kChunkHeadSize;
    const std::size_t available = chunk.size() - kChunkHeadSize;
    ASSERT_EQ(readMetaChunk(head, body, available, recordSize, out.data(), out.size(), count),
              CgelStatus::kOk);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(out, records);

    // One byte missing from the available body is out of bounds rather than corruption.
    EXPECT_EQ(readMetaChunk(head, body, available - 1, recordSize, out.data(), out.size(), count),
              CgelStatus::kOutOfBounds);
    // 60 bytes are not a whole number of 7-byte records.
    EXPECT_EQ(readMetaChunk(head, body, available, 7, out.data(), out.size(), count),
              CgelStatus::kBodyCorrupted);
    EXPECT_EQ(readMetaChunk(head, body, available, recordSize, out.data(), out.size() - 1, count),
              CgelStatus::kBodyCorrupted);
    ChunkHead wrong = head;
    // A flipped checksum bit leaves the body intact, so only the checksum check can reject the
    // chunk.
    wrong.checksum ^= 1;
    EXPECT_EQ(readMetaChunk(wrong, body, available, recordSize, out.data(), out.size(), count),
              CgelStatus::kChecksumMismatch);

    // The last chunk may hold no record: C = 1, the body of nothing.
    std::vector<std::uint8_t> empty(maxChunkSize(0));
    empty.resize(writeMetaChunk(nullptr, 0, empty.data()));
    // Even a chunk with no records has a 1-byte body.
    EXPECT_EQ(readChunkHead(empty.data()).length, 1u);
    ASSERT_EQ(readMetaChunk(readChunkHead(empty.data()), empty.data() + 8, 1, recordSize,
                            out.data(), out.size(), count),
              CgelStatus::kOk);
    EXPECT_EQ(count, 0u);

    const std::uint8_t marker[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // A head made entirely of 0xFF bytes reads as the end marker rather than as a chunk.
    EXPECT_TRUE(readChunkHead(marker).isEndMarker());
}

}  // namespace
}  // namespace cgel
