// Bit-packing kernels shared by the two key codecs.
//
// A kernel works on one block of 128 integers laid out in four interleaved lanes: integer i
// belongs to lane i mod 4 at slot i div 4, each lane is a string of 32·b bits (slot s at bits
// s·b .. s·b+b−1, least significant bit first) and the lanes' words are interleaved, word k of
// lanes 0..3 then word k+1 of lanes 0..3. A block at width b therefore takes exactly 4·b words.
//
// Two implementations produce identical words: portable loops with the width as a run-time
// value (the reference), and SSE2 kernels unrolled per width (SSE2 is the x86-64 baseline, so
// they need no run-time check). kernelsFor() hands out the table of either. Kernels never read
// or write outside the 128 integers and 4·b words they are given; pointers need no alignment.
// The tables are immutable and safe to use from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cgel {

// Which implementation of the kernels a codec uses.
enum class SimdPath {
    kPortable,  // plain C++, any processor
    kSse,       // SSE2 intrinsics (x86-64 only)
};

// The fastest path this build and processor support.
SimdPath bestSimdPath();
// Whether `path` is available in this build (kSse only on x86-64).
bool simdPathAvailable(SimdPath path);
const char* simdPathName(SimdPath path);

constexpr std::size_t kBlockInts = 128;

// bits(v): 0 for 0, else the position of the highest set bit plus 1.
inline std::uint32_t bitWidth(std::uint32_t v) {
    return static_cast<std::uint32_t>(63 - __builtin_clzll((std::uint64_t(v) << 1) | 1));
}

struct PackKernels {
    // 128 integers -> 4·b words; only the low b bits of each integer are kept.
    void (*pack[33])(const std::uint32_t* in, std::uint32_t* out);
    // 4·b words -> 128 integers of b bits.
    void (*unpack[33])(const std::uint32_t* in, std::uint32_t* out);
    // 128 integers -> 4·b words of their "max-4" differences: integer i minus the last integer
    // of the preceding group of 4, `prev` standing for the integer before in[0]. The differences
    // must fit in b bits (see maxDeltaWidth).
    void (*packDelta[33])(const std::uint32_t* in, std::uint32_t* out, std::uint32_t prev);
    // The inverse: 4·b words of differences -> 128 integers, given the integer before out[0].
    void (*unpackDelta[33])(const std::uint32_t* in, std::uint32_t* out, std::uint32_t prev);
    // bits of the OR of the 128 max-4 differences of in[0..128), `prev` as above.
    std::uint32_t (*maxDeltaWidth)(const std::uint32_t* in, std::uint32_t prev);
};

// The kernel table of `path`; falls back to the portable table when `path` is unavailable.
const PackKernels& kernelsFor(SimdPath path);

// Sequential packing (exception stores): `count` integers at width w form one string of
// count·w bits, least significant bit first, in ceil(count·w/32) words. The unused high bits of
// the last word are written as 0 and ignored when reading.
std::size_t sequentialWords(std::size_t count, unsigned width);
void packSequential(const std::uint32_t* in, std::size_t count, unsigned width, std::uint32_t* out);
void unpackSequential(const std::uint32_t* in, std::size_t count, unsigned width,
                      std::uint32_t* out);

}  // namespace cgel
