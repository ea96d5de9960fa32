#include "host/RowCopy.h"

const void* copyColumnValue(const OneRow& row, int i, RowBuffer& buffer) {
    const void* value = row.col(i);
    if (!value) return nullptr;
    const MetaInfo& meta = row.getMetaType(i);
    if (meta.isNumber()) {
        std::uint8_t* dst = buffer.allocate(sizeof(double), alignof(double));
        std::memcpy(dst, value, sizeof(double));
        return dst;
    }
    if (meta.isKey()) {
        std::uint8_t* dst = buffer.allocate(sizeof(std::uint32_t), alignof(std::uint32_t));
        std::memcpy(dst, value, sizeof(std::uint32_t));
        return dst;
    }
    const textvalue::View text = row.colAsTextView(i);
    if (text.missing) {
        std::uint8_t* dst = buffer.allocate(1);
        *dst = textvalue::kMissing;
        return dst;
    }
    return buffer.bytesFromUtf16(text.units, text.count);
}

void RowCopy::assign(const OneRow& source) {
    const int n = source.numberOfColumns();
    row_.setLayout(source.layout());
    row_.setNumberOfColumns(n);
    storage_.reset();
    for (int i = 0; i < n; ++i) row_.setCol(i, copyColumnValue(source, i, storage_));
}
