/*
 * Variable-byte codes integers at the end of key streams: appendVariableByte sizes the output with
 * encodedWords, checks it against the capacity, and only then writes. variableByteDecode counts
 * integers by their terminator bytes and adds back differences when `delta` is set.
 */
#include "columnar/format/VariableByte.h"

namespace cgel {
namespace {

inline std::size_t encodedBytes(std::uint32_t v) {
    // Adds one byte per 7-bit group beyond the first: 300 needs 2 bytes and 2^28 needs 5.
    return 1 + (v >= (1u << 7)) + (v >= (1u << 14)) + (v >= (1u << 21)) + (v >= (1u << 28));
}

std::size_t encodedWords(const std::uint32_t* in, std::size_t n, bool delta) {
    std::size_t bytes = 0;
    std::uint32_t prev = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // Differences wrap modulo 2^32, so a descending step gives a large value that takes 5
        // bytes.
        bytes += encodedBytes(delta ? in[i] - prev : in[i]);
        prev = in[i];
    }
    return (bytes + 3) / 4;
}

void encode(const std::uint32_t* in, std::size_t n, bool delta, std::uint32_t* out) {
    std::uint32_t word = 0;
    unsigned shift = 0;
    // Bytes fill each word from its low end and the word is stored once 4 bytes are in, which
    // matches memory order on little-endian targets.
    auto put = [&](std::uint32_t byte) {
        word |= byte << shift;
        shift += 8;
        if (shift == 32) {
            *out++ = word;
            word = 0;
            shift = 0;
        }
    };
    std::uint32_t prev = 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t v = delta ? in[i] - prev : in[i];
        prev = in[i];
        while (v >= 0x80) {
            put(v & 0x7F);
            v >>= 7;
        }
        // 300 goes out as 0x2C (its low 7 bits), then 2 | 0x80 = 0x82 as the terminator.
        put(v | 0x80);
    }
    // The last partial word is written with zero high bytes, which the decoder accepts as padding.
    if (shift != 0) *out = word;
}

}  // namespace

CodecStatus appendVariableByte(const std::uint32_t* in, std::size_t n, bool delta,
                               std::uint32_t* out, std::size_t pos, std::size_t capacity,
                               std::size_t& words) {
    const std::size_t need = encodedWords(in, n, delta);
    // Testing pos > capacity first keeps capacity − pos from wrapping.
    if (pos > capacity || need > capacity - pos) return CodecStatus::kOutputTooSmall;
    encode(in, n, delta, out + pos);
    words = pos + need;
    return CodecStatus::kOk;
}

CodecStatus variableByteDecode(const std::uint32_t* in, std::size_t words, bool delta,
                               std::uint32_t* out, std::size_t& n) {
    const std::size_t capacity = n;
    std::size_t count = 0;
    std::uint32_t value = 0;
    std::uint32_t prev = 0;
    unsigned shift = 0;
    bool pending = false;  // a started integer holds a non-zero byte
    for (std::size_t w = 0; w < words; ++w) {
        const std::uint32_t word = in[w];
        for (unsigned k = 0; k < 32; k += 8) {
            const std::uint32_t byte = (word >> k) & 0xFF;
            // A sixth byte in one integer would shift past bit 32.
            if (shift > 28) return CodecStatus::kCorrupted;
            value |= (byte & 0x7F) << shift;
            if (byte & 0x80) {
                if (count == capacity) return CodecStatus::kCorrupted;
                // A sum that wraps modulo 2^32 undoes the encoder's wrapped difference.
                prev = delta ? prev + value : value;
                out[count++] = prev;
                value = 0;
                shift = 0;
                pending = false;
            } else {
                shift += 7;
                pending = pending || byte != 0;
            }
        }
    }
    // Up to three zero padding bytes after the last integer leave pending false; a stream that
    // stops inside an integer with a non-zero byte is rejected.
    if (pending) return CodecStatus::kCorrupted;
    n = count;
    return CodecStatus::kOk;
}

}  // namespace cgel
