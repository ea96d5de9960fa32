// Per-block statistics of a column, stored in the block records so that readers can skip
// blocks without reading them: minimum, maximum, a has-missing flag and, for numbers, a
// has-NaN flag. One function per column kind computes them from the block's values.
//
// Keys: unsorted keys take min and max over the non-missing values; ascending keys (missing
// values first) take the first non-missing value and the last row's value; descending keys
// (missing values last) the last non-missing value and the first row's value. Numbers leave
// missing values and NaNs out of min and max. Texts keep at most 40 UTF-16 units of their
// min and max; a longer text takes part as two 40-unit candidates (see TextStatsBuilder).
// Pure functions and plain values; a TextStatsBuilder belongs to one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "columnar/format/CgelTypes.h"

namespace cgel {

class ChunkChain;

struct KeyStats {
    std::uint32_t min = kMissingKey;
    std::uint32_t max = kMissingKey;
    bool hasMissing = true;
    friend bool operator==(const KeyStats& a, const KeyStats& b) {
        return a.min == b.min && a.max == b.max && a.hasMissing == b.hasMissing;
    }
};

// Min and max as bit patterns, so that the missing pattern survives exactly.
struct NumberStats {
    std::uint64_t minBits = kMissingNumberBits;
    std::uint64_t maxBits = kMissingNumberBits;
    bool hasMissing = false;
    bool hasNaN = false;
    double min() const;
    double max() const;
    friend bool operator==(const NumberStats& a, const NumberStats& b) {
        return a.minBits == b.minBits && a.maxBits == b.maxBits && a.hasMissing == b.hasMissing &&
               a.hasNaN == b.hasNaN;
    }
};

struct TextStats {
    static constexpr std::size_t kMaxUnits = 40;
    static constexpr std::size_t kSize = 164;  // bytes in a block record

    std::u16string min;  // at most kMaxUnits units; both empty when no text is present
    std::u16string max;
    bool hasMissing = false;
    friend bool operator==(const TextStats& a, const TextStats& b) {
        return a.min == b.min && a.max == b.max && a.hasMissing == b.hasMissing;
    }
};

// n >= 1 values in row order.
KeyStats unsortedKeyStats(const std::uint32_t* keys, std::size_t n);
KeyStats ascendingKeyStats(const std::uint32_t* keys, std::size_t n);
KeyStats descendingKeyStats(const std::uint32_t* keys, std::size_t n);
KeyStats keyStats(ColumnCategory category, const std::uint32_t* keys, std::size_t n);

// Missing values (all 64 bits set) set hasMissing; NaNs set hasNaN (the module's NaN
// 0xFFF8000000000000 and, as a choice of ours, every other NaN pattern, which IEEE comparison
// could not order). Min and max over the rest with IEEE comparison; the missing pattern when
// there is no other value.
NumberStats numberStats(const double* values, std::size_t n);

// Gathers the text statistics of a block value by value.
class TextStatsBuilder {
  public:
    TextStatsBuilder();
    void addMissing() { stats_.hasMissing = true; }
    // A text of `units` UTF-16 units whose first min(units, 40) units are at `head`
    // (little-endian, no alignment needed). A text of more than 40 units takes part as its
    // first 40 units with the 40th plus 1 (a maximum candidate) and minus 1 (a minimum
    // candidate), in 16-bit arithmetic.
    void add(const std::uint8_t* head, std::uint32_t units);
    const TextStats& stats() const { return stats_; }

  private:
    TextStats stats_;
    bool any_ = false;
};

// The statistics of the text values held in a chain; false when the chain's bytes do not form
// whole text values.
bool textStats(const ChunkChain& chain, TextStats& stats);

// The 164-byte form of text statistics: for min then max, a length byte 0x80 + units, 40
// units (little-endian; zero beyond the length) and one unused byte.
void writeTextStats(const TextStats& stats, std::uint8_t* dst);
// False when a length byte is not 0x80..0xA8. hasMissing is not part of this form.
bool readTextStats(const std::uint8_t* src, TextStats& stats);

}  // namespace cgel
