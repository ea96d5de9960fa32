// OutputVar: one output variable of a Calculator — a column computed by an expression.
//
// The configuration (name, expression, notes, meta type, isInput, update) is read from and
// written to an <OutputVar> element. The run-time fields belong to the action's current run:
// the value the mixed-type engine sees for the variable, the index of the output column it is
// bound to. Owned by the action's list; not thread-safe.
#pragma once

#include <muparserx/mpValue.h>
#include <QString>
#include <QTextStream>

#include "host/XMLNode.h"

struct OutputVar {
    static constexpr const char* kDefaultName = "NewVar";

    QString name = QString::fromLatin1(kDefaultName);
    QString expression;
    QString notes;
    // 'F' number, 'K' key; any other code gives a text column.
    char meta = 'F';
    // The value is offered as a variable to the expressions of the output variables after it.
    bool isInput = false;
    // The variable overwrites the input column of its name instead of adding a column.
    bool update = false;

    // Run-time state.
    mup::Value engineValue;
    int column = -1;

    bool isNumeric() const { return meta == 'F' || meta == 'K'; }

    static OutputVar fromXml(const XMLNode& element);
    void writeXml(QTextStream& out) const;
};

// Escapes an expression for the text of an element: only "&" and "<" are replaced, so that
// the expression stays readable in the saved file.
QString escapeExpressionText(const QString& expression);
