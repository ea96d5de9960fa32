/*
 * Fills `count` rows in which the id is the row index, price is the index times 0.25, quantity is
 * the index mod 97, and the label repeats every 1000 rows.
 */
#include "MemoryRows.h"

#include <cstdint>

MemoryRows::MemoryRows(int count)
    : MemoryTable({{QStringLiteral("id"), MetaInfo('K')},
                   {QStringLiteral("price"), MetaInfo('F')},
                   {QStringLiteral("quantity"), MetaInfo('F')},
                   {QStringLiteral("label"), MetaInfo('U')}},
                  count) {
    // For example, row 1001 holds id 1001, price 250.25, quantity 31 and label "label-1".
    for (int i = 0; i < count; ++i) {
        const void** row = rowForWrite(i);
        row[0] = values().bytesFromKey(static_cast<std::uint32_t>(i));
        row[1] = values().bytesFromNumber(i * 0.25);
        row[2] = values().bytesFromNumber(i % 97);
        row[3] = values().bytesFromQString(QStringLiteral("label-%1").arg(i % 1000));
    }
}
