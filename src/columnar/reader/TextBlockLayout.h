// Lays out a decoded text column block for rows: values are copied once per block so that the
// UTF-16 units of every value start at an even address (host/TextValue.h), and the offset of
// each row's value is recorded, so that handing out a row costs no copy and no scan.
// A pure function; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes `dst` needs for a block of `length` bytes and `rows` values (one padding byte at most
// per value).
inline std::size_t textLayoutCapacity(std::size_t length, std::uint32_t rows) {
    return length + rows;
}

// Copies the `rows` text values held in `length` bytes at src to dst (an even address, room
// for textLayoutCapacity() bytes) and sets offsets[row] to where each value starts in dst.
// False when the bytes do not hold exactly `rows` whole values.
bool layOutTextBlock(const std::uint8_t* src, std::size_t length, std::uint32_t rows,
                     std::uint8_t* dst, std::size_t* offsets);
