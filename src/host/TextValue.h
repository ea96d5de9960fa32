// The byte form of a text column value.
//
// A length prefix of 1 to 4 bytes carries 7 bits each, least significant group first; the last
// byte of the prefix has its high bit set. The prefix value is 0 for a missing text, otherwise
// 1 + the number of UTF-16 code units that follow (native byte order, no terminator).
// So the empty text is the single byte 0x81 and the missing text the single byte 0x80.
//
// Producers place every value so that its code units start at an even address (see
// placement()), so consumers may read the units as char16_t.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace textvalue {

// Largest number of code units a prefix can announce (28 bits, minus the missing marker).
constexpr std::uint32_t kMaxUnits = (1u << 28) - 2;
constexpr std::size_t kMaxPrefixBytes = 4;
constexpr std::uint8_t kMissing = 0x80;

// A decoded view of a text value; `units` points into the column bytes.
struct View {
    const char16_t* units = nullptr;
    std::uint32_t count = 0;
    bool missing = true;
};

// Bytes of the prefix for a text of `count` units, or of the missing text.
inline std::size_t prefixSize(std::uint32_t prefixValue) {
    std::size_t n = 1;
    while (prefixValue >= 0x80u && n < kMaxPrefixBytes) {
        prefixValue >>= 7;
        ++n;
    }
    return n;
}

// Writes the prefix of `prefixValue` (0 missing, else 1 + units) at dst; returns its size.
inline std::size_t writePrefix(std::uint8_t* dst, std::uint32_t prefixValue) {
    std::size_t n = 0;
    while (prefixValue >= 0x80u && n + 1 < kMaxPrefixBytes) {
        dst[n++] = std::uint8_t(prefixValue & 0x7F);
        prefixValue >>= 7;
    }
    dst[n++] = std::uint8_t(0x80 | prefixValue);
    return n;
}

// Reads a prefix from at most `available` bytes; returns the prefix size, 0 when it does not
// end within `available` bytes or within 4 bytes.
inline std::size_t readPrefix(const std::uint8_t* src, std::size_t available,
                              std::uint32_t& prefixValue) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < kMaxPrefixBytes && i < available; ++i) {
        value |= std::uint32_t(src[i] & 0x7F) << (7 * i);
        if (src[i] & 0x80) {
            prefixValue = value;
            return i + 1;
        }
    }
    return 0;
}

// Decodes a value held in row memory (trusted: written by the host or the module).
inline View view(const void* column) {
    const auto* p = static_cast<const std::uint8_t*>(column);
    std::uint32_t prefixValue = 0;
    const std::size_t n = readPrefix(p, kMaxPrefixBytes, prefixValue);
    if (prefixValue == 0) return View{};
    return View{reinterpret_cast<const char16_t*>(p + n), prefixValue - 1, false};
}

// Total bytes of a stored text of `count` units.
inline std::size_t encodedSize(std::uint32_t count) {
    return prefixSize(count + 1) + std::size_t(count) * 2;
}

// The first address at or after `free` where a value of `count` units can be written so that
// its units start at an even address (at most one byte of padding).
inline std::uint8_t* placement(std::uint8_t* free, std::uint32_t count) {
    const std::size_t prefix = prefixSize(count + 1);
    return free + ((reinterpret_cast<std::uintptr_t>(free) + prefix) & 1u);
}

// Writes a text of `count` units at dst (see placement()); returns the number of bytes written.
inline std::size_t write(std::uint8_t* dst, const char16_t* units, std::uint32_t count) {
    const std::size_t n = writePrefix(dst, count + 1);
    if (count != 0) std::memcpy(dst + n, units, std::size_t(count) * 2);
    return n + std::size_t(count) * 2;
}

}  // namespace textvalue
