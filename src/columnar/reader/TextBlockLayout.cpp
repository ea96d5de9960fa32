/*
 * Walks the block value by value: it reads each length prefix, checks the value fits the remaining
 * bytes, pads the output so the UTF-16 units land on an even address, and copies it.
 */
#include "columnar/reader/TextBlockLayout.h"

#include <cstring>

#include "host/TextValue.h"

bool layOutTextBlock(const std::uint8_t* src, std::size_t length, std::uint32_t rows,
                     std::uint8_t* dst, std::size_t* offsets) {
    std::size_t in = 0;
    std::uint8_t* out = dst;
    for (std::uint32_t row = 0; row < rows; ++row) {
        std::uint32_t prefixValue = 0;
        const std::size_t prefix = textvalue::readPrefix(src + in, length - in, prefixValue);
        if (prefix == 0) return false;
        // Prefix value 0 marks a missing text. Otherwise it is one more than the unit count: 4
        // means 3 units, or 6 bytes.
        const std::size_t unitBytes = prefixValue == 0 ? 0 : 2 * std::size_t(prefixValue - 1);
        if (unitBytes > length - in - prefix) return false;
        // A missing text has no units to align; the others get at most one padding byte.
        if (prefixValue != 0) out += (reinterpret_cast<std::uintptr_t>(out) + prefix) & 1u;
        offsets[row] = std::size_t(out - dst);
        std::memcpy(out, src + in, prefix + unitBytes);
        out += prefix + unitBytes;
        in += prefix + unitBytes;
    }
    // Leftover bytes mean the block holds more than `rows` values.
    return in == length;
}
