// blockChecksum: the 32-bit checksum of every compressed unit of a CGel file (meta-stream
// chunks and column bodies).
//
// The data are read as little-endian 64-bit words (the last one padded with zero bytes), each
// split into four 16-bit values; four running sums s0..s3 and four sums of sums t0..t3 start
// at 0xFFFF and are folded (x = low 16 bits + high part) after every complete run of 352
// words. At the end each is folded twice; the result holds the folded sum of t0..t3 in its
// high half and the folded sum of s0..s3 in its low half. An empty buffer gives 0xFFFFFFFF.
// A pure function; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cgel {

std::uint32_t blockChecksum(const void* data, std::size_t size);

}  // namespace cgel
