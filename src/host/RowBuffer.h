// RowBuffer: a byte store for column values that an action produces row after row.
//
// Values are appended; their addresses stay valid until reset() or deepReset(). reset() keeps
// the memory for reuse, so a buffer that is reset once per row stops allocating once it has
// grown to the largest row. deepReset() gives the memory back. Not thread-safe.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "host/Utf8.h"

class RowBuffer {
  public:
    // `blockSize`: bytes of each block the buffer adds when it needs room (more for a larger
    // value). Small blocks suit buffers that hold one row.
    explicit RowBuffer(std::size_t blockSize = 64 * 1024) : blockSize_(blockSize) {}
    RowBuffer(const RowBuffer&) = delete;
    RowBuffer& operator=(const RowBuffer&) = delete;

    // Forgets every value, keeping the memory.
    void reset();
    // Forgets every value and frees the memory.
    void deepReset();

    // Reserves `size` bytes aligned to `alignment` (a power of two, at most 16).
    std::uint8_t* allocate(std::size_t size, std::size_t alignment = 1) {
        // The common case, inline: the value fits in the block being filled.
        if (current_ < blocks_.size()) {
            Block& block = blocks_[current_];
            const std::size_t offset = (used_ + alignment - 1) & ~(alignment - 1);
            if (offset + size <= block.capacity) {
                used_ = offset + size;
                return block.data.get() + offset;
            }
        }
        return allocateInNextBlock(size, alignment);
    }

    // Stores a text value (the null QString gives the missing text) and returns its address.
    const void* bytesFromQString(const QString& text);
    // Stores a text value given as UTF-8 bytes (invalid sequences become U+FFFD; lone surrogates
    // too unless `surrogates` keeps them, see Utf8.h).
    const void* bytesFromUtf8(const char* bytes, std::size_t size,
                              LoneSurrogates surrogates = LoneSurrogates::Replace);
    // Stores a text value given as UTF-16 units.
    const void* bytesFromUtf16(const char16_t* units, std::uint32_t count);
    // Stores `value` as a text value in its shortest exact form; the missing number gives the
    // missing text. `format` is reserved for other number formats; 0 is the shortest form.
    const void* bytesFromDouble(double value, int format = 0);
    // Stores an 8-byte double / a 4-byte key.
    const void* bytesFromNumber(double value) {
        std::uint8_t* dst = allocate(sizeof value, alignof(double));
        std::memcpy(dst, &value, sizeof value);
        return dst;
    }
    const void* bytesFromKey(std::uint32_t key) {
        std::uint8_t* dst = allocate(sizeof key, alignof(std::uint32_t));
        std::memcpy(dst, &key, sizeof key);
        return dst;
    }

    std::size_t bytesInUse() const;

  private:
    std::uint8_t* allocateInNextBlock(std::size_t size, std::size_t alignment);

    struct Block {
        std::unique_ptr<std::uint8_t[]> data;
        std::size_t capacity = 0;
    };
    std::size_t blockSize_;
    std::vector<Block> blocks_;
    std::vector<char16_t> utf16_;  // scratch for bytesFromUtf8
    std::size_t current_ = 0;      // index of the block being filled
    std::size_t used_ = 0;         // bytes used in that block
};
