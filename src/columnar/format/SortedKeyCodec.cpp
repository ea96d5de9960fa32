/*
 * Codes ascending or descending keys as differences. Blocks of 128 are grouped by 16, and each
 * group is written as 4 words of width bytes followed by the blocks packed by the delta kernels.
 * The running base `prev` carries from block to block and from group to group. The leftover
 * integers use variable-byte coding with differences, restarting from 0. decode checks the header
 * and mirrors the same walk, rebuilding `prev` from the values it has decoded.
 */
#include "columnar/format/SortedKeyCodec.h"

#include <algorithm>

#include "columnar/format/VariableByte.h"

namespace cgel {

SortedKeyCodec::SortedKeyCodec(SimdPath path) : kernels_(kernelsFor(path)) {}

CodecStatus SortedKeyCodec::encode(const std::uint32_t* in, std::size_t n, std::uint32_t* out,
                                   std::size_t& words) {
    if (!isAligned16(in) || !isAligned16(out)) return CodecStatus::kMisaligned;
    const std::size_t capacity = words;
    const std::size_t n1 = n / kBlockInts * kBlockInts;
    // The header takes 4 words: the block-coded count and three kCookie words that decode insists
    // on.
    if (capacity < 4 || n1 > UINT32_MAX) return CodecStatus::kOutputTooSmall;
    out[0] = static_cast<std::uint32_t>(n1);
    out[1] = out[2] = out[3] = kCookie;
    std::size_t pos = 4;

    const std::size_t blocks = n1 / kBlockInts;
    std::uint32_t prev = 0;
    // A final group with fewer than 16 blocks still writes all 4 width words; the widths of the
    // missing blocks stay 0.
    for (std::size_t first = 0; first < blocks; first += kGroupBlocks) {
        const std::size_t count = std::min(kGroupBlocks, blocks - first);
        std::uint8_t width[kGroupBlocks] = {};
        std::size_t need = 4;
        std::uint32_t last = prev;
        for (std::size_t k = 0; k < count; ++k) {
            const std::uint32_t* block = in + (first + k) * kBlockInts;
            // The widths come from a first pass with its own running base `last`, so the whole
            // group's size is checked against the capacity before any of it is written.
            width[k] = static_cast<std::uint8_t>(kernels_.maxDeltaWidth(block, last));
            last = block[kBlockInts - 1];
            need += 4 * std::size_t(width[k]);
        }
        if (need > capacity - pos) return CodecStatus::kOutputTooSmall;
        for (std::size_t j = 0; j < 4; ++j) {
            // Four widths per word, the first block in the top byte: widths 3, 0, 7, 1 give
            // 0x03000701.
            out[pos++] = std::uint32_t(width[4 * j]) << 24 | std::uint32_t(width[4 * j + 1]) << 16 |
                         std::uint32_t(width[4 * j + 2]) << 8 | std::uint32_t(width[4 * j + 3]);
        }
        for (std::size_t k = 0; k < count; ++k) {
            const std::uint32_t* block = in + (first + k) * kBlockInts;
            // Each block is coded against the last value of the previous block, or against 0 for
            // the first block of the stream.
            kernels_.packDelta[width[k]](block, out + pos, prev);
            prev = block[kBlockInts - 1];
            pos += 4 * std::size_t(width[k]);
        }
    }

    // The leftover differences start again from 0, not from the last value of part A.
    return appendVariableByte(in + n1, n - n1, true, out, pos, capacity, words);
}

CodecStatus SortedKeyCodec::decode(const std::uint32_t* in, std::size_t words, std::uint32_t* out,
                                   std::size_t& n) {
    if (!isAligned16(in) || !isAligned16(out)) return CodecStatus::kMisaligned;
    if (words < 4) return CodecStatus::kCorrupted;
    const std::size_t capacity = n;
    const std::size_t n1 = in[0];
    if (n1 % kBlockInts != 0 || n1 > capacity) return CodecStatus::kCorrupted;
    if (in[1] != kCookie || in[2] != kCookie || in[3] != kCookie) return CodecStatus::kCorrupted;
    std::size_t pos = 4;

    const std::size_t blocks = n1 / kBlockInts;
    std::uint32_t prev = 0;
    for (std::size_t first = 0; first < blocks; first += kGroupBlocks) {
        const std::size_t count = std::min(kGroupBlocks, blocks - first);
        if (words - pos < 4) return CodecStatus::kCorrupted;
        const std::uint32_t* widthWords = in + pos;
        pos += 4;
        for (std::size_t k = 0; k < count; ++k) {
            // Block k reads byte k % 4 of word k / 4, counting from the top: k = 5 shifts word 1
            // right by 16.
            const unsigned width = (widthWords[k / 4] >> (24 - 8 * (k % 4))) & 0xFF;
            // A width above 32 would index past the kernel table, and the block's 4·width words
            // must lie inside the input.
            if (width > 32 || 4 * std::size_t(width) > words - pos) return CodecStatus::kCorrupted;
            std::uint32_t* block = out + (first + k) * kBlockInts;
            kernels_.unpackDelta[width](in + pos, block, prev);
            // Taking the base from the decoded value reproduces the base the encoder used.
            prev = block[kBlockInts - 1];
            pos += 4 * std::size_t(width);
        }
    }

    std::size_t tail = capacity - n1;
    const CodecStatus status = variableByteDecode(in + pos, words - pos, true, out + n1, tail);
    if (status != CodecStatus::kOk) return status;
    n = n1 + tail;
    return CodecStatus::kOk;
}

}  // namespace cgel
