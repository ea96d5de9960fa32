#include "columnar/format/IntegerCodec.h"

#include "columnar/format/KeyCodec.h"
#include "columnar/format/SortedKeyCodec.h"

namespace cgel {

const char* codecStatusText(CodecStatus status) {
    switch (status) {
        case CodecStatus::kOk:
            return "ok";
        case CodecStatus::kOutputTooSmall:
            return "the encoded stream does not fit in the output";
        case CodecStatus::kCorrupted:
            return "corrupted stream";
        case CodecStatus::kMisaligned:
            return "alignment issue: pointers should be aligned on 128-bit boundaries";
    }
    return "unknown codec status";
}

std::unique_ptr<IntegerCodec> makeIntegerCodec(int type, SimdPath path) {
    switch (static_cast<CodecType>(type)) {
        case CodecType::kKey:
            return std::make_unique<KeyCodec>(path);
        case CodecType::kSortedKey:
            return std::make_unique<SortedKeyCodec>(path);
    }
    return nullptr;
}

std::size_t maxEncodedWords(std::size_t n) {
    // The width rule keeps a block's packed bits, store bits and position bytes within
    // 128·32 bits, so a block of 128 takes at most 133 words with its descriptor; a page adds
    // its head, padding, counts, bitmap and the rounding of 31 stores (under 72 words); the
    // variable-byte tail takes at most 5 bytes for each of its 127 integers.
    const std::size_t pages = n / 65536 + 1;
    return n + n / 16 + 72 * pages + 168;
}

}  // namespace cgel
