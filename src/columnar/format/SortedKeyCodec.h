// SortedKeyCodec: the codec of ascending and descending key columns ("CompositeCodec" of
// "SIMDBinaryPacking" with differential coding and "VariableByteDelta"), word-for-word
// compatible with the streams of the CGel format. docs/cgel-format.md describes the words.
//
// Stream: part A = the whole blocks of 128, each integer coded as its difference from the last
// integer of the preceding group of 4 and each block packed at the width of its largest
// difference (a block needing 32 bits holds the integers themselves), in groups of 16 blocks
// led by their width bytes; part B = the remaining integers as variable-byte differences.
// Lossless on any input, ascending or not; compact on ascending input.
//
// Not thread-safe by contract (see IntegerCodec); one object per thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "columnar/format/IntegerCodec.h"

namespace cgel {

class SortedKeyCodec final : public IntegerCodec {
  public:
    // The three words after the count: padding that a decoder checks.
    static constexpr std::uint32_t kCookie = 123456;
    static constexpr std::size_t kGroupBlocks = 16;

    explicit SortedKeyCodec(SimdPath path = bestSimdPath());

    CodecStatus encode(const std::uint32_t* in, std::size_t n, std::uint32_t* out,
                       std::size_t& words) override;
    CodecStatus decode(const std::uint32_t* in, std::size_t words, std::uint32_t* out,
                       std::size_t& n) override;
    const char* name() const override { return "SortedKeyCodec"; }

  private:
    const PackKernels& kernels_;
};

}  // namespace cgel
