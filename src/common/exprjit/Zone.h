// Zone: the per-compile arena of the syntax tree.
//
// Memory comes from chunks of 32736 bytes (a request larger than a chunk gets a block of its own)
// and is released all at once when the zone is destroyed. Objects placed in a zone are never
// destroyed one by one, so only trivially destructible types may live there. Allocation returns
// nullptr when memory runs out; nothing throws.
//
// Not thread-safe: one zone belongs to one compile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "common/exprjit/Assert.h"

namespace exprjit {

class Zone {
  public:
    static constexpr std::size_t kChunkSize = 32736;

    Zone() = default;
    ~Zone();
    Zone(const Zone&) = delete;
    Zone& operator=(const Zone&) = delete;

    // `size` bytes aligned to 8, or nullptr when memory runs out.
    void* allocate(std::size_t size);

    // A T constructed in the zone from `args`, or nullptr when memory runs out.
    template <typename T, typename... Args>
    T* make(Args&&... args) {
        static_assert(std::is_trivially_destructible_v<T>, "zone objects are never destroyed");
        void* memory = allocate(sizeof(T));
        return memory ? new (memory) T(std::forward<Args>(args)...) : nullptr;
    }

  private:
    struct Block {
        Block* next;
    };
    static constexpr std::size_t kHeader = (sizeof(Block) + 7) & ~std::size_t{7};

    Block* blocks_ = nullptr;
    std::uint8_t* cursor_ = nullptr;
    std::uint8_t* end_ = nullptr;
};

// A growable array whose storage lives in a zone (the statements of a block, the arguments of a
// call). Growing copies into a larger zone allocation; the old storage stays until the zone goes.
template <typename T>
class ZoneVector {
    static_assert(std::is_trivially_copyable_v<T>, "zone vectors hold plain values");

  public:
    std::uint32_t size() const { return length_; }
    bool empty() const { return length_ == 0; }
    T* begin() const { return data_; }
    T* end() const { return data_ + length_; }
    T& operator[](std::uint32_t index) const;

    // False when memory runs out; the vector is unchanged then.
    bool append(Zone& zone, const T& value);

  private:
    T* data_ = nullptr;
    std::uint32_t length_ = 0;
    std::uint32_t capacity_ = 0;
};

template <typename T>
T& ZoneVector<T>::operator[](std::uint32_t index) const {
    EXPRJIT_ASSERT(index < length_);
    return data_[index];
}

template <typename T>
bool ZoneVector<T>::append(Zone& zone, const T& value) {
    if (length_ == capacity_) {
        std::uint32_t capacity = capacity_ ? capacity_ * 2 : 4;
        if (capacity <= capacity_) return false;
        T* data = static_cast<T*>(zone.allocate(std::size_t{capacity} * sizeof(T)));
        if (!data) return false;
        if (length_) std::memcpy(static_cast<void*>(data), data_, length_ * sizeof(T));
        data_ = data;
        capacity_ = capacity;
    }
    EXPRJIT_ASSERT(length_ < capacity_);
    data_[length_++] = value;
    return true;
}

}  // namespace exprjit
