/*
 * Frames column bodies and meta chunks around Snappy compression and a block checksum, and checks
 * decoded columns against the block's row count. A column body is a 4-byte little-endian checksum
 * of the compressed bytes, then those bytes. A meta chunk puts a head of length and checksum
 * before the compressed records. Readers verify the checksum before decompressing.
 */
#include "columnar/format/CompressedUnit.h"

#include <algorithm>

#include "columnar/format/BlockChecksum.h"
#include "columnar/format/SnappyBody.h"
#include "host/LittleEndian.h"
#include "host/TextValue.h"

namespace cgel {
namespace {

CgelStatus uncompressChecked(const std::uint8_t* body, std::size_t n, std::uint32_t checksum,
                             std::uint8_t* dst, std::size_t capacity, std::size_t& length) {
    // The checksum covers the compressed bytes, so it is checked before decoding; any failed
    // decode becomes kBodyCorrupted.
    if (blockChecksum(body, n) != checksum) return CgelStatus::kChecksumMismatch;
    return uncompressBody(body, n, dst, capacity, length) == UncompressStatus::kOk
               ? CgelStatus::kOk
               : CgelStatus::kBodyCorrupted;
}

}  // namespace

std::size_t maxColumnBodySize(std::size_t encoded) {
    return 4 + maxCompressedLength(encoded);
}

std::size_t writeColumnBody(const void* encoded, std::size_t n, std::uint8_t* dst) {
    // Compresses into place after the 4 checksum bytes, then stores their checksum in front.
    const std::size_t size = compressFlat(encoded, n, dst + 4);
    storeLE32(dst, blockChecksum(dst + 4, size));
    return 4 + size;
}

std::size_t writeColumnBody(const ChunkChain& chain, std::uint8_t* dst) {
    const std::size_t size = compressChain(chain, dst + 4);
    storeLE32(dst, blockChecksum(dst + 4, size));
    return 4 + size;
}

CgelStatus readColumnBody(const std::uint8_t* body, std::size_t n, std::uint8_t* dst,
                          std::size_t capacity, std::size_t& length) {
    if (n < 4) return CgelStatus::kOutOfBounds;
    return uncompressChecked(body + 4, n - 4, loadLE32(body), dst, capacity, length);
}

CgelStatus decodeKeyColumn(IntegerCodec& codec, ColumnCategory category, const std::uint32_t* words,
                           std::size_t bytes, std::uint32_t rows, std::uint32_t* out,
                           std::size_t capacity) {
    if (bytes % 4 != 0) return CgelStatus::kBodyCorrupted;
    std::size_t n = capacity;
    // n goes in as the room in out and comes back as the count decoded, which must equal rows.
    if (codec.decode(words, bytes / 4, out, n) != CodecStatus::kOk || n != rows) {
        return CgelStatus::kBodyCorrupted;
    }
    // Only descending key columns are reversed after decoding.
    if (category == ColumnCategory::kDescendingKey) std::reverse(out, out + n);
    return CgelStatus::kOk;
}

CgelStatus checkNumberColumn(std::size_t length, std::uint32_t rows) {
    // One 8-byte double per row: 1000 rows need exactly 8000 bytes.
    return length == 8 * std::size_t(rows) ? CgelStatus::kOk : CgelStatus::kBodyCorrupted;
}

CgelStatus checkTextColumn(const std::uint8_t* data, std::size_t length, std::uint32_t rows) {
    std::size_t pos = 0;
    for (std::uint32_t row = 0; row < rows; ++row) {
        std::uint32_t prefixValue = 0;
        const std::size_t prefix = textvalue::readPrefix(data + pos, length - pos, prefixValue);
        if (prefix == 0) return CgelStatus::kBodyCorrupted;
        pos += prefix;
        const std::size_t unitBytes = prefixValue == 0 ? 0 : 2 * std::size_t(prefixValue - 1);
        if (unitBytes > length - pos) return CgelStatus::kBodyCorrupted;
        pos += unitBytes;
    }
    // Trailing bytes are rejected. Example: 0x80 then 0x82, 'a', 0 is exactly 4 bytes for 2 rows,
    // a missing text and a 1-unit text.
    return pos == length ? CgelStatus::kOk : CgelStatus::kBodyCorrupted;
}

ChunkHead readChunkHead(const std::uint8_t* head) {
    return ChunkHead{loadLE32(head), loadLE32(head + 4)};
}

std::size_t maxChunkSize(std::size_t n) {
    return kChunkHeadSize + maxCompressedLength(n);
}

std::size_t writeMetaChunk(const std::uint8_t* records, std::size_t n, std::uint8_t* dst) {
    const std::size_t size = compressFlat(records, n, dst + kChunkHeadSize);
    storeLE32(dst, static_cast<std::uint32_t>(size));
    storeLE32(dst + 4, blockChecksum(dst + kChunkHeadSize, size));
    return kChunkHeadSize + size;
}

CgelStatus readMetaChunk(const ChunkHead& head, const std::uint8_t* body, std::size_t available,
                         std::size_t recordSize, std::uint8_t* dst, std::size_t capacity,
                         std::size_t& records) {
    // The end marker is not a chunk, and a body longer than the bytes available is out of bounds.
    if (head.isEndMarker() || head.length > available) return CgelStatus::kOutOfBounds;
    std::size_t length = 0;
    const CgelStatus status =
        uncompressChecked(body, head.length, head.checksum, dst, capacity, length);
    if (status != CgelStatus::kOk) return status;
    // With R = 100, 2500 decoded bytes give 25 records; 2550 are rejected.
    if (recordSize == 0 || length % recordSize != 0) return CgelStatus::kBodyCorrupted;
    records = length / recordSize;
    return CgelStatus::kOk;
}

}  // namespace cgel
