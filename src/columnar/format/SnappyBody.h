// Snappy bodies: the compressed form of every column block and meta-stream chunk of a CGel
// file (Snappy raw format: a varint of the uncompressed length, then Snappy tags).
//
// A flat buffer or a whole ChunkChain is compressed into one body; a chain is fed to Snappy
// as one stream whose fragments are its chunks. Decompression reads the announced length and
// checks it against the destination before decoding; a body whose length does not fit, or
// whose tags do not decode, is reported and nothing is written past the destination.
// Stateless functions; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cgel {

class ChunkChain;

// The most bytes a body of `uncompressed` bytes can take.
std::size_t maxCompressedLength(std::size_t uncompressed);

// Compresses n bytes into dst (room for maxCompressedLength(n) bytes); returns the body size.
std::size_t compressFlat(const void* src, std::size_t n, std::uint8_t* dst);

// Compresses the chain's bytes into dst (room for maxCompressedLength(chain.size()) bytes);
// returns the body size.
std::size_t compressChain(const ChunkChain& chain, std::uint8_t* dst);

enum class UncompressStatus {
    kOk,
    kTooLarge,   // the announced length exceeds the destination's capacity
    kCorrupted,  // the length or the tags do not decode
};

// Decodes a body of n bytes into dst of `capacity` bytes; on kOk `length` is the size
// decoded.
UncompressStatus uncompressBody(const std::uint8_t* body, std::size_t n, std::uint8_t* dst,
                                std::size_t capacity, std::size_t& length);

}  // namespace cgel
