// ChunkChain: the buffer that gathers the encoded text values of one text column of one
// block, as a singly linked chain of 64 KiB chunks, so that no per-row allocation happens.
//
// Chunks come from a ChunkPool shared by all the chains of one worker: a chain takes a chunk
// from the pool when it has one, else from the heap, and gives its chunks back on reset() and
// destruction. The pool frees its chunks when it is destroyed; it must outlive its chains.
//
// Every chunk but the last of a chain is full, so a chain's bytes are its chunks' data areas
// in order followed by the used part of the last one (see fragments()).
//
// Neither class is thread-safe; a pool and its chains belong to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cgel {

constexpr std::size_t kChunkDataSize = 65536;

struct Chunk {
    Chunk* next;
    std::uint8_t data[kChunkDataSize];
};

class ChunkPool {
  public:
    ChunkPool() = default;
    ChunkPool(const ChunkPool&) = delete;
    ChunkPool& operator=(const ChunkPool&) = delete;
    ~ChunkPool();

    // A chunk with next == null: from the pool, else newly allocated (std::bad_alloc on failure).
    Chunk* take();
    // Gives back the list starting at `first` (linked by next).
    void give(Chunk* first);
    std::size_t pooled() const { return pooled_; }

  private:
    Chunk* free_ = nullptr;
    std::size_t pooled_ = 0;
};

class ChunkChain {
  public:
    explicit ChunkChain(ChunkPool& pool);
    ChunkChain(const ChunkChain&) = delete;
    ChunkChain& operator=(const ChunkChain&) = delete;
    ~ChunkChain();

    // Copies n bytes at the write position: fills the current chunk, then whole new chunks,
    // then a last partial one.
    void append(const void* bytes, std::size_t n);
    // Gives every chunk back to the pool and starts again with one empty chunk.
    void reset();

    // Bytes appended since the last reset.
    std::uint64_t size() const {
        return std::uint64_t(kChunkDataSize) * chunks_ - std::uint64_t(end_ - write_);
    }
    std::size_t chunkCount() const { return chunks_; }

    // Calls f(const std::uint8_t* data, std::size_t n) for each chunk's used bytes, in order.
    template <class F>
    void fragments(F&& f) const {
        for (const Chunk* c = first_; c != nullptr; c = c->next) {
            f(static_cast<const std::uint8_t*>(c->data), usedBytes(c));
        }
    }
    const Chunk* firstChunk() const { return first_; }
    std::size_t usedBytes(const Chunk* c) const {
        return c == last_ ? std::size_t(write_ - last_->data) : kChunkDataSize;
    }

  private:
    void addChunk();

    ChunkPool& pool_;
    Chunk* first_ = nullptr;
    Chunk* last_ = nullptr;
    std::uint8_t* write_ = nullptr;  // write position in last_
    std::uint8_t* end_ = nullptr;    // end of last_'s data area
    std::size_t chunks_ = 0;
};

// One text value as the statistics see it.
struct ChainText {
    bool missing = true;
    std::uint32_t units = 0;             // length in UTF-16 code units
    const std::uint8_t* head = nullptr;  // the first min(units, 40) units, little-endian
};

// Reads the text values of a chain in order. The head of a value is contiguous: a pointer into
// the chunk when its first min(units, 40) units lie in one chunk, else a copy gathered into the
// iterator's scratch area; it stays valid until the next call. The chain must not change while
// it is iterated.
class ChainTextIterator {
  public:
    static constexpr std::size_t kHeadUnits = 40;

    explicit ChainTextIterator(const ChunkChain& chain);

    // The next value; false at the end of the chain, or when the bytes left do not form a
    // whole value (then malformed() is true).
    bool next(ChainText& text);
    bool malformed() const { return malformed_; }

  private:
    // Copies n bytes from the read position to dst (null: skips them); false past the end.
    bool read(std::uint8_t* dst, std::uint64_t n);
    std::size_t available() const { return chunk_ ? chain_.usedBytes(chunk_) - offset_ : 0; }

    const ChunkChain& chain_;
    const Chunk* chunk_;
    std::size_t offset_ = 0;
    bool malformed_ = false;
    std::uint8_t scratch_[2 * kHeadUnits];
};

}  // namespace cgel
