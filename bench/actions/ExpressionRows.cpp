/*
 * Fills a table of four number columns and one text column from the benchmark table. For each row
 * it fills one source row, stores the values' bytes through values(), and keeps the text a second
 * time as a UTF-8 string.
 */
#include "ExpressionRows.h"

#include <QString>
#include <cstdint>

#include "CgelBenchTable.h"
#include "host/OneRow.h"
#include "host/TextValue.h"

namespace {

// Smallest power of two not below count: 3 gives 4, 4 gives 4, and 0 or 1 gives 1.
int powerOfTwoAtLeast(int count) {
    int pool = 1;
    while (pool < count) pool *= 2;
    return pool;
}

}  // namespace

ExpressionRows::ExpressionRows(int count)
    : MemoryTable({{QStringLiteral("a"), MetaInfo('F')},
                   {QStringLiteral("b"), MetaInfo('F')},
                   {QStringLiteral("c"), MetaInfo('F')},
                   {QStringLiteral("d"), MetaInfo('F')},
                   {QStringLiteral("t"), MetaInfo('U')}},
                  count) {
    // The benchmark table's a, b, c, d and day (columns 2..5 and 7), from its fixed seed.
    CgelBenchTable source(powerOfTwoAtLeast(count));
    OneRow sourceRow;
    source.setUpRow(sourceRow);
    for (int i = 0; i < count; ++i) {
        source.fillRow(sourceRow, std::uint64_t(i));
        const void** row = rowForWrite(i);
        for (int j = 0; j < kNumbers; ++j)
            row[j] = values().bytesFromNumber(sourceRow.colAsNumber(2 + j));
        const textvalue::View day = sourceRow.colAsTextView(7);
        // The view's UTF-16 units become one QString, which serves both as the stored text value
        // and as the source of its UTF-8 copy.
        const QString text = QString::fromUtf16(day.units, qsizetype(day.count));
        row[kNumbers] = values().bytesFromQString(text);
        texts_.push_back(text.toStdString());
    }
}
