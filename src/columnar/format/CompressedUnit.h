// The two compressed units of a CGel table, each a Snappy body guarded by a blockChecksum:
//
// - a column body in a column-set file: u32 checksum of the Snappy body, then the body; the
//   body decodes to the column's encoded block (key codec words, doubles, or text values);
// - a meta-stream chunk in the main file: u32 length C of the body, u32 checksum, then the
//   C-byte body, which decodes to a whole number of block records. A head whose C is
//   0xFFFFFFFF is the end marker.
//
// The write functions produce the units; the read functions take untrusted bytes, verify the
// checksum before anything is decoded, check every announced length against the bytes given
// and the destination, and report failures as CgelStatus values.
// Pure functions; safe from any thread (an IntegerCodec argument belongs to the caller).
#pragma once

#include <cstddef>
#include <cstdint>

#include "columnar/format/CgelTypes.h"
#include "columnar/format/IntegerCodec.h"

namespace cgel {

class ChunkChain;

// Bytes a column body of `encoded` bytes can take.
std::size_t maxColumnBodySize(std::size_t encoded);
// Writes the body of n encoded bytes (or of a chain's bytes) at dst; returns its size.
std::size_t writeColumnBody(const void* encoded, std::size_t n, std::uint8_t* dst);
std::size_t writeColumnBody(const ChunkChain& chain, std::uint8_t* dst);

// Checks and decompresses a column body of n bytes into dst (capacity bytes); `length` is the
// decoded size. kChecksumMismatch, or kBodyCorrupted when the body does not decode or its
// length exceeds the capacity.
CgelStatus readColumnBody(const std::uint8_t* body, std::size_t n, std::uint8_t* dst,
                          std::size_t capacity, std::size_t& length);

// Decodes a key column's decoded body (`bytes` bytes of codec words at `words`, 16-byte
// aligned) into exactly `rows` keys at out (capacity entries, 16-byte aligned), in row order
// (a descending column is stored last row first and is reversed here). kBodyCorrupted when the
// words do not decode to `rows` keys.
CgelStatus decodeKeyColumn(IntegerCodec& codec, ColumnCategory category, const std::uint32_t* words,
                           std::size_t bytes, std::uint32_t rows, std::uint32_t* out,
                           std::size_t capacity);
// A number column decodes to 8 bytes per row.
CgelStatus checkNumberColumn(std::size_t length, std::uint32_t rows);
// A text column decodes to exactly `rows` whole text values.
CgelStatus checkTextColumn(const std::uint8_t* data, std::size_t length, std::uint32_t rows);

struct ChunkHead {
    std::uint32_t length = 0;
    std::uint32_t checksum = 0;
    bool isEndMarker() const { return length == kEndMarkerLength; }
};
constexpr std::size_t kChunkHeadSize = 8;

ChunkHead readChunkHead(const std::uint8_t* head);
// Bytes a chunk of n record bytes can take, head included.
std::size_t maxChunkSize(std::size_t n);
// Writes head and body of a chunk holding n record bytes; returns C + 8.
std::size_t writeMetaChunk(const std::uint8_t* records, std::size_t n, std::uint8_t* dst);
// Checks and decompresses a chunk body (head.length bytes of the `available` at body) into dst
// (capacity bytes); `records` is the count of records of `recordSize` bytes. kOutOfBounds when
// fewer bytes are available than announced (or the head is the end marker),
// kChecksumMismatch, kBodyCorrupted when the body does not decode, does not fit, or does not
// hold whole records.
CgelStatus readMetaChunk(const ChunkHead& head, const std::uint8_t* body, std::size_t available,
                         std::size_t recordSize, std::uint8_t* dst, std::size_t capacity,
                         std::size_t& records);

}  // namespace cgel
