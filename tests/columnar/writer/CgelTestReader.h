// CgelTestReader: a small reader of CGel tables written for the writer's tests from the byte
// layout alone. It shares no parser with the format layer: it uses Snappy, blockChecksum and
// the key codecs' decode, and checks everything else itself — header fields, directory, every
// chunk and column checksum, every block record, every statistic (recomputed from the decoded
// values), the size table, the chunk maxima and the block offsets.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cgeltest {

// One column's values in row order. Keys and numbers (as bit patterns) in `words`, texts in
// `texts` (nullopt = missing).
struct ColumnValues {
    char type = 'F';
    std::vector<std::uint64_t> words;
    std::vector<std::optional<std::u16string>> texts;
    friend bool operator==(const ColumnValues& a, const ColumnValues& b) {
        return a.type == b.type && a.words == b.words && a.texts == b.texts;
    }
};

struct DirEntry {
    std::uint32_t position = 0;
    char type = 'F';
    std::int32_t format = -1;
    std::u16string name;
    std::uint8_t kind = 0;
};

struct ReadTable {
    bool complete = false;
    std::uint32_t headerLength = 0;  // 9 + L
    std::uint64_t rowCount = 0;
    std::uint32_t columnCount = 0;
    std::uint32_t chunkReadSize = 0;
    std::uint32_t chunkSize = 0;
    std::uint32_t rowsPerBlock = 0;
    std::vector<std::vector<DirEntry>> sets;
    std::vector<std::pair<std::int32_t, std::uint8_t>> sortEntries;
    std::size_t chunks = 0;
    std::size_t blocks = 0;
    std::size_t sizesFormBlocks = 0;
    bool endMarker = false;
    // By position (row order of the written columns).
    std::vector<ColumnValues> columns;
};

// Reads the table of `mainFile`. An incomplete table (complete flag 0) is read only with
// `incomplete`, up to the first chunk that is cut short or broken; every record of the chunks
// read must still point at intact blocks. Returns an empty string, or what is wrong.
std::string readTable(const QString& mainFile, ReadTable& table, bool incomplete = false);

}  // namespace cgeltest
