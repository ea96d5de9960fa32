// KeyCodec: the codec of unsorted key columns ("CompositeCodec" of "SIMDFastPFor" with
// 128-integer blocks and "VariableByte"), word-for-word compatible with the streams of the
// CGel format. docs/cgel-format.md describes the words.
//
// Stream: part A = the integers of the whole blocks of 128 in patched frame-of-reference
// coding, in pages of up to 65,536 integers; part B = the remaining (fewer than 128)
// integers in variable-byte coding. Each block is bit-packed at the width that the cost rule
// picks; the wider values ("exceptions") keep their high parts in per-page stores.
//
// Not thread-safe (scratch buffers); one object per thread. See IntegerCodec for the contract.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "columnar/format/IntegerCodec.h"

namespace cgel {

class KeyCodec final : public IntegerCodec {
  public:
    static constexpr std::size_t kPageInts = 65536;

    explicit KeyCodec(SimdPath path = bestSimdPath());

    CodecStatus encode(const std::uint32_t* in, std::size_t n, std::uint32_t* out,
                       std::size_t& words) override;
    CodecStatus decode(const std::uint32_t* in, std::size_t words, std::uint32_t* out,
                       std::size_t& n) override;
    const char* name() const override { return "KeyCodec"; }

  private:
    // Encodes one page of `count` integers (a multiple of 128) at out[pos]; returns the word
    // index after it, or 0 when the capacity is too small.
    std::size_t encodePage(const std::uint32_t* in, std::size_t count, std::uint32_t* out,
                           std::size_t pos, std::size_t capacity);
    // Decodes the page that starts at in[pos] into `count` integers; returns the word index
    // after it, or 0 when the page is corrupted.
    std::size_t decodePage(const std::uint32_t* in, std::size_t words, std::size_t pos,
                           std::uint32_t* out, std::size_t count);

    const PackKernels& kernels_;
    std::vector<std::uint8_t> descriptor_;
    // Exception high parts of one page, by width 0..32 (2..32 used).
    std::array<std::vector<std::uint32_t>, 33> stores_;
};

}  // namespace cgel
