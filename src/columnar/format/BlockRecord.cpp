/*
 * Builds and reads a block record: a row count at the record's start, followed by one part per
 * column set holding the block offset, the column table and per-column statistics and flags.
 * RecordLayout::of places the parts from the header's sets. ColumnTableBuilder gathers column end
 * offsets while a block is written and switches to per-column sizes once an end reaches its
 * threshold. PartWriter fills a part, and PartView reads it back, with columnExtents turning the
 * table into file ranges.
 */
#include "columnar/format/BlockRecord.h"

#include "host/LittleEndian.h"

namespace cgel {
namespace {

// Smallest column: a checksum and a one-byte Snappy body.
constexpr std::uint64_t kMinColumnBytes = 5;

}  // namespace

RecordLayout RecordLayout::of(const FileHeader& header) {
    RecordLayout layout;
    for (const ColumnSet& set : header.sets) {
        PartLayout part;
        // Parts are laid end to end in header set order, each starting where the previous one
        // ends.
        part.offset = layout.size;
        part.columns = static_cast<std::uint32_t>(set.columns.size());
        part.keys = set.keyCount();
        part.numbers = set.numberCount();
        part.texts = set.textCount();
        layout.size += part.size();
        layout.parts.push_back(part);
    }
    return layout;
}

std::uint32_t recordRowCount(const std::uint8_t* record) {
    return loadLE32(record);
}
void setRecordRowCount(std::uint8_t* record, std::uint32_t rows) {
    storeLE32(record, rows);
}

void ColumnTableBuilder::reset() {
    entries_.clear();
    lastEnd_ = 0;
    sizes_ = false;
}

bool ColumnTableBuilder::addColumnEnd(std::uint64_t end) {
    // The first end at or above threshold_ turns every stored absolute end into the size since the
    // previous end, in place. From then until reset, every new entry is a size. For example, ends
    // 10 and 25 followed by a large end E become 10, 15 and E−25.
    if (!sizes_ && end >= threshold_) {
        std::uint32_t previous = 0;
        for (std::uint32_t& entry : entries_) {
            const std::uint32_t size = entry - previous;
            previous = entry;
            entry = size;
        }
        sizes_ = true;
    }
    const std::uint64_t value = sizes_ ? end - lastEnd_ : end;
    // An end that goes backwards, or a value above 32 bits, is not appended, and lastEnd_ keeps
    // its value.
    if (end < lastEnd_ || value > UINT32_MAX) return false;
    entries_.push_back(static_cast<std::uint32_t>(value));
    lastEnd_ = end;
    return true;
}

void PartWriter::setBlock(std::uint64_t offset, const ColumnTableBuilder& table) {
    // The sizes-form flag is ORed into the stored offset, so the offset must leave that bit clear.
    // Table entries beyond the part's column count are dropped.
    storeLE64(part_, offset | (table.sizesForm() ? kSizesFlag : 0));
    for (std::size_t i = 0; i < table.entries().size() && i < layout_.columns; ++i) {
        storeLE32(part_ + layout_.columnTableAt() + 4 * i, table.entries()[i]);
    }
}

void PartWriter::setKeyStats(std::uint32_t column, const KeyStats& stats) {
    std::uint8_t* at = part_ + layout_.keyStatsAt() + 8 * std::size_t(column);
    storeLE32(at, stats.min);
    storeLE32(at + 4, stats.max);
    part_[layout_.missingFlagsAt() + column] = stats.hasMissing;
}

void PartWriter::setNumberStats(std::uint32_t column, const NumberStats& stats) {
    // Number columns come after the key columns, so j indexes the number stats and NaN flags.
    // Missing flags are indexed by the full column number.
    const std::uint32_t j = column - layout_.keys;
    std::uint8_t* at = part_ + layout_.numberStatsAt() + 16 * std::size_t(j);
    storeLE64(at, stats.minBits);
    storeLE64(at + 8, stats.maxBits);
    part_[layout_.missingFlagsAt() + column] = stats.hasMissing;
    part_[layout_.nanFlagsAt() + j] = stats.hasNaN;
}

void PartWriter::setTextStats(std::uint32_t column, const TextStats& stats) {
    // Text columns come after the keys and numbers, so j counts from the first text column.
    const std::uint32_t j = column - layout_.keys - layout_.numbers;
    writeTextStats(stats, part_ + layout_.textStatsAt() + TextStats::kSize * j);
    part_[layout_.missingFlagsAt() + column] = stats.hasMissing;
}

std::uint64_t PartView::blockOffset() const {
    return loadLE64(part_) & ~kSizesFlag;
}
bool PartView::sizesForm() const {
    return (loadLE64(part_) & kSizesFlag) != 0;
}

std::uint32_t PartView::tableEntry(std::uint32_t column) const {
    return loadLE32(part_ + layout_.columnTableAt() + 4 * std::size_t(column));
}

KeyStats PartView::keyStats(std::uint32_t column) const {
    const std::uint8_t* at = part_ + layout_.keyStatsAt() + 8 * std::size_t(column);
    return KeyStats{loadLE32(at), loadLE32(at + 4), hasMissing(column)};
}

NumberStats PartView::numberStats(std::uint32_t column) const {
    const std::uint32_t j = column - layout_.keys;
    const std::uint8_t* at = part_ + layout_.numberStatsAt() + 16 * std::size_t(j);
    NumberStats s;
    s.minBits = loadLE64(at);
    s.maxBits = loadLE64(at + 8);
    s.hasMissing = hasMissing(column);
    s.hasNaN = part_[layout_.nanFlagsAt() + j] != 0;
    return s;
}

bool PartView::textStats(std::uint32_t column, TextStats& stats) const {
    const std::uint32_t j = column - layout_.keys - layout_.numbers;
    stats.hasMissing = hasMissing(column);
    return readTextStats(part_ + layout_.textStatsAt() + TextStats::kSize * j, stats);
}

bool PartView::hasMissing(std::uint32_t column) const {
    return part_[layout_.missingFlagsAt() + column] != 0;
}

CgelStatus PartView::columnExtents(std::uint64_t fileSize,
                                   std::vector<ColumnExtent>& extents) const {
    extents.resize(layout_.columns);
    const std::uint64_t block = blockOffset();
    std::uint64_t begin = 0;
    for (std::uint32_t i = 0; i < layout_.columns; ++i) {
        const std::uint32_t entry = tableEntry(i);
        const std::uint64_t end = sizesForm() ? begin + entry : entry;
        // In sizes form, end is the running sum of the entries; otherwise it is the stored end.
        // Both are relative to the block offset, and every column must be at least kMinColumnBytes
        // long.
        if (end < begin || end - begin < kMinColumnBytes) return CgelStatus::kOutOfBounds;
        // The test compares end with fileSize − block, after checking block ≤ fileSize, so block +
        // end is never formed and cannot overflow.
        if (block > fileSize || end > fileSize - block) return CgelStatus::kOutOfBounds;
        extents[i] = ColumnExtent{block + begin, end - begin};
        begin = end;
    }
    return CgelStatus::kOk;
}

}  // namespace cgel
