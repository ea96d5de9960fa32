/*
 * Packs and unpacks 32-bit integers at a chosen bit width, in two forms. The portable loops take
 * the width at run time; the SSE2 kernels are generated at compile time, one per width, from the
 * Packer and Unpacker templates over the SseOps vector operations. Each namespace's makeKernels
 * fills a PackKernels table with one entry for each width from 0 to 32. That table becomes
 * kPortableKernels and, when the build targets SSE2, kSseKernels, and kernelsFor chooses between
 * them. The SSE2 side handles widths 0 and 32 outside the templates. The sequential functions pack
 * any count of integers into one string of bits without lanes.
 */
#include "columnar/format/BitPacking.h"

#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#define CGEL_HAVE_SSE 1
#else
#define CGEL_HAVE_SSE 0
#endif

namespace cgel {
namespace {

// Shifting a 32-bit 1 by 32 is undefined, so b of 32 or more returns all ones. For example, b=5
// gives 0x1F.
constexpr std::uint32_t lowMask(unsigned b) {
    return b >= 32 ? ~0u : (1u << b) - 1;
}

// The portable kernels: plain loops over lanes and slots with the width as a run-time value.
// They are the reference the SIMD kernels are tested against, so they stay simple.
namespace portable {

// Each lane is built in its own 64-bit accumulator. A value is ORed in at the current fill, and
// when 32 or more bits are filled the low word goes to the lane's next word (stride 4) and the
// rest shifts down. For example, at b=12, slots 0 and 1 fill 24 bits and slot 2 brings the fill to
// 36, so word 0 is stored and 4 bits carry over. The 64-bit accumulator holds at most 31 leftover
// bits plus one value. Because 32·b is a multiple of 32, no partial word is left at the end of a
// lane.
void pack(const std::uint32_t* in, std::uint32_t* out, unsigned b) {
    if (b == 0) return;
    const std::uint64_t mask = lowMask(b);
    for (unsigned lane = 0; lane < 4; ++lane) {
        std::uint64_t acc = 0;
        unsigned filled = 0;
        std::uint32_t* dst = out + lane;
        for (unsigned slot = 0; slot < 32; ++slot) {
            acc |= (in[4 * slot + lane] & mask) << filled;
            filled += b;
            if (filled >= 32) {
                *dst = static_cast<std::uint32_t>(acc);
                dst += 4;
                acc >>= 32;
                filled -= 32;
            }
        }
    }
}

// A word is loaded only when fewer than b bits remain, so the accumulator holds a whole value
// before it is masked. At width 0 the load never happens and every output is 0.
void unpack(const std::uint32_t* in, std::uint32_t* out, unsigned b) {
    const std::uint64_t mask = lowMask(b);
    for (unsigned lane = 0; lane < 4; ++lane) {
        std::uint64_t acc = 0;
        unsigned filled = 0;
        const std::uint32_t* src = in + lane;
        for (unsigned slot = 0; slot < 32; ++slot) {
            if (filled < b) {
                acc |= std::uint64_t(*src) << filled;
                src += 4;
                filled += 32;
            }
            out[4 * slot + lane] = static_cast<std::uint32_t>(acc & mask);
            acc >>= b;
            filled -= b;
        }
    }
}

// The integer that integer i of a block is coded against: the last of the preceding group of 4.
inline std::uint32_t reference(const std::uint32_t* x, std::size_t i, std::uint32_t prev) {
    // For example, i=9 is coded against x[7], and i=2 against prev.
    return i < 4 ? prev : x[i / 4 * 4 - 1];
}

void packDelta(const std::uint32_t* in, std::uint32_t* out, std::uint32_t prev, unsigned b) {
    // At width 32 the integers themselves are stored, not their differences, so decoding such a
    // block does not need prev.
    if (b == 32) {
        std::memcpy(out, in, kBlockInts * sizeof(std::uint32_t));
        return;
    }
    std::uint32_t d[kBlockInts];
    // Differences wrap modulo 2^32, so a falling sequence produces large differences and a wide
    // block.
    for (std::size_t i = 0; i < kBlockInts; ++i) d[i] = in[i] - reference(in, i, prev);
    pack(d, out, b);
}

void unpackDelta(const std::uint32_t* in, std::uint32_t* out, std::uint32_t prev, unsigned b) {
    unpack(in, out, b);
    if (b == 32) return;
    // The loop runs in ascending i, so each reference read from out has already been restored. For
    // example, i=4..7 add out[3], which was finished with the first group.
    for (std::size_t i = 0; i < kBlockInts; ++i) out[i] += reference(out, i, prev);
}

std::uint32_t maxDeltaWidth(const std::uint32_t* in, std::uint32_t prev) {
    std::uint32_t acc = 0;
    // The OR of the differences has the same bit width as the widest difference, which gives the
    // block's width without any comparisons.
    for (std::size_t i = 0; i < kBlockInts; ++i) acc |= in[i] - reference(in, i, prev);
    return bitWidth(acc);
}

// These wrappers give the run-time kernels the signatures the table needs, with the width fixed as
// a template argument.
template <unsigned B>
void packWidth(const std::uint32_t* in, std::uint32_t* out) {
    pack(in, out, B);
}
template <unsigned B>
void unpackWidth(const std::uint32_t* in, std::uint32_t* out) {
    unpack(in, out, B);
}
template <unsigned B>
void packDeltaWidth(const std::uint32_t* in, std::uint32_t* out, std::uint32_t prev) {
    packDelta(in, out, prev, B);
}
template <unsigned B>
void unpackDeltaWidth(const std::uint32_t* in, std::uint32_t* out, std::uint32_t prev) {
    unpackDelta(in, out, prev, B);
}

// The expansion covers B from 0 to 32, so index b of each array holds the kernel for width b.
template <std::size_t... B>
constexpr PackKernels makeKernels(std::index_sequence<B...>) {
    return PackKernels{{&packWidth<B>...},
                       {&unpackWidth<B>...},
                       {&packDeltaWidth<B>...},
                       {&unpackDeltaWidth<B>...},
                       &maxDeltaWidth};
}

}  // namespace portable

const PackKernels kPortableKernels = portable::makeKernels(std::make_index_sequence<33>());

#if CGEL_HAVE_SSE
// The SSE2 kernels: one fully unrolled function per width, generated from the templates below
// over these vector operations.
struct SseOps {
    using V = __m128i;
    static V load(const std::uint32_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    static void store(std::uint32_t* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static V splat(std::uint32_t x) { return _mm_set1_epi32(static_cast<int>(x)); }
    static V zero() { return _mm_setzero_si128(); }
    template <unsigned K>
    static V shr(V v) {
        return _mm_srli_epi32(v, K);
    }
    template <unsigned K>
    static V shl(V v) {
        return _mm_slli_epi32(v, K);
    }
    static V bitAnd(V x, V y) { return _mm_and_si128(x, y); }
    static V bitOr(V x, V y) { return _mm_or_si128(x, y); }
    static V add(V x, V y) { return _mm_add_epi32(x, y); }
    static V sub(V x, V y) { return _mm_sub_epi32(x, y); }
    // The shuffle control 0xFF copies lane 3 into every lane, which gives each lane the last
    // integer of the previous group of four.
    static V lastLane(V v) { return _mm_shuffle_epi32(v, 0xFF); }
    static std::uint32_t orLanes(V v) {
        // Swapping halves (0x4E) and then neighbouring lanes (0xB1) leaves the OR of all four
        // lanes in lane 0.
        v = _mm_or_si128(v, _mm_shuffle_epi32(v, 0x4E));
        v = _mm_or_si128(v, _mm_shuffle_epi32(v, 0xB1));
        return static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
    }
};

// Packs 32 vectors (128 integers) at width B, 0 < B < 32. With Delta each vector is first
// replaced by its difference from the last lane of the previous vector.
template <class Ops, unsigned B, bool Delta>
struct Packer {
    using V = typename Ops::V;
    // acc is the output word being filled. prev is the last input vector, used only with Delta.
    // mask holds the low B bits, used only without Delta.
    struct State {
        V acc;
        V prev;
        V mask;
    };

    template <std::size_t S>
    static inline void step(const std::uint32_t* in, std::uint32_t* out, State& st) {
        // Each position is a compile-time constant: vector S starts at bit S·B of every lane. For
        // example, at B=12 and S=2 that is bit 24, so the vector sits in word 0 at offset 24 and
        // spills 4 bits into word 1.
        constexpr unsigned bit = S * B, word = bit / 32, off = bit % 32;
        V v = Ops::load(in + 4 * S);
        if constexpr (Delta) {
            const V x = v;
            // The raw input is kept as the next reference because differences are taken between
            // inputs, not between differences. No mask is applied on this path, so each difference
            // must already fit in B bits.
            v = Ops::sub(v, Ops::lastLane(st.prev));
            st.prev = x;
        } else {
            v = Ops::bitAnd(v, st.mask);
        }
        // At offset 0 the vector starts a new word, so it replaces acc; this clears bits left over
        // from a word that ended exactly at bit 32.
        if constexpr (off == 0) {
            st.acc = v;
        } else {
            st.acc = Ops::bitOr(st.acc, Ops::template shl<off>(v));
        }
        // The word is complete when the value reaches or crosses bit 32. When it crosses, the high
        // bits are carried into the new acc by shifting right 32−off. For example, at B=12 and
        // off=24, shifting right by 8 carries the top 4 bits.
        if constexpr (off + B >= 32) {
            Ops::store(out + 4 * word, st.acc);
            if constexpr (off + B > 32) st.acc = Ops::template shr<32 - off>(v);
        }
    }

    // The fold expression unrolls the 32 steps in order. The order matters because acc and prev
    // pass from each step to the next.
    template <std::size_t... S>
    static inline void run(const std::uint32_t* in, std::uint32_t* out, State& st,
                           std::index_sequence<S...>) {
        (step<S>(in, out, st), ...);
    }

    static void pack(const std::uint32_t* in, std::uint32_t* out, std::uint32_t prev) {
        // prev is splatted so that lastLane gives it to the first vector; the plain path passes 0,
        // which it never uses.
        State st{Ops::zero(), Ops::splat(prev), Ops::splat(lowMask(B))};
        run(in, out, st, std::make_index_sequence<32>());
    }
};

// Unpacks 4·B words into 32 vectors, 0 < B < 32. With Delta each vector is a difference to
// add to the last lane of the previous (decoded) vector.
template <class Ops, unsigned B, bool Delta>
struct Unpacker {
    using V = typename Ops::V;
    // word holds the current four lane words. It is loaded one step ahead of the values it
    // supplies.
    struct State {
        V word;
        V prev;
        V mask;
        V rel[4];  // differences summed within the current group of four vectors
    };

    template <std::size_t S>
    static inline void step(const std::uint32_t* in, std::uint32_t* out, State& st) {
        constexpr unsigned bit = S * B, word = bit / 32, off = bit % 32;
        V v;
        // There are three cases. If the value lies inside the current word, it is shifted and
        // masked. If it ends exactly at the word's end, the shift alone clears the other bits. If
        // it crosses into the next word, its high part is ORed in from that word.
        if constexpr (off + B < 32) {
            v = Ops::bitAnd(Ops::template shr<off>(st.word), st.mask);
        } else if constexpr (off + B == 32) {
            v = Ops::template shr<off>(st.word);
            // Vector 31 always ends exactly at the end of word 4·B−1. Skipping the load there
            // keeps reads within the 4·B words.
            if constexpr (S + 1 < 32) st.word = Ops::load(in + 4 * (word + 1));
        } else {
            const V low = Ops::template shr<off>(st.word);
            st.word = Ops::load(in + 4 * (word + 1));
            v = Ops::bitAnd(Ops::bitOr(low, Ops::template shl<32 - off>(st.word)), st.mask);
        }
        if constexpr (Delta) {
            prefixSum<S>(out, st, v);
        } else {
            Ops::store(out + 4 * S, v);
        }
    }

    // Rebuilds four vectors at a time: their sums relative to the vector before the group
    // are formed off the carried chain, so the chain costs one shuffle and one add per group
    // instead of per vector.
    template <std::size_t S>
    static inline void prefixSum(std::uint32_t* out, State& st, V d) {
        constexpr std::size_t k = S % 4;
        if constexpr (k == 0) {
            st.rel[0] = d;
        } else {
            // Vector k's value is d plus lane 3 of vector k−1. So rel[k], which is that value
            // minus the group base, equals d plus lane 3 of rel[k−1].
            st.rel[k] = Ops::add(d, Ops::lastLane(st.rel[k - 1]));
        }
        // base is lane 3 of the previous group's last vector, and it is added to all four rel
        // values only after the fourth one is ready. The 32 vectors make 8 whole groups, so every
        // vector gets stored.
        if constexpr (k == 3) {
            const V base = Ops::lastLane(st.prev);
            for (std::size_t j = 0; j < 4; ++j) {
                Ops::store(out + 4 * (S - 3 + j), Ops::add(st.rel[j], base));
            }
            st.prev = Ops::add(st.rel[3], base);
        }
    }

    template <std::size_t... S>
    static inline void run(const std::uint32_t* in, std::uint32_t* out, State& st,
                           std::index_sequence<S...>) {
        (step<S>(in, out, st), ...);
    }

    static void unpack(const std::uint32_t* in, std::uint32_t* out, std::uint32_t prev) {
        // The first word is loaded up front. rel starts zeroed, and each entry is written before
        // it is read.
        State st{Ops::load(in), Ops::splat(prev), Ops::splat(lowMask(B)), {}};
        run(in, out, st, std::make_index_sequence<32>());
    }
};

// Width 0 writes nothing; width 32 is a plain copy (for deltas too: the codec then stores the
// integers themselves, not their differences).
template <class Ops, unsigned B>
void packPlain(const std::uint32_t* in, std::uint32_t* out) {
    if constexpr (B == 32) {
        std::memcpy(out, in, 128 * sizeof(std::uint32_t));
    } else if constexpr (B > 0) {
        Packer<Ops, B, false>::pack(in, out, 0);
    }
}

template <class Ops, unsigned B>
void unpackPlain(const std::uint32_t* in, std::uint32_t* out) {
    if constexpr (B == 32) {
        std::memcpy(out, in, 128 * sizeof(std::uint32_t));
    } else if constexpr (B == 0) {
        // Width 0 decodes to zeros without reading any input.
        std::memset(out, 0, 128 * sizeof(std::uint32_t));
    } else {
        Unpacker<Ops, B, false>::unpack(in, out, 0);
    }
}

template <class Ops, unsigned B>
void packDelta(const std::uint32_t* in, std::uint32_t* out, std::uint32_t prev) {
    if constexpr (B == 32) {
        std::memcpy(out, in, 128 * sizeof(std::uint32_t));
    } else if constexpr (B > 0) {
        Packer<Ops, B, true>::pack(in, out, prev);
    }
}

template <class Ops, unsigned B>
void unpackDelta(const std::uint32_t* in, std::uint32_t* out, std::uint32_t prev) {
    if constexpr (B == 32) {
        std::memcpy(out, in, 128 * sizeof(std::uint32_t));
    } else if constexpr (B == 0) {
        // At width 0 every difference is 0, so every integer equals prev. This matches a width-0
        // pack writing nothing.
        const typename Ops::V v = Ops::splat(prev);
        for (std::size_t s = 0; s < 32; ++s) Ops::store(out + 4 * s, v);
    } else {
        Unpacker<Ops, B, true>::unpack(in, out, prev);
    }
}

template <class Ops>
std::uint32_t maxDeltaWidth(const std::uint32_t* in, std::uint32_t prev) {
    using V = typename Ops::V;
    // Uses the same differences as Packer's Delta path: each vector minus lane 3 of the one
    // before, starting from prev. These are ORed across vectors and then across lanes.
    V last = Ops::splat(prev);
    V acc = Ops::zero();
    for (std::size_t s = 0; s < 32; ++s) {
        const V x = Ops::load(in + 4 * s);
        acc = Ops::bitOr(acc, Ops::sub(x, Ops::lastLane(last)));
        last = x;
    }
    return bitWidth(Ops::orLanes(acc));
}

template <class Ops, std::size_t... B>
constexpr PackKernels makeKernels(std::index_sequence<B...>) {
    return PackKernels{{&packPlain<Ops, B>...},
                       {&unpackPlain<Ops, B>...},
                       {&packDelta<Ops, B>...},
                       {&unpackDelta<Ops, B>...},
                       &maxDeltaWidth<Ops>};
}

const PackKernels kSseKernels = makeKernels<SseOps>(std::make_index_sequence<33>());
#endif

}  // namespace

bool simdPathAvailable(SimdPath path) {
    // CGEL_HAVE_SSE is fixed at compile time, so no processor check runs. Without SSE2 in the
    // build, only kPortable is reported as available.
    return path == SimdPath::kPortable || CGEL_HAVE_SSE;
}

SimdPath bestSimdPath() {
    return CGEL_HAVE_SSE ? SimdPath::kSse : SimdPath::kPortable;
}

const char* simdPathName(SimdPath path) {
    return path == SimdPath::kSse ? "sse" : "portable";
}

const PackKernels& kernelsFor(SimdPath path) {
#if CGEL_HAVE_SSE
    if (path == SimdPath::kSse) return kSseKernels;
#endif
    (void)path;
    return kPortableKernels;
}

std::size_t sequentialWords(std::size_t count, unsigned width) {
    // Rounds count·width bits up to whole words. For example, 10 integers at width 5 are 50 bits,
    // which is 2 words.
    return (count * width + 31) / 32;
}

void packSequential(const std::uint32_t* in, std::size_t count, unsigned width,
                    std::uint32_t* out) {
    // Uses the same accumulator as the lane kernels, but on a single string of bits. At width 0
    // nothing is written.
    const std::uint64_t mask = lowMask(width);
    std::uint64_t acc = 0;
    unsigned filled = 0;
    for (std::size_t j = 0; j < count; ++j) {
        acc |= (in[j] & mask) << filled;
        filled += width;
        if (filled >= 32) {
            *out++ = static_cast<std::uint32_t>(acc);
            acc >>= 32;
            filled -= 32;
        }
    }
    // acc holds nothing above filled, so the trailing partial word is stored with its high bits
    // zero.
    if (filled > 0) *out = static_cast<std::uint32_t>(acc);
}

void unpackSequential(const std::uint32_t* in, std::size_t count, unsigned width,
                      std::uint32_t* out) {
    const std::uint64_t mask = lowMask(width);
    std::uint64_t acc = 0;
    unsigned filled = 0;
    for (std::size_t j = 0; j < count; ++j) {
        // A word is loaded only when fewer than width bits remain, so exactly
        // sequentialWords(count, width) words are read.
        if (filled < width) {
            acc |= std::uint64_t(*in++) << filled;
            filled += 32;
        }
        out[j] = static_cast<std::uint32_t>(acc & mask);
        acc >>= width;
        filled -= width;
    }
}

}  // namespace cgel
