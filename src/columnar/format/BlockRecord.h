// Block records: one per block of rows in the meta stream of a main file, all of one size R.
// A record holds the block's row count (u32) and, for each column set in directory order, the
// set's part: the block's offset in the set's file (bit 63 set when the column table holds
// sizes), the column table, the statistics of the key, number and text columns, the
// has-missing flag of every column and the has-NaN flag of every number column.
//
// RecordLayout places the parts; PartWriter fills one part (writer side); PartView reads one
// (reader side) and turns its column table into checked file extents. ColumnTableBuilder
// builds a block's column table, switching to sizes once the block reaches 2^31 bytes.
// Plain values over caller-owned bytes; not synchronised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "columnar/format/CgelTypes.h"
#include "columnar/format/ColumnStatistics.h"
#include "columnar/format/FileHeader.h"

namespace cgel {

struct PartLayout {
    std::size_t offset = 0;  // of the part within the record
    std::uint32_t columns = 0;
    std::uint32_t keys = 0;
    std::uint32_t numbers = 0;
    std::uint32_t texts = 0;

    std::size_t size() const { return nanFlagsAt() + numbers; }
    // Offsets within the part.
    static constexpr std::size_t columnTableAt() { return 8; }
    std::size_t keyStatsAt() const { return 8 + 4 * std::size_t(columns); }
    std::size_t numberStatsAt() const { return keyStatsAt() + 8 * std::size_t(keys); }
    std::size_t textStatsAt() const { return numberStatsAt() + 16 * std::size_t(numbers); }
    std::size_t missingFlagsAt() const { return textStatsAt() + TextStats::kSize * texts; }
    std::size_t nanFlagsAt() const { return missingFlagsAt() + columns; }
};

struct RecordLayout {
    std::vector<PartLayout> parts;  // one per column set
    std::size_t size = 4;           // R

    static RecordLayout of(const FileHeader& header);
};

std::uint32_t recordRowCount(const std::uint8_t* record);
void setRecordRowCount(std::uint8_t* record, std::uint32_t rows);

class ColumnTableBuilder {
  public:
    // threshold: the block size from which the table holds sizes (smaller only in tests).
    explicit ColumnTableBuilder(std::uint64_t threshold = kSizesThreshold)
        : threshold_(threshold) {}

    void reset();
    // Records the end of the next column, in bytes from the start of the block. False when the
    // column's size cannot be represented (4 GiB or more).
    bool addColumnEnd(std::uint64_t end);
    bool sizesForm() const { return sizes_; }
    const std::vector<std::uint32_t>& entries() const { return entries_; }

  private:
    std::vector<std::uint32_t> entries_;
    std::uint64_t threshold_;
    std::uint64_t lastEnd_ = 0;
    bool sizes_ = false;
};

// Fills the part at `part` (layout.size() bytes). Statistics are set by column index in
// storage order: keys first, then numbers, then texts.
class PartWriter {
  public:
    PartWriter(const PartLayout& layout, std::uint8_t* part) : layout_(layout), part_(part) {}

    void setBlock(std::uint64_t offset, const ColumnTableBuilder& table);
    void setKeyStats(std::uint32_t column, const KeyStats& stats);
    void setNumberStats(std::uint32_t column, const NumberStats& stats);
    void setTextStats(std::uint32_t column, const TextStats& stats);

  private:
    const PartLayout& layout_;
    std::uint8_t* part_;
};

// Where one column of a block lies in its column-set file.
struct ColumnExtent {
    std::uint64_t offset = 0;  // from the start of the file
    std::uint64_t length = 0;  // checksum and Snappy body
};

class PartView {
  public:
    PartView(const PartLayout& layout, const std::uint8_t* part) : layout_(layout), part_(part) {}

    std::uint64_t blockOffset() const;  // without the sizes flag
    bool sizesForm() const;
    std::uint32_t tableEntry(std::uint32_t column) const;

    // Statistics by column index in storage order (the column must be of that kind).
    KeyStats keyStats(std::uint32_t column) const;
    NumberStats numberStats(std::uint32_t column) const;
    // False when the stored lengths are out of range.
    bool textStats(std::uint32_t column, TextStats& stats) const;
    bool hasMissing(std::uint32_t column) const;

    // The extents of every column of the block, from the offset and the column table in either
    // form. kOutOfBounds when the table decreases, a column is too short to hold a checksum
    // and a body, or a column ends past `fileSize`.
    CgelStatus columnExtents(std::uint64_t fileSize, std::vector<ColumnExtent>& extents) const;

  private:
    const PartLayout& layout_;
    const std::uint8_t* part_;
};

}  // namespace cgel
