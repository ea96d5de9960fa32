#include "host/RowCopy.h"

#include <cstring>

namespace {

std::size_t valueSize(const OneRow& row, int i) {
    const MetaInfo& meta = row.getMetaType(i);
    if (meta.isNumber()) return sizeof(double);
    if (meta.isKey()) return sizeof(std::uint32_t);
    const textvalue::View text = row.colAsTextView(i);
    return text.missing ? 1 : textvalue::encodedSize(text.count);
}

std::size_t roundUp8(std::size_t n) {
    return (n + 7) & ~std::size_t(7);
}

}  // namespace

void RowCopy::assign(const OneRow& source) {
    const int n = source.numberOfColumns();
    row_.setLayout(source.layout());
    row_.setNumberOfColumns(n);

    // Every value starts on an 8-byte boundary, plus one byte so that a text's units can start
    // at an even address.
    std::size_t total = 0;
    for (int i = 0; i < n; ++i)
        if (source.col(i)) total += roundUp8(valueSize(source, i) + 1);
    storage_.resize(total / 8);

    auto* free = reinterpret_cast<std::uint8_t*>(storage_.data());
    for (int i = 0; i < n; ++i) {
        const void* value = source.col(i);
        if (!value) {
            row_.setCol(i, nullptr);
            continue;
        }
        const std::size_t size = valueSize(source, i);
        std::uint8_t* dst = free;
        if (source.getMetaType(i).isText()) {
            const textvalue::View text = source.colAsTextView(i);
            if (text.missing) {
                *dst = textvalue::kMissing;
            } else {
                dst = textvalue::placement(free, text.count);
                textvalue::write(dst, text.units, text.count);
            }
        } else {
            std::memcpy(dst, value, size);
        }
        row_.setCol(i, dst);
        free += roundUp8(size + 1);
    }
}
