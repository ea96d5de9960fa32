// Block statistics of every column kind, on small blocks, and their 164-byte text form.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "columnar/format/ChunkChain.h"
#include "columnar/format/ColumnStatistics.h"
#include "host/TextValue.h"

namespace cgel {
namespace {

// Short names for the two missing-key values, so each row fits on one line.
constexpr std::uint32_t M = kMissingKey;
constexpr std::uint32_t M2 = kMissingKeyAlt;

TEST(ColumnStatistics, Keys) {
    struct Row {
        const char* what;
        ColumnCategory category;
        std::vector<std::uint32_t> keys;
        KeyStats expected;
    };
    using C = ColumnCategory;
    // Missing keys, whichever of the two values, are left out of min and max and only set the
    // flag; an all-missing block reports M for both. Ascending blocks may have missing keys at the
    // start and descending blocks at the end, and min and max still come from the real keys.
    const std::vector<Row> rows{
        {"unsorted", C::kUnsortedKey, {5, 3, 9, 4}, {3, 9, false}},
        {"unsorted with missing", C::kUnsortedKey, {5, M, 3, M2}, {3, 5, true}},
        {"unsorted all missing", C::kUnsortedKey, {M2, M}, {M, M, true}},
        {"unsorted one row", C::kUnsortedKey, {0}, {0, 0, false}},
        {"ascending", C::kAscendingKey, {1, 1, 4, 8}, {1, 8, false}},
        {"ascending, missing first", C::kAscendingKey, {M, M2, 4, 8}, {4, 8, true}},
        {"ascending all missing", C::kAscendingKey, {M, M}, {M, M, true}},
        {"descending", C::kDescendingKey, {9, 7, 7, 2}, {2, 9, false}},
        {"descending, missing last", C::kDescendingKey, {9, 7, M2, M}, {7, 9, true}},
        {"descending all missing", C::kDescendingKey, {M}, {M, M, true}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(keyStats(row.category, row.keys.data(), row.keys.size()), row.expected)
            << row.what;
    }
}

TEST(ColumnStatistics, Numbers) {
    // The missing and NaN values are built from fixed bit patterns, because their exact bits
    // matter.
    const double missing = doubleFromBits(kMissingNumberBits);
    const double nan = doubleFromBits(kNaNBits);
    const double otherNaN = std::numeric_limits<double>::quiet_NaN();  // 0x7FF8...
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        const char* what;
        std::vector<double> values;
        double min;
        double max;
        bool hasMissing;
        bool hasNaN;
    };
    // Missing values and NaNs of any bit pattern are left out of min and max and set their flags.
    // If nothing else is left, min and max are the missing bits, even for the NaN-only block,
    // where hasMissing stays false.
    const std::vector<Row> rows{
        {"plain", {2.5, -1, 7}, -1, 7, false, false},
        {"missing and NaN left out", {missing, 3, nan, -2}, -2, 3, true, true},
        {"NaN first", {nan, 4, 1}, 1, 4, false, true},
        {"another NaN pattern", {otherNaN, 4}, 4, 4, false, true},
        {"infinities", {-inf, 0, inf}, -inf, inf, false, false},
        {"only missing", {missing, missing}, missing, missing, true, false},
        {"only NaN", {nan}, missing, missing, false, true},
    };
    for (const Row& row : rows) {
        const NumberStats s = numberStats(row.values.data(), row.values.size());
        // Bits are compared rather than doubles, because NaN never equals itself and the missing
        // value must match exactly.
        std::uint64_t minBits, maxBits;
        std::memcpy(&minBits, &row.min, 8);
        std::memcpy(&maxBits, &row.max, 8);
        EXPECT_EQ(s.minBits, minBits) << row.what;
        EXPECT_EQ(s.maxBits, maxBits) << row.what;
        EXPECT_EQ(s.hasMissing, row.hasMissing) << row.what;
        EXPECT_EQ(s.hasNaN, row.hasNaN) << row.what;
    }
}

// A text column given as texts (nullptr = missing), gathered in a chain as the writer does.
TextStats textStatsOf(const std::vector<const char16_t*>& texts) {
    // Each call uses its own pool and chain, so rows cannot affect each other.
    ChunkPool pool;
    ChunkChain chain(pool);
    for (const char16_t* t : texts) {
        // This 2000-byte scratch is far more than the longest text here, which is 44 units.
        std::uint8_t bytes[2000];
        if (t == nullptr) {
            // A missing text is appended as the one-byte kMissing value, not as an empty text.
            chain.append(&textvalue::kMissing, 1);
            continue;
        }
        const std::u16string s(t);
        chain.append(bytes, textvalue::write(bytes, s.data(), std::uint32_t(s.size())));
    }
    TextStats stats;
    EXPECT_TRUE(textStats(chain, stats));
    return stats;
}

TEST(ColumnStatistics, Texts) {
    const std::u16string forty(40, u'k');                    // stored whole
    const std::u16string fortyOne = forty + u"z";            // takes part as two candidates
    const std::u16string high = forty.substr(0, 39) + u"l";  // 40th unit + 1
    const std::u16string low = forty.substr(0, 39) + u"j";   // 40th unit - 1
    const std::u16string wrapping = std::u16string(39, u'a') + u"\uffff" + u"tail";
    struct Row {
        const char* what;
        std::vector<const char16_t*> texts;
        TextStats expected;
    };
    // Texts compare by UTF-16 code unit, so 'B' (0x42) < 'a' (0x61) < 0xE9, and a proper prefix
    // comes first. Over 40 units, only the first 40 are kept, with the last unit lowered by one
    // for min and raised by one for max. So 40 'k' plus 'z' gives 39 'k' plus 'j' and 39 'k' plus
    // 'l'. An all-missing block gives empty min and max.
    const std::vector<Row> rows{
        {"plain", {u"pear", u"apple", u"fig"}, {u"apple", u"pear", false}},
        {"proper prefix is smaller", {u"abc", u"ab", u"abcd"}, {u"ab", u"abcd", false}},
        {"code unit order, not letters", {u"a", u"B", u"\u00e9"}, {u"B", u"\u00e9", false}},
        {"missing left out", {nullptr, u"x", nullptr}, {u"x", u"x", true}},
        {"empty text is a value", {u"b", u""}, {u"", u"b", false}},
        {"all missing", {nullptr, nullptr}, {u"", u"", true}},
        {"40 units stored whole", {forty.c_str()}, {forty, forty, false}},
        {"41 units as candidates", {fortyOne.c_str()}, {low, high, false}},
        {"candidates compete with others", {fortyOne.c_str(), forty.c_str()}, {low, high, false}},
        {"16-bit wrap of the +1 candidate",
         {wrapping.c_str()},
         {std::u16string(39, u'a') + u"\ufffe", std::u16string(39, u'a') + u'\0', false}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(textStatsOf(row.texts), row.expected) << row.what;
    }
}

// The builder compares candidates where they lie, several units at a time; against plain
// string comparison on texts that share prefixes of every length and differ at any unit.
TEST(ColumnStatistics, TextsAgainstPlainComparison) {
    // A fixed-seed linear congruential generator that uses bits 16 and up, so every round
    // reproduces.
    std::uint32_t random = 7;
    auto next = [&random](std::uint32_t n) {
        random = random * 1103515245u + 12345u;
        return (random >> 16) % n;
    };
    // Units 0xFFFF and 0 are included to drive the ±1 candidates through both 16-bit wraps.
    const char16_t alphabet[] = {u'a', u'b', u'\xFFFF', u'\0'};
    for (int round = 0; round < 300; ++round) {
        TextStatsBuilder builder;
        std::u16string min, max;
        for (int v = 0; v < 20; ++v) {
            std::u16string text(next(50), u'a');
            // Each unit is 'a' seven times in eight, which produces long shared prefixes;
            // otherwise it is taken from the alphabet.
            for (char16_t& unit : text) unit = next(8) == 0 ? alphabet[next(4)] : u'a';
            // The reference model: keep 40 units, then move the last unit down for min and up for
            // max, wrapping through the char16_t cast.
            std::u16string low = text.substr(0, 40), high = low;
            if (text.size() > 40) {
                high.back() = char16_t(high.back() + 1);
                low.back() = char16_t(low.back() - 1);
            }
            if (v == 0 || low < min) min = low;
            if (v == 0 || high > max) max = high;
            // The builder takes the text as little-endian UTF-16 bytes plus a count of units.
            std::vector<std::uint8_t> bytes;
            for (char16_t unit : text) {
                bytes.push_back(std::uint8_t(unit));
                bytes.push_back(std::uint8_t(unit >> 8));
            }
            builder.add(bytes.data(), std::uint32_t(text.size()));
        }
        ASSERT_EQ(builder.stats().min, min) << "round " << round;
        ASSERT_EQ(builder.stats().max, max) << "round " << round;
    }
}

TEST(ColumnStatistics, TextStatsBytes) {
    TextStats s{u"ab", std::u16string(40, u'\u20ac'), true};
    std::uint8_t bytes[TextStats::kSize];
    // The 0xEE fill shows that unused bytes after a text are written as 0, not left alone.
    std::memset(bytes, 0xEE, sizeof bytes);
    writeTextStats(s, bytes);
    // Min starts at byte 0: 0x80 plus its length of 2, then units low byte first. Max starts at
    // byte 82, where 40 euro signs (0x20AC) end with their high byte at 82 + 1 + 79 = 162.
    EXPECT_EQ(bytes[0], 0x82);
    EXPECT_EQ(bytes[1], 'a');
    EXPECT_EQ(bytes[2], 0);
    EXPECT_EQ(bytes[3], 'b');
    EXPECT_EQ(bytes[5], 0);  // beyond the length
    EXPECT_EQ(bytes[82], 0x80 + 40);
    EXPECT_EQ(bytes[83], 0xAC);
    EXPECT_EQ(bytes[84], 0x20);
    EXPECT_EQ(bytes[162], 0x20);

    TextStats back;
    ASSERT_TRUE(readTextStats(bytes, back));
    EXPECT_EQ(back.min, s.min);
    EXPECT_EQ(back.max, s.max);
    // A length over 40, or a length byte without the 0x80 bit, makes the field unreadable.
    bytes[82] = 0x80 + 41;
    EXPECT_FALSE(readTextStats(bytes, back));
    bytes[82] = 0x7F;
    EXPECT_FALSE(readTextStats(bytes, back));
}

}  // namespace
}  // namespace cgel
