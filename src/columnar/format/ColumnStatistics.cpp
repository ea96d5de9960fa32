/*
 * Computes per-block key, number and text statistics and converts text statistics to and from
 * their 164-byte record form. Key statistics follow the column's sort order, and number statistics
 * keep minimum and maximum as bit patterns. Text statistics come from a TextStatsBuilder, fed
 * directly or by textStats() walking a ChunkChain, which compares each value's first 40 units in
 * place.
 */
#include "columnar/format/ColumnStatistics.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "columnar/format/ChunkChain.h"

namespace cgel {
namespace {

// 1 length byte + 80 unit bytes + 1 unused byte = 82; two halves make the 164 bytes of
// TextStats::kSize.
constexpr std::size_t kHalfSize = 82;

}  // namespace

double NumberStats::min() const {
    return doubleFromBits(minBits);
}
double NumberStats::max() const {
    return doubleFromBits(maxBits);
}

KeyStats unsortedKeyStats(const std::uint32_t* keys, std::size_t n) {
    KeyStats s;
    s.hasMissing = false;
    // Every non-missing key lies below kMissingKey, since all keys from kMissingKeyAlt up are
    // missing, so the first one replaces lo.
    std::uint32_t lo = kMissingKey;
    std::uint32_t hi = 0;
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t k = keys[i];
        if (isMissingKey(k)) {
            s.hasMissing = true;
            continue;
        }
        any = true;
        lo = k < lo ? k : lo;
        hi = k > hi ? k : hi;
    }
    if (any) {
        s.min = lo;
        s.max = hi;
    } else {
        s.hasMissing = true;
    }
    return s;
}

// Needs n >= 1 and missing keys first: only keys[0] decides hasMissing.
KeyStats ascendingKeyStats(const std::uint32_t* keys, std::size_t n) {
    std::size_t first = 0;
    while (first < n && isMissingKey(keys[first])) ++first;
    KeyStats s;
    s.min = first < n ? keys[first] : kMissingKey;
    s.max = keys[n - 1];
    s.hasMissing = isMissingKey(keys[0]);
    return s;
}

// Mirror image: missing keys sit at the end, so the scan runs back from the last row.
KeyStats descendingKeyStats(const std::uint32_t* keys, std::size_t n) {
    std::size_t last = n;
    while (last > 0 && isMissingKey(keys[last - 1])) --last;
    KeyStats s;
    s.min = last > 0 ? keys[last - 1] : kMissingKey;
    s.max = keys[0];
    s.hasMissing = isMissingKey(keys[n - 1]);
    return s;
}

KeyStats keyStats(ColumnCategory category, const std::uint32_t* keys, std::size_t n) {
    switch (category) {
        case ColumnCategory::kAscendingKey:
            return ascendingKeyStats(keys, n);
        case ColumnCategory::kDescendingKey:
            return descendingKeyStats(keys, n);
        default:
            return unsortedKeyStats(keys, n);
    }
}

NumberStats numberStats(const double* values, std::size_t n) {
    NumberStats s;
    bool any = false;
    double lo = 0;
    double hi = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double v = values[i];
        // The missing pattern is itself a NaN, told apart from others by its exact bits.
        if (std::isnan(v)) {
            if (doubleBits(v) == kMissingNumberBits) {
                s.hasMissing = true;
            } else {
                s.hasNaN = true;
            }
            continue;
        }
        // Strict comparisons keep the first of equal values: 0.0 then -0.0 gives min and max the
        // bits of +0.0.
        if (!any) {
            lo = hi = v;
            any = true;
        } else {
            lo = v < lo ? v : lo;
            hi = v > hi ? v : hi;
        }
    }
    if (any) {
        s.minBits = doubleBits(lo);
        s.maxBits = doubleBits(hi);
    }
    return s;
}

