// The header of a CGel main file: the table's columns grouped in column sets, their types,
// names and codec kinds, the size maxima, the rows per block and the sort entries.
//
// A writer builds the provisional header when the table's structure is known
// (makeProvisional + buildHeader) and, at close, rewrites its fixed part in place with the
// final values (buildHeaderPrefix). A reader parses it with parseHeaderStart (the first 9
// bytes: magic, complete flag, length) and parseHeader (the whole header), which check every
// field of the untrusted bytes and report what is wrong as a CgelStatus.
// Plain values and pure functions; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "columnar/format/CgelTypes.h"
#include "host/MetaInfo.h"
#include "host/SortInfos.h"

namespace cgel {

struct ColumnEntry {
    std::uint32_t position = 0;  // index of the column among the file's columns
    MetaInfo meta;
    std::u16string name;  // trimmed of surrounding white space by the writer
    ColumnKind kind = ColumnKind::kNumberOrText;

    ColumnCategory category() const;
    friend bool operator==(const ColumnEntry& a, const ColumnEntry& b) {
        return a.position == b.position && a.meta == b.meta && a.name == b.name && a.kind == b.kind;
    }
};

// The category of the row column `source` of type `meta`, given the rows' sort order: 'F' a
// number; 'K' an ascending (descending) key when it is the column of the first sort entry and
// that entry's order is 0x30 (0x39), otherwise an unsorted key; every other type a text.
ColumnCategory columnCategory(const MetaInfo& meta, int source, const SortInfos& sort);
// The kind byte of a column: keys by their sort order, every other type 0.
ColumnKind columnKindFor(const MetaInfo& meta, ColumnCategory category);

// The sort entries a file keeps: the rows' entries with their column replaced by its position
// in the file (positionOf[source], -1 when not stored), cut before the first entry whose
// column is not stored.
std::vector<SortInfos::Key> keptSortEntries(const SortInfos& sort,
                                            const std::vector<int>& positionOf);

struct ColumnSet {
    std::vector<ColumnEntry> columns;  // in storage order (see ColumnCategory)
    // Size table: per column, the largest compressed body (without its checksum) and the
    // largest decoded size of any block.
    std::vector<std::uint32_t> maxCompressed;
    std::vector<std::uint32_t> maxDecoded;

    std::uint32_t keyCount() const;
    std::uint32_t numberCount() const;
    std::uint32_t textCount() const;
    // Bytes of this set's part of a block record.
    std::size_t partSize() const;

    friend bool operator==(const ColumnSet& a, const ColumnSet& b) {
        return a.columns == b.columns && a.maxCompressed == b.maxCompressed &&
               a.maxDecoded == b.maxDecoded;
    }
};

struct FileHeader {
    bool complete = false;
    std::uint64_t rowCount = 0;
    std::uint32_t chunkReadSize = 0;  // largest compressed meta chunk body + 8
    std::uint32_t chunkSize = 0;      // largest uncompressed meta chunk body
    std::uint32_t rowsPerBlock = 0;
    std::vector<ColumnSet> sets;
    std::vector<SortInfos::Key> sortEntries;  // column = position in this file

    // N, the number of columns in the file.
    std::uint32_t columnCount() const;
    // The header's length in bytes (9 + L).
    std::size_t byteSize() const;
    // The fixed part rewritten at close: 29 + 8N bytes.
    std::size_t prefixSize() const { return 29 + 8 * std::size_t(columnCount()); }
    // R, the size of a block record.
    std::size_t recordSize() const;

    friend bool operator==(const FileHeader& a, const FileHeader& b);
};

// Sets the values of a header being written: not complete, no rows, an all-zero size table,
// and chunk sizes for chunks of `recordsPerChunk` records.
void makeProvisional(FileHeader& header, std::size_t recordsPerChunk);

// The whole header, byteSize() bytes.
std::vector<std::uint8_t> buildHeader(const FileHeader& header);
// Its first prefixSize() bytes: magic, complete flag, length, row count, N, chunk sizes and the
// size table; what a writer rewrites in place at close.
std::vector<std::uint8_t> buildHeaderPrefix(const FileHeader& header);

struct HeaderStart {
    bool complete = false;
    std::uint32_t length = 0;  // L: the header is 9 + L bytes
};

// The first 9 bytes: kHeaderCorrupted when fewer are given or the magic is wrong.
CgelStatus parseHeaderStart(const std::uint8_t* data, std::size_t size, HeaderStart& start);

// The whole header from `size` bytes (the header first; bytes after it are ignored).
// kHeaderCorrupted: fewer than 9 bytes or a wrong magic. kHeaderTruncated: fewer than 9 + L
// bytes. kHeaderBroken: the contents do not parse to exactly 9 + L bytes or are inconsistent
// (column counts, positions, types against kinds, storage order, sort columns).
// A table closed without any row has N = 0 and an undefined length: it parses as a header
// without sets whose byteSize() is 29.
CgelStatus parseHeader(const std::uint8_t* data, std::size_t size, FileHeader& header);

}  // namespace cgel
