/*
 * Dispatches one column read on its meta type: number and key columns use their own readers, and
 * every other type is read as text.
 */
#include "actions/ColumnToNumber.h"

double columnToNumber(const OneRow& row, int column, const MetaInfo& meta) {
    const void* bytes = row.col(column);
    if (meta.isNumber()) return numberFromDoubleColumn(bytes);
    if (meta.isKey()) return numberFromKeyColumn(bytes);
    return numberFromTextColumn(bytes);
}
