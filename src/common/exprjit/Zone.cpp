/*
 * Bump allocator: each request is rounded up to 8 bytes and carved from the current chunk. A
 * request too large for a chunk gets a block of its own. The destructor frees every chunk and
 * block together by walking their single linked list.
 */
#include "common/exprjit/Zone.h"

#include <cstdlib>

namespace exprjit {

Zone::~Zone() {
    while (blocks_) {
        Block* next = blocks_->next;
        std::free(blocks_);
        blocks_ = next;
    }
}

void* Zone::allocate(std::size_t size) {
    // The size is rounded up to a multiple of 8: 13 becomes 16.
    size = (size + 7) & ~std::size_t{7};
    if (static_cast<std::size_t>(end_ - cursor_) >= size) {
        void* result = cursor_;
        cursor_ += size;
        return result;
    }
    if (size > kChunkSize - kHeader) {
        // A block of its own, linked behind the current chunk so that the chunk stays in use.
        if (size > SIZE_MAX - kHeader) return nullptr;
        auto* block = static_cast<Block*>(std::malloc(kHeader + size));
        if (!block) return nullptr;
        if (blocks_) {
            block->next = blocks_->next;
            blocks_->next = block;
        } else {
            block->next = nullptr;
            blocks_ = block;
        }
        return reinterpret_cast<std::uint8_t*>(block) + kHeader;
    }
    // Whatever space is left in the previous chunk is abandoned once a new chunk takes over.
    auto* chunk = static_cast<Block*>(std::malloc(kChunkSize));
    // On failure, nullptr is returned and the zone is left unchanged.
    if (!chunk) return nullptr;
    chunk->next = blocks_;
    blocks_ = chunk;
    cursor_ = reinterpret_cast<std::uint8_t*>(chunk) + kHeader;
    end_ = reinterpret_cast<std::uint8_t*>(chunk) + kChunkSize;
    void* result = cursor_;
    cursor_ += size;
    return result;
}

}  // namespace exprjit
