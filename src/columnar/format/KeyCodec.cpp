/*
 * Compresses unsorted 32-bit integers: the whole blocks of 128 go through encodePage in pages, and
 * the rest of fewer than 128 go through the variable-byte coder. Within a page, chooseWidth picks
 * a width for each block. The low parts are bit-packed at that width. Values wider than it get
 * their position in the descriptor byte array, and their high part goes into stores_, indexed by
 * the gap between the two widths. The page is a head word, zero padding to a 4-word boundary, the
 * packed blocks, the descriptor count and bytes, a bitmap of the non-empty stores, and the stores.
 * decodePage reads the stores first and then walks the descriptor and the packed blocks together.
 * descriptor_ and stores_ are scratch space reused by every page, so one object serves one thread.
 */
#include "columnar/format/KeyCodec.h"

#include <algorithm>
#include <cstring>

#include "columnar/format/VariableByte.h"

#if __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the key codecs read descriptor bytes in memory order and need a little-endian target"
#endif

namespace cgel {
namespace {

// Result of chooseWidth: `exceptions` counts the values of the block whose width exceeds `bits`,
// and it is 0 exactly when bits == maxBits.
struct BlockWidth {
    unsigned bits;        // width of the packed low parts
    unsigned exceptions;  // values wider than `bits`
    unsigned maxBits;     // width of the widest value
};

// The width rule of the format: the cheapest width by an estimated cost in bits, ties keeping
// the wider width. The discount applies when the width tried is one below the best so far
// (not below the maximum); the format depends on this exact rule.
BlockWidth chooseWidth(const std::uint32_t* v) {
    std::uint32_t freq[4][33] = {};
    for (std::size_t i = 0; i < kBlockInts; i += 4) {
        ++freq[0][bitWidth(v[i])];
        ++freq[1][bitWidth(v[i + 1])];
        ++freq[2][bitWidth(v[i + 2])];
        ++freq[3][bitWidth(v[i + 3])];
    }
    std::uint32_t f[33];
    int maxBits = 0;
    for (int k = 0; k <= 32; ++k) {
        f[k] = freq[0][k] + freq[1][k] + freq[2][k] + freq[3][k];
        if (f[k] != 0) maxBits = k;
    }
    // Trace: 127 values of width 3 and one of width 10 give maxBits 10 and a start cost of 1280.
    // At b = 9, count is 1 and the cost is 8 + 1 + 1152 + 8 − 1 = 1168. Each lower b keeps the
    // discount, down to b = 3 at 8 + 7 + 384 + 8 − 1 = 406. At b = 2, count jumps to 128, so the
    // result is {3, 1, 10}. An all-zero block skips the loop and gives {0, 0, 0}.
    int best = maxBits;
    std::uint32_t bestCost = 128u * std::uint32_t(maxBits);
    std::uint32_t bestCount = 0;
    std::uint32_t count = 0;
    for (int b = maxBits - 1; b >= 0; --b) {
        // count is the number of values wider than b, since f[b + 1] adds those of width exactly b
        // + 1 to all the wider ones.
        count += f[b + 1];
        // Per exception, 8 bits for its position byte plus (maxBits − b) bits for its high part;
        // then 128·b bits for the packed block and 8 bits of overhead.
        std::uint32_t cost = 8 * count + std::uint32_t(maxBits - b) * count + 128u * b + 8;
        if (best - b == 1) cost -= count;
        if (cost < bestCost) {
            best = b;
            bestCost = cost;
            bestCount = count;
        }
    }
    return BlockWidth{unsigned(best), bestCount, unsigned(maxBits)};
}

// Words of a store of `count` values at `width`: groups of 128 in the 4-lane layout, then
// the rest packed sequentially.
std::size_t storeWords(std::size_t count, unsigned width) {
    return count / kBlockInts * 4 * width + sequentialWords(count % kBlockInts, width);
}

// Rounds a word index up to a multiple of 4: 5 becomes 8 and 8 stays 8. out is 16-byte aligned, so
// a word index that is a multiple of 4 gives the packing kernels a 16-byte aligned address.
inline std::size_t alignTo4(std::size_t wordIndex) {
    return (wordIndex + 3) & ~std::size_t(3);
}

}  // namespace

KeyCodec::KeyCodec(SimdPath path) : kernels_(kernelsFor(path)) {}

CodecStatus KeyCodec::encode(const std::uint32_t* in, std::size_t n, std::uint32_t* out,
                             std::size_t& words) {
    if (!isAligned16(in) || !isAligned16(out)) return CodecStatus::kMisaligned;
    const std::size_t capacity = words;
    // Only whole blocks of 128 are page-coded; n1 is the count stored in out[0], and the decoder
    // takes its page count and the start of the variable-byte tail from it.
    const std::size_t n1 = n / kBlockInts * kBlockInts;
    if (capacity < 1 || n1 > UINT32_MAX) return CodecStatus::kOutputTooSmall;
    out[0] = static_cast<std::uint32_t>(n1);
    std::size_t pos = 1;
    for (std::size_t done = 0; done < n1; done += kPageInts) {
        pos = encodePage(in + done, std::min(kPageInts, n1 - done), out, pos, capacity);
        if (pos == 0) return CodecStatus::kOutputTooSmall;
    }
    // The fewer than 128 leftover integers are coded without differences, from the word after the
    // last page; this call sets `words` to the full stream length.
    return appendVariableByte(in + n1, n - n1, false, out, pos, capacity, words);
}

std::size_t KeyCodec::encodePage(const std::uint32_t* in, std::size_t count, std::uint32_t* out,
                                 std::size_t pos, std::size_t capacity) {
    // The head word is written last, at out[head], once the size of the packed area is known. The
    // words up to the 4-word boundary are zeroed, so the padding is deterministic.
    const std::size_t head = pos;
    const std::size_t packedStart = alignTo4(head + 1);
    if (packedStart > capacity) return 0;
    std::fill(out + head, out + packedStart, 0u);
    pos = packedStart;

    descriptor_.clear();
    for (auto& store : stores_) store.clear();
    for (std::size_t block = 0; block < count; block += kBlockInts) {
        const std::uint32_t* v = in + block;
        const BlockWidth w = chooseWidth(v);
        descriptor_.push_back(std::uint8_t(w.bits));
        descriptor_.push_back(std::uint8_t(w.exceptions));
        if (w.exceptions != 0) {
            // An exception one bit wider needs only its position: its high part is 1.
            const unsigned gap = w.maxBits - w.bits;
            // Descriptor bytes of a block: bits and the exception count, then, only when there are
            // exceptions, maxBits and one position byte per exception in ascending order. The
            // count is at most 128, so it fits in a byte.
            descriptor_.push_back(std::uint8_t(w.maxBits));
            for (std::size_t i = 0; i < kBlockInts; ++i) {
                const std::uint32_t high = v[i] >> w.bits;
                if (high == 0) continue;
                descriptor_.push_back(std::uint8_t(i));
                // Stores are keyed by the gap, not by the absolute width. Pushes run in block
                // order and then position order, and decodePage consumes each store in that same
                // order.
                if (gap >= 2) stores_[gap].push_back(high);
            }
        }
        // A block of 128 values at `bits` bits takes 128·bits/32 = 4·bits words.
        if (4 * w.bits > capacity - pos) return 0;
        kernels_.pack[w.bits](v, out + pos);
        pos += 4 * w.bits;
    }

    // The whole tail is sized before any of it is written: the count word, the descriptor words,
    // the bitmap word, and for each non-empty store one size word plus its packed words.
    std::size_t tail = 2 + (descriptor_.size() + 3) / 4;  // count, bytes, bitmap
    for (unsigned width = 2; width <= 32; ++width) {
        if (!stores_[width].empty()) tail += 1 + storeWords(stores_[width].size(), width);
    }
    if (tail > capacity - pos) return 0;

    // The head holds the distance from itself to the descriptor count word, which lets decodePage
    // find the descriptor without decoding the packed blocks.
    out[head] = static_cast<std::uint32_t>(pos - head);
    out[pos++] = static_cast<std::uint32_t>(descriptor_.size());
    const std::size_t descriptorWords = (descriptor_.size() + 3) / 4;
    // A page holds at least one block, so the descriptor has at least 2 bytes and this index is
    // valid. Zeroing the last word first leaves the bytes after the copied descriptor at zero.
    out[pos + descriptorWords - 1] = 0;
    std::memcpy(out + pos, descriptor_.data(), descriptor_.size());
    pos += descriptorWords;

    std::uint32_t bitmap = 0;
    for (unsigned width = 2; width <= 32; ++width) {
        // Bit (width − 1) marks the store of that gap. Gap 1 never has a store, so bit 0 stays
        // clear, and decodePage rejects a bitmap that sets it.
        if (!stores_[width].empty()) bitmap |= 1u << (width - 1);
    }
    out[pos++] = bitmap;
    for (unsigned width = 2; width <= 32; ++width) {
        const std::vector<std::uint32_t>& store = stores_[width];
        if (store.empty()) continue;
        out[pos++] = static_cast<std::uint32_t>(store.size());
        std::size_t j = 0;
        for (; j + kBlockInts <= store.size(); j += kBlockInts) {
            kernels_.pack[width](store.data() + j, out + pos);
            pos += 4 * width;
        }
        // Store entries beyond the last full group of 128 are packed sequentially instead of with
        // the 4-lane kernel, matching storeWords.
        packSequential(store.data() + j, store.size() - j, width, out + pos);
        pos += sequentialWords(store.size() - j, width);
    }
    return pos;
}

CodecStatus KeyCodec::decode(const std::uint32_t* in, std::size_t words, std::uint32_t* out,
                             std::size_t& n) {
    if (!isAligned16(in) || !isAligned16(out)) return CodecStatus::kMisaligned;
    if (words < 1) return CodecStatus::kCorrupted;
    const std::size_t capacity = n;
    const std::size_t n1 = in[0];
    // A count that is not a whole number of blocks, or that exceeds the output capacity, cannot
    // come from encode.
    if (n1 % kBlockInts != 0 || n1 > capacity) return CodecStatus::kCorrupted;
    std::size_t pos = 1;
    for (std::size_t done = 0; done < n1; done += kPageInts) {
        pos = decodePage(in, words, pos, out + done, std::min(kPageInts, n1 - done));
        if (pos == 0) return CodecStatus::kCorrupted;
    }
    // The variable-byte part takes every word after the last page and may fill only the capacity
    // left after part A.
    std::size_t tail = capacity - n1;
    const CodecStatus status = variableByteDecode(in + pos, words - pos, false, out + n1, tail);
    if (status != CodecStatus::kOk) return status;
    n = n1 + tail;
    return CodecStatus::kOk;
}

std::size_t KeyCodec::decodePage(const std::uint32_t* in, std::size_t words, std::size_t pos,
                                 std::uint32_t* out, std::size_t count) {
    const std::size_t head = pos;
    if (head >= words) return 0;
    const std::size_t packedStart = alignTo4(head + 1);
    // The count word must lie past the padding of this page's head and inside the input; both
    // bounds are checked before in[countWord] is read.
    const std::size_t countWord = head + std::size_t(in[head]);
    if (countWord < packedStart || countWord >= words) return 0;
    const std::size_t descriptorBytes = in[countWord];
    const std::size_t bitmapWord = countWord + 1 + (descriptorBytes + 3) / 4;
    if (bitmapWord >= words) return 0;
    const std::uint32_t bitmap = in[bitmapWord];
    // Bit 0 would announce a store of gap 1, which encodePage never writes.
    if (bitmap & 1u) return 0;

    // The stores come first: every exception needs its high part.
    std::size_t p = bitmapWord + 1;
    std::array<std::size_t, 33> storeSize{};
    for (unsigned width = 2; width <= 32; ++width) {
        if (!(bitmap & (1u << (width - 1)))) continue;
        if (p >= words) return 0;
        const std::size_t size = in[p++];
        // A page of `count` integers has at most `count` exceptions, so a larger size is rejected
        // before the store is resized.
        if (size > count) return 0;
        const std::size_t need = storeWords(size, width);
        if (need > words - p) return 0;
        std::vector<std::uint32_t>& store = stores_[width];
        // Stores only grow and keep their capacity across pages; storeSize records how many
        // entries of each are valid for this page.
        if (store.size() < size) store.resize(size);
        std::size_t j = 0;
        for (; j + kBlockInts <= size; j += kBlockInts) {
            kernels_.unpack[width](in + p, store.data() + j);
            p += 4 * width;
        }
        unpackSequential(in + p, size - j, width, store.data() + j);
        p += sequentialWords(size - j, width);
        storeSize[width] = size;
    }

    const auto* descriptor = reinterpret_cast<const std::uint8_t*>(in + countWord + 1);
    std::size_t d = 0;
    std::array<std::size_t, 33> storeNext{};
    std::size_t q = packedStart;
    for (std::size_t block = 0; block < count; block += kBlockInts) {
        if (descriptorBytes - d < 2) return 0;
        const unsigned bits = descriptor[d];
        const unsigned exceptions = descriptor[d + 1];
        d += 2;
        // bits above 32 would index past the kernel tables, and the packed blocks must end before
        // the count word.
        if (bits > 32 || 4 * bits > countWord - q) return 0;
        std::uint32_t* v = out + block;
        kernels_.unpack[bits](in + q, v);
        q += 4 * bits;
        if (exceptions == 0) continue;
        if (descriptorBytes - d < 1 + std::size_t(exceptions)) return 0;
        const unsigned maxBits = descriptor[d++];
        // An exception must be wider than the packed width, which also keeps `gap` at 1 or more.
        if (maxBits > 32 || maxBits <= bits) return 0;
        const unsigned gap = maxBits - bits;
        const std::uint8_t* position = descriptor + d;
        d += exceptions;
        if (gap == 1) {
            for (unsigned e = 0; e < exceptions; ++e) {
                if (position[e] >= kBlockInts) return 0;
                // With a gap of 1 the high part is always 1, so only bit `bits` is set.
                v[position[e]] |= 1u << bits;
            }
            continue;
        }
        // The next `exceptions` entries of the gap's store belong to this block, in the same order
        // encodePage pushed them.
        if (storeSize[gap] - storeNext[gap] < exceptions) return 0;
        const std::uint32_t* high = stores_[gap].data() + storeNext[gap];
        storeNext[gap] += exceptions;
        for (unsigned e = 0; e < exceptions; ++e) {
            if (position[e] >= kBlockInts) return 0;
            v[position[e]] |= high[e] << bits;
        }
    }
    // p is the word after the last store, where the next page or the variable-byte tail begins.
    return p;
}

}  // namespace cgel
