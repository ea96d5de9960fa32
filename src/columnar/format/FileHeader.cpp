/*
 * Serialises and parses the main-file header. buildHeader writes the fixed prefix through
 * writePrefix, then rows per block, each set's column directory and the sort entries.
 * buildHeaderPrefix writes only the prefix, so its length field and size table must describe the
 * same sets, names and sort entries as the full header it overwrites. parseHeader reads the 9-byte
 * start and checks that 9 + L bytes are given and hold the size table. parseBody then reads the
 * directory through the bounds-checked Reader and validates it before the size table is copied in.
 */
#include "columnar/format/FileHeader.h"

#include "columnar/format/SnappyBody.h"
#include "host/LittleEndian.h"
#include "host/TextValue.h"

namespace cgel {
namespace {

// Magic u32, complete flag u8 and length L u32: the part parseHeaderStart reads.
constexpr std::size_t kStartSize = 9;
// kStartSize plus row count u64, N u32, chunkReadSize u32 and chunkSize u32; the size table of 8
// bytes per column starts at this offset.
constexpr std::size_t kFixedSize = 29;
// Per column in the directory besides its name: position, MetaInfo, kind byte.
constexpr std::size_t kEntryFixedSize = 4 + MetaInfo::memSize() + 1;

// Size of a name encoded as a text value, computed from its count of UTF-16 units; byteSize relies
// on it agreeing with what Writer::text appends.
std::size_t nameSize(const std::u16string& name) {
    return textvalue::encodedSize(static_cast<std::uint32_t>(name.size()));
}

// Appends little-endian values to a byte vector.
class Writer {
  public:
    explicit Writer(std::size_t reserve) { bytes.reserve(reserve); }
    void u8(std::uint8_t v) { bytes.push_back(v); }
    void u32(std::uint32_t v) {
        std::uint8_t b[4];
        storeLE32(b, v);
        bytes.insert(bytes.end(), b, b + 4);
    }
    void u64(std::uint64_t v) {
        std::uint8_t b[8];
        storeLE64(b, v);
        bytes.insert(bytes.end(), b, b + 8);
    }
    void meta(const MetaInfo& m) {
        const std::size_t at = bytes.size();
        bytes.resize(at + MetaInfo::memSize());
        m.saveInBuffer(bytes.data() + at);
    }
    void sortKey(const SortInfos::Key& k) {
        const std::size_t at = bytes.size();
        bytes.resize(at + SortInfos::memSize());
        SortInfos::write(k, bytes.data() + at);
    }
    void text(const std::u16string& s) {
        std::uint8_t prefix[textvalue::kMaxPrefixBytes];
        // The prefix stores the unit count plus one; Reader::text subtracts one again and reads a
        // prefix of zero as the empty name.
        const std::size_t n = textvalue::writePrefix(prefix, std::uint32_t(s.size()) + 1);
        bytes.insert(bytes.end(), prefix, prefix + n);
        // Each UTF-16 unit is stored little-endian, low byte first.
        for (char16_t unit : s) {
            bytes.push_back(std::uint8_t(unit));
            bytes.push_back(std::uint8_t(unit >> 8));
        }
    }
    std::vector<std::uint8_t> bytes;
};

// Reads little-endian values from untrusted bytes; every read checks the end first.
class Reader {
  public:
    Reader(const std::uint8_t* data, std::size_t end, std::size_t pos)
        : data_(data), end_(end), pos_(pos) {}
    // Subtracts rather than adds, so a huge n cannot wrap; pos_ never passes end_ because every
    // advance is checked first.
    bool has(std::size_t n) const { return end_ - pos_ >= n; }
    // The comma expression stores the value only after take has advanced pos_, hence the read at
    // pos_ minus the width.
    bool u8(std::uint8_t& v) { return take(1) && (v = data_[pos_ - 1], true); }
    bool u32(std::uint32_t& v) { return take(4) && (v = loadLE32(data_ + pos_ - 4), true); }
    bool meta(MetaInfo& m) {
        return take(MetaInfo::memSize()) &&
               (m = MetaInfo::loadFromBuffer(data_ + pos_ - MetaInfo::memSize()), true);
    }
    bool sortKey(SortInfos::Key& k) {
        return take(SortInfos::memSize()) &&
               (k = SortInfos::read(data_ + pos_ - SortInfos::memSize()), true);
    }
    // A text value; the missing text reads as the empty one.
    bool text(std::u16string& s) {
        std::uint32_t prefixValue = 0;
        // readPrefix is given only the bytes left before end_ and returns 0 when no whole prefix
        // fits there.
        const std::size_t n = textvalue::readPrefix(data_ + pos_, end_ - pos_, prefixValue);
        if (n == 0) return false;
        pos_ += n;
        const std::size_t units = prefixValue == 0 ? 0 : prefixValue - 1;
        // The units must fit in what remains: a prefix of 6 announces 5 units and needs 10 more
        // bytes.
        if (!has(2 * units)) return false;
        s.resize(units);
        for (std::size_t i = 0; i < units; ++i) {
            s[i] = char16_t(data_[pos_ + 2 * i] | data_[pos_ + 2 * i + 1] << 8);
        }
        pos_ += 2 * units;
        return true;
    }
    std::size_t pos() const { return pos_; }

