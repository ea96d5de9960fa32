/*
 * Keeps a free list of 64 KiB chunks, appends bytes across a chain of them and reads the chain
 * back as length-prefixed UTF-16 text values. A chain holds at least one chunk from construction
 * and after reset(), so the iterator can start at firstChunk(). The pool frees only chunks on its
 * free list; chains return theirs on reset and destruction. The iterator reads a value in place
 * when it lies in one chunk and byte by byte otherwise.
 */
#include "columnar/format/ChunkChain.h"

#include <algorithm>
#include <cstring>

#include "host/TextValue.h"

namespace cgel {

ChunkPool::~ChunkPool() {
    while (free_ != nullptr) {
        Chunk* next = free_->next;
        delete free_;
        free_ = next;
    }
}

Chunk* ChunkPool::take() {
    Chunk* c = free_;
    if (c == nullptr) {
        c = new Chunk;
    } else {
        free_ = c->next;
        --pooled_;
    }
    c->next = nullptr;
    return c;
}

// Pushes each chunk onto the front of the free list, reversing the given order.
void ChunkPool::give(Chunk* first) {
    while (first != nullptr) {
        Chunk* next = first->next;
        first->next = free_;
        free_ = first;
        ++pooled_;
        first = next;
    }
}

ChunkChain::ChunkChain(ChunkPool& pool) : pool_(pool) {
    addChunk();
}

ChunkChain::~ChunkChain() {
    pool_.give(first_);
}

void ChunkChain::addChunk() {
    Chunk* c = pool_.take();
    if (last_ == nullptr) {
        first_ = c;
    } else {
        last_->next = c;
    }
    last_ = c;
    write_ = c->data;
    end_ = c->data + kChunkDataSize;
    ++chunks_;
}

void ChunkChain::append(const void* bytes, std::size_t n) {
    const auto* src = static_cast<const std::uint8_t*>(bytes);
    while (n > 0) {
        // A chunk is added only when more bytes are due, so filling a chunk exactly leaves write_
        // == end_. Example: 70000 bytes into an empty chain put 4464 in a second chunk, and size()
        // gives 2*65536 - 61072.
        if (write_ == end_) addChunk();
        const std::size_t take = std::min(n, std::size_t(end_ - write_));
        std::memcpy(write_, src, take);
        write_ += take;
        src += take;
        n -= take;
    }
}

void ChunkChain::reset() {
    pool_.give(first_);
    first_ = last_ = nullptr;
    chunks_ = 0;
    addChunk();
}

ChainTextIterator::ChainTextIterator(const ChunkChain& chain)
    : chain_(chain), chunk_(chain.firstChunk()) {}

bool ChainTextIterator::read(std::uint8_t* dst, std::uint64_t n) {
    while (n > 0) {
        if (available() == 0) {
            if (chunk_->next == nullptr) return false;
            chunk_ = chunk_->next;
            offset_ = 0;
            continue;
        }
        const std::size_t take = std::size_t(std::min<std::uint64_t>(n, available()));
        if (dst != nullptr) {
            std::memcpy(dst, chunk_->data + offset_, take);
            dst += take;
        }
        offset_ += take;
        n -= take;
    }
    return true;
}

bool ChainTextIterator::next(ChainText& text) {
    // Once malformed, the iterator stays ended.
    if (malformed_) return false;
    if (available() == 0 && chunk_->next != nullptr) {
        chunk_ = chunk_->next;
        offset_ = 0;
    }
    if (available() == 0) return false;

    // Most values lie whole in the current chunk: read them in place.
    {
        const std::uint8_t* at = chunk_->data + offset_;
        std::uint32_t prefixValue = 0;
        const std::size_t prefix = textvalue::readPrefix(at, available(), prefixValue);
        // When the value does not fit, offset_ is unchanged and the slow path below parses the
        // prefix again.
        if (prefix != 0) {
            const std::size_t units = prefixValue == 0 ? 0 : prefixValue - 1;
            if (available() - prefix >= 2 * units) {
                text.missing = prefixValue == 0;
                text.units = std::uint32_t(units);
                text.head = prefixValue == 0 ? nullptr : at + prefix;
                offset_ += prefix + 2 * units;
                return true;
            }
        }
    }

    // The length prefix may straddle two chunks.
    std::uint32_t prefixValue = 0;
    bool prefixEnded = false;
    // 7 bits per prefix byte, low group first; bit 7 ends the prefix, so 0x80 alone is value 0, a
    // missing text, and value v means v - 1 units.
    for (std::size_t i = 0; i < textvalue::kMaxPrefixBytes && !prefixEnded; ++i) {
        std::uint8_t byte;
        if (!read(&byte, 1)) break;
        prefixValue |= std::uint32_t(byte & 0x7F) << (7 * i);
        prefixEnded = (byte & 0x80) != 0;
    }
    if (!prefixEnded) {
        malformed_ = true;
        return false;
    }
    if (prefixValue == 0) {
        text = ChainText{};
        return true;
    }

    text.missing = false;
    text.units = prefixValue - 1;
    const std::size_t headBytes = 2 * std::min<std::size_t>(text.units, kHeadUnits);
    if (available() == 0 && chunk_->next != nullptr) {
        chunk_ = chunk_->next;
        offset_ = 0;
    }
    bool whole;
    if (available() >= headBytes) {
        text.head = chunk_->data + offset_;
        whole = read(nullptr, 2 * std::uint64_t(text.units));
    } else {
        text.head = scratch_;
        whole =
            read(scratch_, headBytes) && read(nullptr, 2 * std::uint64_t(text.units) - headBytes);
    }
    if (!whole) malformed_ = true;
    return whole;
}

}  // namespace cgel
