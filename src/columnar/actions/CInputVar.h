// CInputVar: one variable entry of the block filter: a column of the table and the names under
// which the expression sees the block's minimum, maximum and has-missing flag of that column.
//
// Number variables (isNumber) read the statistics as numbers, text variables as texts (the
// mixed-type engine only). valueMin and valueMax are the values the expression sees when the
// filter is set up for a table (its trial evaluation); they are kept in the configuration and
// written back. A plain value record with its <CInputVar> XML element; no shared state.
#pragma once

#include <QChar>
#include <QString>
#include <QTextStream>

#include "host/XMLNode.h"

struct CInputVar {
    QString column;
    QString varNameMin;
    QString varNameMax;
    QString varNameHasNull;
    bool isNumber = true;
    QChar meta = QLatin1Char('U');
    double numberMin = 0.0;
    double numberMax = 0.0;
    QString textMin;
    QString textMax;

    // The default names: the column's name followed by "_min", "_max", "_hasNull".
    QString defaultNameMin() const { return column + QLatin1String("_min"); }
    QString defaultNameMax() const { return column + QLatin1String("_max"); }
    QString defaultNameHasNull() const { return column + QLatin1String("_hasNull"); }

    // Reads the element's attributes; an absent or empty name takes its default.
    void readFromXml(const XMLNode& node);
    // Writes "    <CInputVar column='...' .../>" and a line feed, with the attributes that
    // differ from their defaults in a fixed order.
    void writeToXml(QTextStream& out) const;
};
