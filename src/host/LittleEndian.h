// Little-endian loads and stores of fixed-width integers at any alignment.
#pragma once

#include <cstdint>
#include <cstring>

// Byte 0 is the least significant: bytes 01 02 03 04 give 0x04030201. Reading byte by byte needs
// no alignment and gives the same result on any host byte order.
inline std::uint32_t loadLE32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

inline std::uint64_t loadLE64(const std::uint8_t* p) {
    return std::uint64_t(loadLE32(p)) | std::uint64_t(loadLE32(p + 4)) << 32;
}

inline void storeLE32(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}

// The low half goes to p[0..3] and the high half to p[4..7], the order loadLE64 reads them back.
inline void storeLE64(std::uint8_t* p, std::uint64_t v) {
    storeLE32(p, std::uint32_t(v));
    storeLE32(p + 4, std::uint32_t(v >> 32));
}
