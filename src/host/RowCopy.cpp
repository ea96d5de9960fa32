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

// Copies a text value into `buffer` and returns the copy's address; its units start at an even
// address.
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

}  // namespace

void RowValueLayout::plan(const OneRow& row) {
    const int n = row.numberOfColumns();
    columns_.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const MetaInfo& meta = row.getMetaType(i);
        columns_[static_cast<std::size_t>(i)] = Column{meta.isNumber() ? Kind::Number
                                                       : meta.isKey()  ? Kind::Key
                                                                       : Kind::Text,
                                                       0};
    }
    std::uint32_t size = 0;
    for (const Kind kind : {Kind::Number, Kind::Key}) {
        for (Column& column : columns_) {
            if (column.kind != kind) continue;
            column.offset = size;
            size += kind == Kind::Number ? sizeof(double) : sizeof(std::uint32_t);
        }
    }
    fixedSize_ = size;
}

void RowValueLayout::copy(const void* const* from, RowBuffer& buffer, const void** to) const {
    std::uint8_t* fixed = fixedSize_ ? buffer.allocate(fixedSize_, alignof(double)) : nullptr;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const Column& column = columns_[i];
        const void* value = from[i];
        if (!value) {
            to[i] = nullptr;
            continue;
        }
        switch (column.kind) {
            case Kind::Number:
                std::memcpy(fixed + column.offset, value, sizeof(double));
                to[i] = fixed + column.offset;
                break;
            case Kind::Key:
                std::memcpy(fixed + column.offset, value, sizeof(std::uint32_t));
                to[i] = fixed + column.offset;
                break;
            case Kind::Text:
                to[i] = copyTextValue(value, buffer);
                break;
        }
    }
}

void RowCopy::assign(const OneRow& source) {
    // A layout held by two rows never changes (rows copy it before writing), so rows with the
    // layout copied last take the same places.
    if (row_.layout() != source.layout() || row_.numberOfColumns() != source.numberOfColumns()) {
        row_.setLayout(source.layout());
        row_.setNumberOfColumns(source.numberOfColumns());
        layout_.plan(source);
    }
    storage_.reset();
    layout_.copy(source.columnPointers(), storage_, row_.getAllColForWrite());
}