  private:
    bool take(std::size_t n) {
        if (!has(n)) return false;
        pos_ += n;
        return true;
    }
    const std::uint8_t* data_;
    std::size_t end_;
    std::size_t pos_;
};

void writePrefix(Writer& w, const FileHeader& h) {
    w.u32(kMainFileMagic);
    w.u8(h.complete ? 1 : 0);
    // L counts everything after the first 9 bytes, so a rewritten prefix keeps the original L only
    // while names, sets and sort entries are unchanged.
    w.u32(static_cast<std::uint32_t>(h.byteSize() - kStartSize));
    w.u64(h.rowCount);
    w.u32(h.columnCount());
    w.u32(h.chunkReadSize);
    w.u32(h.chunkSize);
    for (const ColumnSet& set : h.sets) {
        for (std::size_t i = 0; i < set.columns.size(); ++i) {
            // Absent size entries are written as zero, so the table always takes 8 bytes per
            // column, as prefixSize and the reader's offsets assume.
            w.u32(i < set.maxCompressed.size() ? set.maxCompressed[i] : 0);
        }
        // Per set, all compressed maxima come first, then all decoded maxima.
        for (std::size_t i = 0; i < set.columns.size(); ++i) {
            w.u32(i < set.maxDecoded.size() ? set.maxDecoded[i] : 0);
        }
    }
}

// The directory and sort entries of the header that ends at `end`; the fixed part (up to the
// size table) has been read. Checks everything that can be inconsistent.
CgelStatus parseBody(const std::uint8_t* data, std::size_t end, std::uint32_t columnCount,
                     FileHeader& h) {
    // Starts after the size table; parseHeader has already checked that 29 + 8N does not pass end.
    Reader r(data, end, kFixedSize + 8 * std::size_t(columnCount));
    std::uint8_t setCount = 0;
    if (!r.u32(h.rowsPerBlock) || !r.u8(setCount)) return CgelStatus::kHeaderBroken;
    // A file with columns needs a nonzero rows per block.
    if (columnCount > 0 && h.rowsPerBlock == 0) return CgelStatus::kHeaderBroken;
    std::vector<bool> seen(columnCount, false);
    std::uint32_t assigned = 0;
    h.sets.assign(setCount, ColumnSet{});
    for (ColumnSet& set : h.sets) {
        std::uint32_t t = 0;
        // Compared as a subtraction so a huge t cannot overflow assigned; assigned never exceeds
        // columnCount, so the difference cannot wrap.
        if (!r.u32(t) || t > columnCount - assigned) return CgelStatus::kHeaderBroken;
        assigned += t;
        set.columns.resize(t);
        // Categories within a set must not decrease, starting from kUnsortedKey, which keeps each
        // set in storage order.
        ColumnCategory previous = ColumnCategory::kUnsortedKey;
        for (ColumnEntry& c : set.columns) {
            std::uint8_t kind = 0;
            if (!r.u32(c.position) || !r.meta(c.meta) || !r.text(c.name) || !r.u8(kind)) {
                return CgelStatus::kHeaderBroken;
            }
            // Each position may appear once, and kind bytes above 3 are rejected before the cast
            // to ColumnKind.
            if (c.position >= columnCount || seen[c.position] || kind > 3) {
                return CgelStatus::kHeaderBroken;
            }
            seen[c.position] = true;
            c.kind = static_cast<ColumnKind>(kind);
            // A key column must carry a key kind, and a number or text column must carry
            // kNumberOrText.
            if (c.meta.isKey() != (c.kind != ColumnKind::kNumberOrText)) {
                return CgelStatus::kHeaderBroken;
            }
            if (c.category() < previous) return CgelStatus::kHeaderBroken;
            previous = c.category();
        }
    }
    // The sets must together hold exactly N columns; with the uniqueness check, each position
    // 0..N-1 then appears exactly once.
    if (assigned != columnCount) return CgelStatus::kHeaderBroken;

    std::uint8_t sortCount = 0;
    if (!r.u8(sortCount)) return CgelStatus::kHeaderBroken;
    h.sortEntries.resize(sortCount);
    for (SortInfos::Key& key : h.sortEntries) {
        // Sort columns are positions in this file, so they must lie in 0..N-1.
        if (!r.sortKey(key) || key.column < 0 || std::uint32_t(key.column) >= columnCount) {
            return CgelStatus::kHeaderBroken;
        }
    }
    // The directory must end exactly at 9 + L: leftover bytes and a short read both count as
    // broken.
    if (r.pos() != end) return CgelStatus::kHeaderBroken;

    // A key's kind follows from the first sort entry alone (columnCategory): a kind that
    // disagrees would decode the column's words with the wrong codec or in the wrong order.
    SortInfos sort;
    // With no sort entries every key must be marked unsorted.
    if (!h.sortEntries.empty()) sort.keys.push_back(h.sortEntries.front());
    for (const ColumnSet& set : h.sets) {
        for (const ColumnEntry& c : set.columns) {
            // The position serves as the source because the stored sort entries already name file
            // positions.
            if (c.meta.isKey() && c.category() != columnCategory(c.meta, int(c.position), sort)) {
                return CgelStatus::kHeaderBroken;
            }
        }
    }

    // Read only after every check has passed; the sets sum to N columns, so the 8N bytes checked
    // by parseHeader cover them all.
    const std::uint8_t* sizes = data + kFixedSize;
    for (ColumnSet& set : h.sets) {
        const std::size_t t = set.columns.size();
        set.maxCompressed.resize(t);
        set.maxDecoded.resize(t);
        // A set of t columns has t compressed maxima followed by t decoded maxima, matching
        // writePrefix.
        for (std::size_t i = 0; i < t; ++i) set.maxCompressed[i] = loadLE32(sizes + 4 * i);
        for (std::size_t i = 0; i < t; ++i) set.maxDecoded[i] = loadLE32(sizes + 4 * (t + i));
        sizes += 8 * t;
    }
    return CgelStatus::kOk;
}

}  // namespace

// A key whose kind is kNumberOrText would fall to unsorted here, but parseBody rejects that
// pairing.
ColumnCategory ColumnEntry::category() const {
    if (meta.isNumber()) return ColumnCategory::kNumber;
    if (!meta.isKey()) return ColumnCategory::kText;
    switch (kind) {
        case ColumnKind::kAscendingKey:
            return ColumnCategory::kAscendingKey;
        case ColumnKind::kDescendingKey:
            return ColumnCategory::kDescendingKey;
        default:
            return ColumnCategory::kUnsortedKey;
    }
}

ColumnCategory columnCategory(const MetaInfo& meta, int source, const SortInfos& sort) {
    if (meta.isNumber()) return ColumnCategory::kNumber;
    if (!meta.isKey()) return ColumnCategory::kText;
    // Only the first sort entry can make a key sorted; any other order value on it leaves the key
    // unsorted.
    if (!sort.empty() && sort[0].column == source) {
        if (sort[0].order == SortInfos::kAscending) return ColumnCategory::kAscendingKey;
        if (sort[0].order == SortInfos::kDescending) return ColumnCategory::kDescendingKey;
    }
    return ColumnCategory::kUnsortedKey;
}

std::vector<SortInfos::Key> keptSortEntries(const SortInfos& sort,
                                            const std::vector<int>& positionOf) {
    std::vector<SortInfos::Key> kept;
    for (const SortInfos::Key& key : sort.keys) {
        // Example: entries on sources 2, 5 and 1 where positionOf[5] is -1 keep only the first,
        // renumbered to positionOf[2]; entries after a gap are dropped, not skipped.
        if (key.column < 0 || std::size_t(key.column) >= positionOf.size() ||
            positionOf[key.column] < 0) {
            break;
        }
        kept.push_back(SortInfos::Key{positionOf[key.column], key.order});
    }
    return kept;
}

ColumnKind columnKindFor(const MetaInfo& meta, ColumnCategory category) {
    if (!meta.isKey()) return ColumnKind::kNumberOrText;
    switch (category) {
        case ColumnCategory::kAscendingKey:
            return ColumnKind::kAscendingKey;
        case ColumnCategory::kDescendingKey:
            return ColumnKind::kDescendingKey;
        default:
            return ColumnKind::kUnsortedKey;
    }
}

std::uint32_t ColumnSet::keyCount() const {
    std::uint32_t n = 0;
    for (const ColumnEntry& c : columns) n += c.meta.isKey();
    return n;
}

std::uint32_t ColumnSet::numberCount() const {
    std::uint32_t n = 0;
    for (const ColumnEntry& c : columns) n += c.meta.isNumber();
    return n;
}

std::uint32_t ColumnSet::textCount() const {
    // Text columns are the ones that are neither key nor number.
    return std::uint32_t(columns.size()) - keyCount() - numberCount();
}

std::size_t ColumnSet::partSize() const {
    // A fixed 8 bytes per set plus 5 per column, then 8, 17 or 164 more per key, number or text
    // column.
    return 8 + 5 * columns.size() + 8 * std::size_t(keyCount()) + 17 * std::size_t(numberCount()) +
           164 * std::size_t(textCount());
}

std::uint32_t FileHeader::columnCount() const {
    std::size_t n = 0;
    for (const ColumnSet& set : sets) n += set.columns.size();
    return static_cast<std::uint32_t>(n);
}

std::size_t FileHeader::byteSize() const {
    // Prefix, then rows per block (4), set count (1), sort count (1) and the sort keys; each set
    // adds its column count (4) and its entries.
    std::size_t size = prefixSize() + 4 + 1 + 1 + SortInfos::memSize() * sortEntries.size();
    for (const ColumnSet& set : sets) {
        size += 4;
        for (const ColumnEntry& c : set.columns) size += kEntryFixedSize + nameSize(c.name);
    }
    return size;
}

std::size_t FileHeader::recordSize() const {
    // Each record starts with 4 bytes before the parts of the sets.
    std::size_t size = 4;
    for (const ColumnSet& set : sets) size += set.partSize();
    return size;
}

bool operator==(const FileHeader& a, const FileHeader& b) {
    return a.complete == b.complete && a.rowCount == b.rowCount &&
           a.chunkReadSize == b.chunkReadSize && a.chunkSize == b.chunkSize &&
           a.rowsPerBlock == b.rowsPerBlock && a.sets == b.sets && a.sortEntries == b.sortEntries;
}

void makeProvisional(FileHeader& header, std::size_t recordsPerChunk) {
    // Example: R = 120 with 64 records per chunk gives chunkSize 7680 and chunkReadSize
    // maxCompressedLength(7680) plus 8, the size of the chunk head.
    const std::size_t chunk = header.recordSize() * recordsPerChunk;
    header.complete = false;
    header.rowCount = 0;
    header.chunkReadSize = static_cast<std::uint32_t>(maxCompressedLength(chunk) + 8);
    header.chunkSize = static_cast<std::uint32_t>(chunk);
    for (ColumnSet& set : header.sets) {
        // assign sizes each table to its set's column count, so writePrefix finds an entry for
        // every column.
        set.maxCompressed.assign(set.columns.size(), 0);
        set.maxDecoded.assign(set.columns.size(), 0);
    }
}

std::vector<std::uint8_t> buildHeaderPrefix(const FileHeader& header) {
    // Reserves prefixSize bytes; writePrefix appends exactly 29 + 8N.
    Writer w(header.prefixSize());
    writePrefix(w, header);
    return std::move(w.bytes);
}

std::vector<std::uint8_t> buildHeader(const FileHeader& header) {
    Writer w(header.byteSize());
    writePrefix(w, header);
    w.u32(header.rowsPerBlock);
    // The set count and the sort count take one byte each.
    w.u8(static_cast<std::uint8_t>(header.sets.size()));
    for (const ColumnSet& set : header.sets) {
        w.u32(static_cast<std::uint32_t>(set.columns.size()));
        for (const ColumnEntry& c : set.columns) {
            w.u32(c.position);
            w.meta(c.meta);
            w.text(c.name);
            w.u8(static_cast<std::uint8_t>(c.kind));
        }
    }
    w.u8(static_cast<std::uint8_t>(header.sortEntries.size()));
    for (const SortInfos::Key& key : header.sortEntries) w.sortKey(key);
    return std::move(w.bytes);
}

CgelStatus parseHeaderStart(const std::uint8_t* data, std::size_t size, HeaderStart& start) {
    // Only the magic is checked here; L is passed back unverified for the caller to compare with
    // the bytes it has.
    if (size < kStartSize || loadLE32(data) != kMainFileMagic) return CgelStatus::kHeaderCorrupted;
    start.complete = data[4] != 0;
    start.length = loadLE32(data + 5);
    return CgelStatus::kOk;
}

CgelStatus parseHeader(const std::uint8_t* data, std::size_t size, FileHeader& header) {
    HeaderStart start;
    const CgelStatus status = parseHeaderStart(data, size, start);
    if (status != CgelStatus::kOk) return status;
    FileHeader h;
    h.complete = start.complete;
    // N is read only when the fixed part is present; a shorter input always ends in an error
    // below.
    const std::uint32_t columnCount = size >= kFixedSize ? loadLE32(data + 17) : 0;
    const std::size_t end = kStartSize + std::size_t(start.length);
    CgelStatus result = CgelStatus::kOk;
    if (size < end) {
        result = CgelStatus::kHeaderTruncated;
    } else if (end < kFixedSize || (end - kFixedSize) / 8 < columnCount) {
        result = CgelStatus::kHeaderBroken;
    } else {
        result = parseBody(data, end, columnCount, h);
    }
    if (result != CgelStatus::kOk) {
        // A table closed before its first row: 29 bytes, N = 0, the rest undefined.
        if (size < kFixedSize || columnCount != 0) return result;
        h = FileHeader{};
        h.complete = start.complete;
    }
    // The fixed fields are taken from the bytes on both paths; size is at least 29 here.
    h.rowCount = loadLE64(data + 9);
    h.chunkReadSize = loadLE32(data + 21);
    h.chunkSize = loadLE32(data + 25);
    header = std::move(h);
    return CgelStatus::kOk;
}

}  // namespace cgel
