// InputVar: one input variable of an expression action, with its <InputVar> XML element.
//
// A variable reads one column of the input row (several for the vector form of the calculator)
// and is seen in expressions under its label. Plain value record: the action's list owns its
// records and copies them freely; the binding fields are filled by the action when it binds the
// variable to the columns of the first row and are never written to XML. No shared state.
#pragma once

#include <QChar>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include "host/XMLNode.h"

struct InputVar {
    // The input column(s) read by the variable; usually exactly one.
    QStringList column;
    // The variable's name in expressions.
    QString label;
    QString label2;
    // Meta type of the column: 'F' number, 'K' key, 'U' text.
    QChar meta = QLatin1Char('U');
    bool isNumber = true;
    double numberValue = 0.0;
    QString textValue;

    // Binding, filled by the action: the column index in the input row and the variable's
    // position among the action's variables (-1 until bound).
    int columnIndex = -1;
    int position = -1;

    InputVar() = default;
    // A variable made from a column: numeric exactly when the meta type is 'F', 'K' or '1'.
    InputVar(const QStringList& columns, const QString& label, QChar meta);

    // Writes "    <InputVar .../>\n", or the element with its column list for several columns.
    void writeToXml(QTextStream& out) const;
    // Replaces every field but the binding with the element's content.
    void readFromXml(const XMLNode& node);
};
