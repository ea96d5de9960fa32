// libFuzzer target: every parser of the CGel format on untrusted bytes. The first byte picks
// the parser; the rest is its input. Each must report a status and stay within its buffers.
//   build-fuzz/bin/cgel_format_fuzz fuzz/columnar/corpus
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "columnar/format/BlockChecksum.h"
#include "columnar/format/BlockRecord.h"
#include "columnar/format/CompressedUnit.h"
#include "columnar/format/FileHeader.h"
#include "columnar/format/IntegerCodec.h"
#include "host/LittleEndian.h"

namespace {

using namespace cgel;

// Decodes the input as little-endian 32-bit words through both paths of one codec type. The last
// size % 4 bytes are dropped; for example, 11 bytes give 2 words.
void fuzzCodec(int type, const std::uint8_t* data, std::size_t size) {
    AlignedBuffer<std::uint32_t> words(size / 4);
    for (std::size_t i = 0; i < size / 4; ++i) {
        words[i] = std::uint32_t(data[4 * i]) | std::uint32_t(data[4 * i + 1]) << 8 |
                   std::uint32_t(data[4 * i + 2]) << 16 | std::uint32_t(data[4 * i + 3]) << 24;
    }
    // Built once per process. Entries 0 and 1 use the default path and 2 and 3 the portable one,
    // so type 1 decodes with entries 1 and 3.
    static const std::unique_ptr<IntegerCodec> codecs[] = {
        makeIntegerCodec(0), makeIntegerCodec(1), makeIntegerCodec(0, SimdPath::kPortable),
        makeIntegerCodec(1, SimdPath::kPortable)};
    AlignedBuffer<std::uint32_t> out(5000);
    for (int path = 0; path < 2; ++path) {
        // n is passed by reference to decode, so it is reset to the output's 5000 words before
        // each call.
        std::size_t n = 5000;
        codecs[type + 2 * path]->decode(words.data(), size / 4, out.data(), n);
    }
}

void fuzzHeaderAndRecord(const std::uint8_t* data, std::size_t size) {
    FileHeader header;
    if (parseHeader(data, size, header) != CgelStatus::kOk) return;
    const RecordLayout layout = RecordLayout::of(header);
    // The record starts right after the header's bytes. With no column sets, end equals size, so
    // only an empty layout passes the next check.
    const std::size_t end = header.sets.empty() ? size : header.byteSize();
    if (size - end < layout.size) return;
    const std::uint8_t* record = data + end;
    std::vector<ColumnExtent> extents;
    for (const PartLayout& part : layout.parts) {
        const PartView view(part, record + part.offset);
        view.columnExtents(1 << 30, extents);
        TextStats text;
        // Text columns follow the keys and numbers, so their indices run from keys + numbers up to
        // columns.
        for (std::uint32_t i = part.keys + part.numbers; i < part.columns; ++i) {
            view.textStats(i, text);
        }
    }
}

// The checksums are made to match, so that the bodies reach Snappy and the checks after it.
void fuzzUnits(const std::uint8_t* data, std::size_t size) {
    // A copy is needed because its first 4 bytes are overwritten with the checksum of the rest,
    // which the const input cannot take.
    std::vector<std::uint8_t> unit(data, data + size);
    std::vector<std::uint8_t> out(1 << 16);
    std::size_t length = 0;
    if (size >= 4) {
        storeLE32(unit.data(), blockChecksum(unit.data() + 4, size - 4));
        if (readColumnBody(unit.data(), size, out.data(), out.size(), length) == CgelStatus::kOk) {
            checkTextColumn(out.data(), length, 100);
        }
    }
    if (size >= kChunkHeadSize) {
        ChunkHead head = readChunkHead(data);
        const std::size_t available = size - kChunkHeadSize;
        // Hashes length bytes, or only the bytes available when length runs past the input.
        head.checksum =
            blockChecksum(data + kChunkHeadSize, head.length < available ? head.length : available);
        std::size_t records = 0;
        readMetaChunk(head, data + kChunkHeadSize, available, 37, out.data(), out.size(), records);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the target: 0 and 1 choose the codec type, 2 the header and record, and
    // 3 the units. For example, 6 gives 2.
    const std::uint8_t selector = data[0] % 4;
    ++data;
    --size;
    switch (selector) {
        case 0:
            fuzzCodec(0, data, size);
            break;
        case 1:
            fuzzCodec(1, data, size);
            break;
        case 2:
            fuzzHeaderAndRecord(data, size);
            break;
        default:
            fuzzUnits(data, size);
            break;
    }
    return 0;
}
