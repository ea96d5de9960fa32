// MetaInfo: the meta type of one column of a row.
//
// A column is 'F' (an 8-byte IEEE double), 'K' (an unsigned 32-bit key) or a text ('U', and any
// other code, is read as a length-prefixed UTF-16 text, see TextValue.h). The integer `format`
// travels with the type: for date-like columns it is the column's date format, -1 when none.
//
// Stored layout (saveInBuffer / loadFromBuffer, memSize() == 5 bytes):
//   byte 0      the type code (ASCII)
//   bytes 1..4  format, signed 32-bit little-endian
// A plain value type; thread-safe as any value.
#pragma once

#include <cstddef>
#include <cstdint>

struct MetaInfo {
    char type = 'F';
    std::int32_t format = -1;

    MetaInfo() = default;
    explicit MetaInfo(char typeCode, std::int32_t formatValue = -1)
        : type(typeCode), format(formatValue) {}

    bool isNumber() const { return type == 'F'; }
    bool isKey() const { return type == 'K'; }
    bool isText() const { return type != 'F' && type != 'K'; }

    static constexpr std::size_t memSize() { return 5; }
    void saveInBuffer(std::uint8_t* dst) const;
    static MetaInfo loadFromBuffer(const std::uint8_t* src);

    friend bool operator==(const MetaInfo& a, const MetaInfo& b) {
        return a.type == b.type && a.format == b.format;
    }
    friend bool operator!=(const MetaInfo& a, const MetaInfo& b) { return !(a == b); }
};
