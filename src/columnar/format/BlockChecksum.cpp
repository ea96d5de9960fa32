/*
 * Checksums a buffer with four lanes of running sums s and sums of sums t, built from the 16-bit
 * values of each 64-bit word. blockChecksum feeds whole words to addWords in runs of kFoldWords
 * and folds after each run. It then adds the trailing bytes as one zero-padded word, folds twice
 * and combines the lanes. addWords has an SSE2 form and a scalar form, and they must produce the
 * same sums.
 */
#include "columnar/format/BlockChecksum.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cgel {
namespace {

// The fold points are part of the checksum's definition, so changing this count changes every
// checksum.
constexpr std::size_t kFoldWords = 352;

inline std::uint32_t fold(std::uint32_t x) {
    // For example, 0x12345 folds to 0x2345 + 0x1 = 0x2346.
    return (x & 0xFFFF) + (x >> 16);
}

struct Sums {
    std::uint32_t s[4];
    std::uint32_t t[4];
};

// Adds `words` whole 64-bit words (no fold).
#if defined(__SSE2__)
void addWords(Sums& sums, const std::uint8_t* p, std::size_t words) {
    // Lanes k = 0..3 of s and t; each word's four 16-bit values widened to 32 bits.
    __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums.s));
    __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums.t));
    const __m128i zero = _mm_setzero_si128();
    std::size_t i = 0;
    // Two words at a time: t gains (s + a) + (s + a + b) = 2s + 2a + b, s gains a + b.
    for (; i + 2 <= words; i += 2) {
        const __m128i pair = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8 * i));
        const __m128i a = _mm_unpacklo_epi16(pair, zero);
        const __m128i b = _mm_unpackhi_epi16(pair, zero);
        const __m128i sa = _mm_add_epi32(s, a);
        t = _mm_add_epi32(t, _mm_add_epi32(_mm_add_epi32(sa, sa), b));
        s = _mm_add_epi32(sa, b);
    }
    // A leftover single word is added alone. _mm_loadl_epi64 reads only its 8 bytes, so the load
    // does not go past the whole words.
    if (i < words) {
        const __m128i a =
            _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 8 * i)), zero);
        s = _mm_add_epi32(s, a);
        t = _mm_add_epi32(t, s);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums.s), s);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums.t), t);
}
#else
void addWords(Sums& sums, const std::uint8_t* p, std::size_t words) {
    for (std::size_t i = 0; i < words; ++i, p += 8) {
        for (int k = 0; k < 4; ++k) {
            // Building each 16-bit value from its bytes reads it as little-endian on any host,
            // which matches the SSE2 form.
            sums.s[k] += std::uint32_t(p[2 * k]) | std::uint32_t(p[2 * k + 1]) << 8;
            sums.t[k] += sums.s[k];
        }
    }
}
#endif

void foldAll(Sums& sums) {
    for (int k = 0; k < 4; ++k) {
        sums.s[k] = fold(sums.s[k]);
        sums.t[k] = fold(sums.t[k]);
    }
}

}  // namespace

std::uint32_t blockChecksum(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    Sums sums{{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}};
    const std::size_t wholeWords = size / 8;
    std::size_t done = 0;
    for (; done + kFoldWords <= wholeWords; done += kFoldWords) {
        addWords(sums, p + 8 * done, kFoldWords);
        foldAll(sums);
    }
    addWords(sums, p + 8 * done, wholeWords - done);
    const std::size_t rest = size % 8;
    if (rest != 0) {
        std::uint8_t last[8] = {};
        // The trailing bytes are copied into a zeroed word, so no read goes past size.
        std::memcpy(last, p + 8 * wholeWords, rest);
        addWords(sums, last, 1);
        // The padded word may complete a run of 352.
        if ((wholeWords + 1) % kFoldWords == 0) foldAll(sums);
    }
    // After two folds each sum is at most 0xFFFF. The four-lane totals then fit in 18 bits, and
    // one more fold puts each half of the result into 16 bits.
    foldAll(sums);
    foldAll(sums);
    const std::uint32_t a = sums.s[0] + sums.s[1] + sums.s[2] + sums.s[3];
    const std::uint32_t b = sums.t[0] + sums.t[1] + sums.t[2] + sums.t[3];
    return (fold(b) << 16) | fold(a);
}

}  // namespace cgel
