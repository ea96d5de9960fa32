#include "host/RowCopy.h"

#include <emmintrin.h>

#include <cstring>

namespace {

// Copies short texts 8 units at a time with plain vector moves. A call to the C library's copy
// would do, but on some machines its AVX-512 form costs several times more on a second thread
// than on the main one, and rows crossing between threads are copied here.
void copyUnits(std::uint8_t* dst, const char16_t* src, std::size_t count) {
    const auto* from = reinterpret_cast<const std::uint8_t*>(src);
    std::size_t bytes = count * 2;
    for (; bytes >= 16; bytes -= 16, from += 16, dst += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
    if (bytes >= 8) {
        std::uint64_t word;
        std::memcpy(&word, from, 8);
        std::memcpy(dst, &word, 8);
        bytes -= 8, from += 8, dst += 8;
    }
    if (bytes >= 4) {
        std::uint32_t word;
        std::memcpy(&word, from, 4);
        std::memcpy(dst, &word, 4);
        bytes -= 4, from += 4, dst += 4;
    }
    if (bytes >= 2) {
        std::uint16_t word;
        std::memcpy(&word, from, 2);
        std::memcpy(dst, &word, 2);
    }
}

}  // namespace

const void* copyTextValue(const void* value, RowBuffer& buffer) {
    const textvalue::View text = textvalue::view(value);
    if (text.missing) {
        std::uint8_t* dst = buffer.allocate(1);
        *dst = textvalue::kMissing;
        return dst;
    }
    std::uint8_t* dst =
        textvalue::placement(buffer.allocate(textvalue::encodedSize(text.count) + 1), text.count);
    const std::size_t prefix = textvalue::writePrefix(dst, text.count + 1);
    copyUnits(dst + prefix, text.units, text.count);
    return dst;
}

namespace {

// Copies the value of column `i` of `row` into `buffer` and returns the copy's address (null
// for a column without a value). Numbers and keys keep their alignment.
const void* copyColumnValue(const OneRow& row, int i, RowBuffer& buffer) {
    const void* value = row.col(i);
    if (!value) return nullptr;
    switch (valueKindOf(row.getMetaType(i))) {
        case ValueKind::Number: {
            std::uint8_t* dst = buffer.allocate(sizeof(double), alignof(double));
            std::memcpy(dst, value, sizeof(double));
            return dst;
        }
        case ValueKind::Key: {
            std::uint8_t* dst = buffer.allocate(sizeof(std::uint32_t), alignof(std::uint32_t));
            std::memcpy(dst, value, sizeof(std::uint32_t));
            return dst;
        }
        case ValueKind::Text:
            break;
    }
    return copyTextValue(value, buffer);
}

}  // namespace

void RowCopy::assign(const OneRow& source) {
    const int n = source.numberOfColumns();
    row_.setLayout(source.layout());
    row_.setNumberOfColumns(n);
    storage_.reset();
    for (int i = 0; i < n; ++i) row_.setCol(i, copyColumnValue(source, i, storage_));
}
