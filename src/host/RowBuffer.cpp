#include "host/RowBuffer.h"

#include <algorithm>
#include <cstring>

#include "host/NumberFormat.h"
#include "host/TextValue.h"
#include "host/Utf8.h"

void RowBuffer::reset() {
    current_ = 0;
    used_ = 0;
}

void RowBuffer::deepReset() {
    blocks_.clear();
    reset();
}

std::uint8_t* RowBuffer::allocateInNextBlock(std::size_t size, std::size_t alignment) {
    // The block being filled has no room: move on to the first later block that holds the
    // value, dropping empty blocks too small for it, else add one. Blocks start 16-aligned
    // (operator new[] for uint8_t[] gives at least that on x86-64 through the default new
    // alignment), so a value at the start of a block is aligned.
    for (;;) {
        if (current_ < blocks_.size()) {
            if (used_ == 0 && blocks_[current_].capacity < size) {
                blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(current_));
            } else {
                ++current_;
                used_ = 0;
            }
        } else {
            Block block;
            block.capacity = std::max(blockSize_, size + alignment);
            block.data.reset(new std::uint8_t[block.capacity]);
            blocks_.push_back(std::move(block));
        }
        if (current_ < blocks_.size() && size <= blocks_[current_].capacity) {
            used_ = size;
            return blocks_[current_].data.get();
        }
    }
}

const void* RowBuffer::bytesFromUtf16(const char16_t* units, std::uint32_t count) {
    // One spare byte lets the units start at an even address whatever the prefix length.
    std::uint8_t* free = allocate(textvalue::encodedSize(count) + 1);
    std::uint8_t* dst = textvalue::placement(free, count);
    textvalue::write(dst, units, count);
    return dst;
}

const void* RowBuffer::bytesFromUtf8(const char* bytes, std::size_t size,
                                     LoneSurrogates surrogates) {
    // ASCII (most texts) widens byte by byte straight into place.
    unsigned char high = 0;
    for (std::size_t i = 0; i < size; ++i) high |= static_cast<unsigned char>(bytes[i]);
    if (high < 0x80 && size <= textvalue::kMaxUnits) {
        const auto count = static_cast<std::uint32_t>(size);
        std::uint8_t* free = allocate(textvalue::encodedSize(count) + 1);
        std::uint8_t* dst = textvalue::placement(free, count);
        const std::size_t prefix = textvalue::writePrefix(dst, count + 1);
        auto* units = reinterpret_cast<char16_t*>(dst + prefix);
        for (std::size_t i = 0; i < size; ++i) units[i] = static_cast<unsigned char>(bytes[i]);
        return dst;
    }
    utf8ToUtf16(bytes, size, utf16_, surrogates);
    return bytesFromUtf16(utf16_.data(), static_cast<std::uint32_t>(utf16_.size()));
}

const void* RowBuffer::bytesFromQString(const QString& text) {
    if (text.isNull()) {
        std::uint8_t* dst = allocate(1);
        *dst = textvalue::kMissing;
        return dst;
    }
    return bytesFromUtf16(reinterpret_cast<const char16_t*>(text.utf16()),
                          static_cast<std::uint32_t>(text.size()));
}

const void* RowBuffer::bytesFromDouble(double value, int /*format*/) {
    if (isMissingNumber(value)) return bytesFromQString(QString());
    char ascii[kShortestDoubleChars];
    const std::size_t n = formatShortestDouble(value, ascii);
    char16_t units[kShortestDoubleChars];
    std::copy(ascii, ascii + n, units);
    return bytesFromUtf16(units, static_cast<std::uint32_t>(n));
}

std::size_t RowBuffer::bytesInUse() const {
    std::size_t total = 0;
    for (std::size_t i = 0; i < current_ && i < blocks_.size(); ++i) total += blocks_[i].capacity;
    return total + used_;
}
