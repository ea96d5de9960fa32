// Main-file header: build -> parse round trips (provisional and final), and every kind of
// broken header rejected with its status, never read out of bounds.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "columnar/format/FileHeader.h"
#include "columnar/format/SnappyBody.h"
#include "host/LittleEndian.h"

namespace cgel {
namespace {

// MetaInfo gets -1 as its second argument for 'U' columns and 7 for every other type.
ColumnEntry column(std::uint32_t position, char type, std::u16string name, ColumnKind kind) {
    return ColumnEntry{position, MetaInfo(type, type == 'U' ? -1 : 7), std::move(name), kind};
}

// Two sets with keys of both kinds a two-entry sort order gives, numbers, texts, a long
// non-ASCII name (two-byte length prefix) and two sort entries.
FileHeader sampleHeader() {
    FileHeader h;
    h.rowsPerBlock = 5000;
    ColumnSet first;
    first.columns = {column(3, 'K', u"customer", ColumnKind::kUnsortedKey),
                     column(0, 'K', u"day", ColumnKind::kAscendingKey),
                     column(4, 'F', u"amount \u00e9\u20ac", ColumnKind::kNumberOrText),
                     column(1, 'U', std::u16string(200, u'n'), ColumnKind::kNumberOrText)};
    ColumnSet second;
    second.columns = {column(5, 'K', u"rank", ColumnKind::kUnsortedKey),
                      column(2, 'D', u"", ColumnKind::kNumberOrText)};
    h.sets = {first, second};
    // The first sort entry, column 0 ascending, makes "day" an ascending key. The second entry
    // does not change the kind of "rank", which stays unsorted.
    h.sortEntries = {SortInfos::Key{0, SortInfos::kAscending},
                     SortInfos::Key{5, SortInfos::kDescending}};
    return h;
}

FileHeader parsed(const std::vector<std::uint8_t>& bytes) {
    FileHeader h;
    EXPECT_EQ(parseHeader(bytes.data(), bytes.size(), h), CgelStatus::kOk);
    return h;
}

TEST(FileHeader, ProvisionalHeaderRoundTrips) {
    FileHeader h = sampleHeader();
    // With 1000, chunkSize becomes 1000 record sizes, as checked below.
    makeProvisional(h, 1000);
    const std::vector<std::uint8_t> bytes = buildHeader(h);
    // 35 + N * (13 + MetaInfo) + 4 G + names + S * SortInfos bytes.
    const std::size_t names = 17 + 7 + 19 + 402 + 9 + 1;  // prefix + 2 bytes per unit
    // 6 columns of 18 bytes, 2 sets of 4, and 2 sort entries of 5 give 35 + 108 + 8 + 455 + 10 =
    // 616.
    EXPECT_EQ(bytes.size(), 35 + 6 * 18 + 4 * 2 + names + 2 * 5);
    EXPECT_EQ(bytes.size(), h.byteSize());
    // Magic at byte 0, a zero complete byte for a provisional header, then a length that counts
    // the bytes after these first 9.
    EXPECT_EQ(loadLE32(bytes.data()), 0x0059F440u);
    EXPECT_EQ(bytes[4], 0);
    EXPECT_EQ(loadLE32(bytes.data() + 5), bytes.size() - 9);
    // Set one adds 225 and set two adds 190, for 4 + 225 + 190 = 419.
    EXPECT_EQ(h.recordSize(), 4u + (8 + 5 * 4 + 8 * 2 + 17 + 164) + (8 + 5 * 2 + 8 + 164));
    EXPECT_EQ(h.chunkSize, h.recordSize() * 1000);
    EXPECT_EQ(h.chunkReadSize, maxCompressedLength(h.recordSize() * 1000) + 8);
    EXPECT_EQ(parsed(bytes), h);
}

TEST(FileHeader, FinalPrefixRewritesTheProvisionalHeaderInPlace) {
    FileHeader h = sampleHeader();
    makeProvisional(h, 1000);
    std::vector<std::uint8_t> file = buildHeader(h);
    file.insert(file.end(), 8, 0xFF);  // end marker of an empty meta stream

    FileHeader final = h;
    final.complete = true;
    final.rowCount = 123456789012ull;
    final.chunkReadSize = 4321;
    final.chunkSize = 98765;
    final.sets[0].maxCompressed = {10, 20, 30, 40};
    final.sets[0].maxDecoded = {20000, 20000, 40000, 777};
    final.sets[1].maxCompressed = {50, 60};
    final.sets[1].maxDecoded = {20000, 888};
    // The prefix is 29 fixed bytes plus 8 per column for 6 columns, 77 bytes. It must fit over the
    // provisional header's start so it can be written in place.
    const std::vector<std::uint8_t> prefix = buildHeaderPrefix(final);
    ASSERT_EQ(prefix.size(), 29u + 8 * 6);
    // Only the prefix changes; the parse must still find the unchanged rest and return every final
    // value.
    std::copy(prefix.begin(), prefix.end(), file.begin());
    EXPECT_EQ(parsed(file), final);
}

// A complete flag on a bare 29-byte prefix means a table with no sets and no rows; its length
// field is not checked.
TEST(FileHeader, TableClosedBeforeItsFirstRow) {
    std::vector<std::uint8_t> bytes(29, 0);
    storeLE32(bytes.data(), 0x0059F440);
    bytes[4] = 1;
    storeLE32(bytes.data() + 5, 0xDEADBEEF);  // undefined length
    const FileHeader h = parsed(bytes);
    EXPECT_TRUE(h.sets.empty());
    EXPECT_EQ(h.rowCount, 0u);
    EXPECT_TRUE(h.complete);
}

// Each row damages a valid header in one way.
TEST(FileHeader, BrokenHeadersAreRejected) {
    const FileHeader h = sampleHeader();
    const std::vector<std::uint8_t> good = buildHeader(h);
    // Offset 77: the fixed prefix, then rows per block, then the set count byte, then the first
    // set's column count.
    const std::size_t directory = 29 + 8 * 6;  // B, then G, then the first set's T
    using Edit = std::function<void(std::vector<std::uint8_t>&)>;
    struct Row {
        const char* what;
        Edit edit;
        CgelStatus expected;
    };
    auto setU32 = [](std::size_t at, std::uint32_t v) {
        return [=](std::vector<std::uint8_t>& b) { storeLE32(b.data() + at, v); };
    };
    // 77 + 4 (rows per block) + 1 (set count) + 4 (first set's column count) = 86. From here, +4
    // is the type byte, +9 the name prefix, and +26 the kind byte after the 17-byte "customer"
    // name.
    const std::size_t firstEntry = directory + 4 + 1 + 4;
    // The sort list ends the header: a count byte at lastByte-10, then two entries of a 4-byte
    // column and a 1-byte order.
    const std::size_t lastByte = good.size() - 1;
    const std::vector<Row> rows{
        {"empty", [](auto& b) { b.clear(); }, CgelStatus::kHeaderCorrupted},
        {"8 bytes", [](auto& b) { b.resize(8); }, CgelStatus::kHeaderCorrupted},
        {"wrong magic", setU32(0, 0x0059F441), CgelStatus::kHeaderCorrupted},
        {"cut before its end", [](auto& b) { b.pop_back(); }, CgelStatus::kHeaderTruncated},
        {"length beyond the file", setU32(5, 0xFFFFFFF0), CgelStatus::kHeaderTruncated},
        {"length one short", setU32(5, std::uint32_t(good.size() - 10)), CgelStatus::kHeaderBroken},
        {"length one long",
         [&](auto& b) {
             // The length matches the grown size, but the parse finds a byte left over after the
             // sort entries.
             b.push_back(0);
             storeLE32(b.data() + 5, std::uint32_t(good.size() - 8));
         },
         CgelStatus::kHeaderBroken},
        {"length under the fixed part", setU32(5, 10), CgelStatus::kHeaderBroken},
        {"column count lying high", setU32(17, 7), CgelStatus::kHeaderBroken},
        {"column count beyond the header", setU32(17, 0x20000000), CgelStatus::kHeaderBroken},
        {"no rows per block", setU32(directory, 0), CgelStatus::kHeaderBroken},
        {"more sets than present", [&](auto& b) { b[directory + 4] = 3; },
         CgelStatus::kHeaderBroken},
        {"set with too many columns", setU32(directory + 5, 7), CgelStatus::kHeaderBroken},
        {"position beyond N", setU32(firstEntry, 6), CgelStatus::kHeaderBroken},
        {"position twice", setU32(firstEntry, 0), CgelStatus::kHeaderBroken},
        {"key column with kind 0", [&](auto& b) { b[firstEntry + 4 + 5 + 17] = 0; },
         CgelStatus::kHeaderBroken},
        {"kind byte 4", [&](auto& b) { b[firstEntry + 4 + 5 + 17] = 4; },
         CgelStatus::kHeaderBroken},
        {"number column typed as key", [&](auto& b) { b[firstEntry + 4] = 'F'; },
         CgelStatus::kHeaderBroken},
        {"name prefix lying", setU32(firstEntry + 4 + 5, 0xFF7F7F7F), CgelStatus::kHeaderBroken},
        {"sort column beyond N", setU32(lastByte - 4, 9), CgelStatus::kHeaderBroken},
        {"negative sort column", setU32(lastByte - 4, 0xFFFFFFFF), CgelStatus::kHeaderBroken},
        {"more sort entries than present", [&](auto& b) { b[lastByte - 10] = 3; },
         CgelStatus::kHeaderBroken},
        // A key's kind must be the one the first sort entry gives it.
        {"unsorted key marked ascending", [&](auto& b) { b[firstEntry + 4 + 5 + 17] = 2; },
         CgelStatus::kHeaderBroken},
        {"sort column marked descending",
         [&](auto& b) { b[firstEntry + 4 + 5 + 17 + 1 + 4 + 5 + 7] = 3; },
         CgelStatus::kHeaderBroken},
        {"first sort entry's order changed",
         [&](auto& b) { b[lastByte - 5] = SortInfos::kDescending; }, CgelStatus::kHeaderBroken},
    };
    for (const Row& row : rows) {
        std::vector<std::uint8_t> bytes = good;
        row.edit(bytes);
        FileHeader out;
        // A copy of exactly the damaged size, so that the sanitizer build sees any overrun.
        std::vector<std::uint8_t> exact(bytes);
        EXPECT_EQ(parseHeader(exact.data(), exact.size(), out), row.expected) << row.what;
    }
}

// Every prefix of a valid header, and every single-byte change of it, parses or is
// rejected without reading past the bytes given.
TEST(FileHeader, EveryCutAndByteFlipStaysInBounds) {
    // Every proper prefix must fail. Byte flips may parse or fail; they only have to stay inside
    // the buffer under the sanitizer build.
    const std::vector<std::uint8_t> good = buildHeader(sampleHeader());
    for (std::size_t n = 0; n < good.size(); ++n) {
        std::vector<std::uint8_t> cut(good.begin(), good.begin() + n);
        FileHeader out;
        EXPECT_NE(parseHeader(cut.data(), cut.size(), out), CgelStatus::kOk) << n;
    }
    for (std::size_t i = 0; i < good.size(); ++i) {
        std::vector<std::uint8_t> flipped = good;
        flipped[i] ^= 0x5A;
        FileHeader out;
        parseHeader(flipped.data(), flipped.size(), out);
    }
}

TEST(FileHeader, CategoriesAndKeptSortEntries) {
    SortInfos sort;
    sort.keys = {{2, SortInfos::kDescending}, {0, SortInfos::kAscending}, {5, 0x30}, {1, 0x30}};
    using C = ColumnCategory;
    // Only the first sort entry gives a key column its kind; column 0, in the second entry, stays
    // unsorted.
    EXPECT_EQ(columnCategory(MetaInfo('K'), 2, sort), C::kDescendingKey);
    EXPECT_EQ(columnCategory(MetaInfo('K'), 0, sort), C::kUnsortedKey);  // second entry
    EXPECT_EQ(columnCategory(MetaInfo('F'), 2, sort), C::kNumber);
    EXPECT_EQ(columnCategory(MetaInfo('U'), 2, sort), C::kText);
    sort.keys[0].order = SortInfos::kAscending;
    EXPECT_EQ(columnCategory(MetaInfo('K'), 2, sort), C::kAscendingKey);
    EXPECT_EQ(columnKindFor(MetaInfo('K'), C::kAscendingKey), ColumnKind::kAscendingKey);
    EXPECT_EQ(columnKindFor(MetaInfo('U'), C::kText), ColumnKind::kNumberOrText);

    // Row columns 0..5; column 5 is not stored: the list stops there.
    const std::vector<int> positionOf{1, 3, 0, 2, 4, -1};
    // Column 2 maps to position 0 and column 0 to position 1. Column 5 has -1, so the list stops
    // there and column 1 after it is dropped.
    EXPECT_EQ(keptSortEntries(sort, positionOf),
              (std::vector<SortInfos::Key>{{0, 0x30}, {1, 0x30}}));
}

}  // namespace
}  // namespace cgel
