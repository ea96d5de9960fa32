#include "ExpressionRows.h"

#include <QString>

ExpressionRows::ExpressionRows(int count)
    : MemoryTable({{QStringLiteral("a"), MetaInfo('F')},
                   {QStringLiteral("b"), MetaInfo('F')},
                   {QStringLiteral("c"), MetaInfo('F')},
                   {QStringLiteral("d"), MetaInfo('F')},
                   {QStringLiteral("t"), MetaInfo('U')}},
                  count) {
    for (int i = 0; i < count; ++i) {
        double numbers[kNumbers];
        numbers[0] = 1.0 + i * 0.25;
        numbers[1] = (i % 97) - 48.5;
        numbers[2] = i * 3.0;
        numbers[3] = 1000.0 - i;
        const void** row = rowForWrite(i);
        for (int j = 0; j < kNumbers; ++j) row[j] = values().bytesFromNumber(numbers[j]);
        const QString text = QStringLiteral("label-%1").arg(i % 1000);
        row[kNumbers] = values().bytesFromQString(text);
        texts_.push_back(text.toStdString());
    }
}
