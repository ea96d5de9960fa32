#include "MemoryRows.h"

#include <QString>
#include <cstdint>

MemoryRows::MemoryRows(int count)
    : count_(count), columns_(static_cast<std::size_t>(count) * kColumns) {
    for (int i = 0; i < count; ++i) {
        const void** row = &columns_[static_cast<std::size_t>(i) * kColumns];
        row[0] = values_.bytesFromKey(static_cast<std::uint32_t>(i));
        row[1] = values_.bytesFromNumber(i * 0.25);
        row[2] = values_.bytesFromNumber(i % 97);
        row[3] = values_.bytesFromQString(QStringLiteral("label-%1").arg(i % 1000));
    }
}

QStringList MemoryRows::names() {
    return {QStringLiteral("id"), QStringLiteral("price"), QStringLiteral("quantity"),
            QStringLiteral("label")};
}

const MetaInfo& MemoryRows::meta(int column) {
    static const MetaInfo metas[kColumns] = {MetaInfo('K'), MetaInfo('F'), MetaInfo('F'),
                                             MetaInfo('U')};
    return metas[column];
}
