/*
 * Wraps Snappy for column bodies. compressFlat handles one contiguous buffer. compressChain feeds
 * a ChunkChain to Snappy through ChainSource, which walks the chunk list so the chain is never
 * copied into one buffer. uncompressBody reads the length that the body announces and compares it
 * with the destination capacity before any byte is decoded.
 */
#include "columnar/format/SnappyBody.h"

#include <snappy-sinksource.h>
#include <snappy.h>

#include <algorithm>

#include "columnar/format/ChunkChain.h"

namespace cgel {
namespace {

// The chain as a Snappy source: Peek offers the rest of the current chunk, so each full chunk
// is one 64 KiB fragment of the stream and is compressed in place.
class ChainSource final : public snappy::Source {
  public:
    // left_ starts at the chain's total byte count and falls with every Skip; Snappy reads it
    // through Available.
    explicit ChainSource(const ChunkChain& chain)
        : chain_(chain), chunk_(chain.firstChunk()), left_(chain.size()) {}

    size_t Available() const override { return static_cast<size_t>(left_); }

    const char* Peek(size_t* len) override {
        // Steps past chunks that are used up, including empty ones, but stops at the last chunk,
        // so Peek returns a length of 0 there once all bytes are consumed.
        while (offset_ == chain_.usedBytes(chunk_) && chunk_->next != nullptr) {
            chunk_ = chunk_->next;
            offset_ = 0;
        }
        *len = chain_.usedBytes(chunk_) - offset_;
        return reinterpret_cast<const char*>(chunk_->data + offset_);
    }

    // The Snappy Source contract keeps n within Available(), so the walk across chunk boundaries
    // never steps past the last chunk.
    void Skip(size_t n) override {
        left_ -= n;
        while (n > 0) {
            const std::size_t here = std::min(n, chain_.usedBytes(chunk_) - offset_);
            offset_ += here;
            n -= here;
            if (n > 0) {
                chunk_ = chunk_->next;
                offset_ = 0;
            }
        }
    }

  private:
    const ChunkChain& chain_;
    const Chunk* chunk_;
    std::size_t offset_ = 0;
    std::uint64_t left_;
};

}  // namespace

std::size_t maxCompressedLength(std::size_t uncompressed) {
    return snappy::MaxCompressedLength(uncompressed);
}

std::size_t compressFlat(const void* src, std::size_t n, std::uint8_t* dst) {
    std::size_t written = 0;
    snappy::RawCompress(static_cast<const char*>(src), n, reinterpret_cast<char*>(dst), &written);
    return written;
}

std::size_t compressChain(const ChunkChain& chain, std::uint8_t* dst) {
    ChainSource source(chain);
    // The sink does no bounds checks, so dst must hold maxCompressedLength(chain.size()) bytes.
    snappy::UncheckedByteArraySink sink(reinterpret_cast<char*>(dst));
    return snappy::Compress(&source, &sink);
}

UncompressStatus uncompressBody(const std::uint8_t* body, std::size_t n, std::uint8_t* dst,
                                std::size_t capacity, std::size_t& length) {
    const char* compressed = reinterpret_cast<const char*>(body);
    size_t announced = 0;
    if (!snappy::GetUncompressedLength(compressed, n, &announced)) {
        return UncompressStatus::kCorrupted;
    }
    // Rejecting an oversized announced length before RawUncompress keeps the decoder from writing
    // past `capacity`.
    if (announced > capacity) return UncompressStatus::kTooLarge;
    if (!snappy::RawUncompress(compressed, n, reinterpret_cast<char*>(dst))) {
        return UncompressStatus::kCorrupted;
    }
    length = announced;
    return UncompressStatus::kOk;
}

}  // namespace cgel
