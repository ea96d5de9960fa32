// Shared vocabulary of the CGel format: the status values of every parser, the column kinds,
// and the missing-value patterns. docs/cgel-format.md describes the format as a whole.
#pragma once

#include <cstdint>

#include "host/NumberFormat.h"
#include "host/OneRow.h"

namespace cgel {

// The result of parsing or checking a piece of a CGel file. Every parser takes untrusted bytes
// and reports what is wrong with them as one of these values; none throws.
enum class CgelStatus {
    kOk,
    kHeaderCorrupted,   // the header is shorter than 9 bytes or its magic is wrong
    kHeaderTruncated,   // the file ends before the header length it announces
    kHeaderBroken,      // the header's contents do not parse to exactly its announced length
    kChecksumMismatch,  // a chunk or column body does not match its checksum
    kBodyCorrupted,     // a Snappy body or its decoded content does not decode or does not fit
    kOutOfBounds,       // an offset or length points outside the file or the data given
};

const char* cgelStatusText(CgelStatus status);

constexpr std::uint32_t kMainFileMagic = 0x0059F440;
constexpr std::uint64_t kEndMarker = ~std::uint64_t(0);  // 8 bytes 0xFF after the last chunk
constexpr std::uint32_t kEndMarkerLength = 0xFFFFFFFF;   // the end marker read as a chunk head
// Bit 63 of a block offset: the block's column table holds sizes instead of end offsets.
constexpr std::uint64_t kSizesFlag = std::uint64_t(1) << 63;
// From this many bytes in a block on, the column table holds sizes.
constexpr std::uint64_t kSizesThreshold = std::uint64_t(1) << 31;

// The codec kind byte of a column in the column-set directory.
enum class ColumnKind : std::uint8_t {
    kNumberOrText = 0,
    kUnsortedKey = 1,
    kAscendingKey = 2,
    kDescendingKey = 3,
};

// The storage order of the columns of a set: by category, in this order.
enum class ColumnCategory {
    kUnsortedKey,
    kAscendingKey,
    kDescendingKey,
    kNumber,
    kText,
};

// Missing values are those of rows (host/OneRow.h, host/NumberFormat.h): a key is missing
// when it is either pattern and is stored as kMissingKey; a missing number is the double with
// all 64 bits set (kMissingNumberBits), kNaNBits the NaN that the module produces; a missing
// text is the single prefix byte 0x80.
constexpr std::uint32_t kMissingKey = OneRow::kMissingKey;
constexpr std::uint32_t kMissingKeyAlt = OneRow::kMissingKeyAlt;

inline bool isMissingKey(std::uint32_t key) {
    return key >= kMissingKeyAlt;
}

}  // namespace cgel
