// SortInfos: the declared sort order of a stream of rows, most significant key first.
//
// Each key names a column index and an order code: 0x30 ascending, 0x39 descending.
// Stored layout of one key (write / read, memSize() == 5 bytes):
//   bytes 0..3  column index, signed 32-bit little-endian
//   byte 4      order code
// A plain value type; thread-safe as any value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class SortInfos {
  public:
    static constexpr std::uint8_t kAscending = 0x30;
    static constexpr std::uint8_t kDescending = 0x39;

    struct Key {
        std::int32_t column = 0;
        std::uint8_t order = kAscending;
        friend bool operator==(const Key& a, const Key& b) {
            return a.column == b.column && a.order == b.order;
        }
    };

    std::vector<Key> keys;

    bool empty() const { return keys.empty(); }
    std::size_t size() const { return keys.size(); }
    const Key& operator[](std::size_t i) const { return keys[i]; }

    static constexpr std::size_t memSize() { return 5; }
    static void write(const Key& key, std::uint8_t* dst);
    static Key read(const std::uint8_t* src);

    friend bool operator==(const SortInfos& a, const SortInfos& b) { return a.keys == b.keys; }
};
