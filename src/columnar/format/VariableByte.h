// Variable-byte coding of the integers that follow the last whole block of 128 in a key
// stream (both key codecs end their streams with it).
//
// An integer v takes 1 to 5 bytes of 7 bits each, least significant group first; only the
// last byte of an integer has 0x80 added. The bytes of all integers are concatenated in memory
// order into 32-bit little-endian words, and zero bytes fill the last word. With delta coding
// each integer is replaced by its difference from the previous one (modulo 2^32, starting
// from 0). There is no header and no count: a decoder counts the terminator bytes.
// Stateless functions; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "columnar/format/IntegerCodec.h"

namespace cgel {

// Encodes n integers at out[pos], within `capacity` words of out; on kOk `words` is the
// stream's length, pos + the words written. kOutputTooSmall when they do not fit.
CodecStatus appendVariableByte(const std::uint32_t* in, std::size_t n, bool delta,
                               std::uint32_t* out, std::size_t pos, std::size_t capacity,
                               std::size_t& words);

// Decodes `words` words. On entry `n` is the capacity of out, on success the count decoded.
// kCorrupted when more integers than the capacity are present, an integer runs past 5 bytes,
// or the stream ends inside an integer that has non-zero bytes.
CodecStatus variableByteDecode(const std::uint32_t* in, std::size_t words, bool delta,
                               std::uint32_t* out, std::size_t& n);

}  // namespace cgel
