#include "ExpressionRows.h"

#include <QString>

ExpressionRows::ExpressionRows(int count)
    : count_(count), columns_(static_cast<std::size_t>(count) * kColumns) {
    for (int i = 0; i < count; ++i) {
        double numbers[kNumbers];
        numbers[0] = 1.0 + i * 0.25;
        numbers[1] = (i % 97) - 48.5;
        numbers[2] = i * 3.0;
        numbers[3] = 1000.0 - i;
        const void** row = &columns_[static_cast<std::size_t>(i) * kColumns];
        for (int j = 0; j < kNumbers; ++j) row[j] = values_.bytesFromNumber(numbers[j]);
        const QString text = QStringLiteral("label-%1").arg(i % 1000);
        row[kNumbers] = values_.bytesFromQString(text);
        texts_.push_back(text.toStdString());
    }
}

QStringList ExpressionRows::names() {
    return {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
            QStringLiteral("t")};
}

const MetaInfo& ExpressionRows::meta(int column) {
    static const MetaInfo number('F');
    static const MetaInfo text('U');
    return column < kNumbers ? number : text;
}