namespace {

char16_t unitAt(const std::uint8_t* head, std::size_t i) {
    return char16_t(head[2 * i] | head[2 * i + 1] << 8);
}

// Compares the candidate made of the first n units at head, its last unit replaced by `last`,
// with s: code units as unsigned values, a proper prefix first.
int compareCandidate(const std::uint8_t* head, std::size_t n, char16_t last,
                     const std::u16string& s) {
    const std::size_t common = std::min(n, s.size());
    std::size_t i = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Four units at a time while they are taken from head as they are; most texts of a block
    // share a long prefix with the minimum or maximum, or equal it.
    const std::size_t plain = common < n ? common : common - (n > 0);
    for (; i + 4 <= plain; i += 4) {
        std::uint64_t a;
        std::uint64_t b;
        std::memcpy(&a, head + 2 * i, 8);
        std::memcpy(&b, s.data() + i, 8);
        if (a != b) {
            // Little-endian puts the lower unit in the lower 16 bits, so the lowest differing bit
            // over 16 indexes the first differing unit.
            i += std::size_t(__builtin_ctzll(a ^ b)) / 16;
            return unitAt(head, i) < s[i] ? -1 : 1;
        }
    }
#endif
    for (; i < common; ++i) {
        const char16_t u = i + 1 == n ? last : unitAt(head, i);
        if (u != s[i]) return u < s[i] ? -1 : 1;
    }
    return n < s.size() ? -1 : n > s.size() ? 1 : 0;
}

void assignCandidate(std::u16string& s, const std::uint8_t* head, std::size_t n, char16_t last) {
    s.resize(n);
    for (std::size_t i = 0; i + 1 < n; ++i) s[i] = unitAt(head, i);
    if (n > 0) s[n - 1] = last;
}

}  // namespace

TextStatsBuilder::TextStatsBuilder() {
    // Room for the longest candidate, so that taking a new minimum or maximum never allocates.
    stats_.min.reserve(TextStats::kMaxUnits);
    stats_.max.reserve(TextStats::kMaxUnits);
}

void TextStatsBuilder::add(const std::uint8_t* head, std::uint32_t units) {
    // Candidates are compared where they lie, without building them: this runs once per text
    // value of every block.
    const std::size_t n = units < TextStats::kMaxUnits ? units : TextStats::kMaxUnits;
    const char16_t last = n > 0 ? unitAt(head, n - 1) : u'\0';
    const bool cut = units > TextStats::kMaxUnits;
    // Example: a 45-unit text with 40th unit 'x' is compared with 'w' there against the minimum
    // and 'y' against the maximum.
    const char16_t low = cut ? char16_t(last - 1) : last;
    const char16_t high = cut ? char16_t(last + 1) : last;
    if (!any_ || compareCandidate(head, n, low, stats_.min) < 0) {
        assignCandidate(stats_.min, head, n, low);
    }
    if (!any_ || compareCandidate(head, n, high, stats_.max) > 0) {
        assignCandidate(stats_.max, head, n, high);
    }
    any_ = true;
}

// A chain with no values gives empty min and max and hasMissing false; on a malformed chain stats
// is untouched.
bool textStats(const ChunkChain& chain, TextStats& stats) {
    TextStatsBuilder builder;
    ChainTextIterator it(chain);
    ChainText text;
    while (it.next(text)) {
        if (text.missing) {
            builder.addMissing();
        } else {
            builder.add(text.head, text.units);
        }
    }
    if (it.malformed()) return false;
    stats = builder.stats();
    return true;
}

void writeTextStats(const TextStats& stats, std::uint8_t* dst) {
    std::memset(dst, 0, TextStats::kSize);
    const std::u16string* halves[2] = {&stats.min, &stats.max};
    for (int h = 0; h < 2; ++h) {
        std::uint8_t* half = dst + h * kHalfSize;
        const std::size_t n = std::min(halves[h]->size(), TextStats::kMaxUnits);
        // Example: a min of "ab" is written as 0x82, 'a', 0, 'b', 0; longer strings are cut to 40
        // units.
        half[0] = std::uint8_t(0x80 + n);
        for (std::size_t i = 0; i < n; ++i) {
            half[1 + 2 * i] = std::uint8_t((*halves[h])[i]);
            half[2 + 2 * i] = std::uint8_t((*halves[h])[i] >> 8);
        }
    }
}

bool readTextStats(const std::uint8_t* src, TextStats& stats) {
    std::u16string* halves[2] = {&stats.min, &stats.max};
    for (int h = 0; h < 2; ++h) {
        const std::uint8_t* half = src + h * kHalfSize;
        // Halves are read in order, so a rejected max half leaves stats.min already replaced.
        if (half[0] < 0x80 || half[0] > 0x80 + TextStats::kMaxUnits) return false;
        const std::size_t n = half[0] - 0x80u;
        halves[h]->resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            (*halves[h])[i] = char16_t(half[1 + 2 * i] | half[2 + 2 * i] << 8);
        }
    }
    return true;
}

}  // namespace cgel
