/*
 * Binds an expression action's input variables to the columns of its first row, then turns the
 * number variables of one vector element into a conversion step. bind() checks the labels, then
 * finds and types each variable's columns. It numbers the number variables from 1 in key, double,
 * text order, and conversionFor() relies on that order when it regroups the columns.
 */
#include "actions/InputBinding.h"

#include <QHash>

#include "actions/ExpressionEngines.h"

namespace {

// Keys are group 0 and doubles group 1; every other meta type counts as text, group 2.
int groupOf(char meta) {
    return meta == 'K' ? 0 : meta == 'F' ? 1 : 2;
}

}  // namespace

// Resets the binding first, so a second call never appends to an earlier one.
bool InputBinding::bind(const std::vector<InputVar>& vars, const OneRow& firstRow,
                        const ActionItem& action, int vectorSize, QString& error) {
    *this = InputBinding();
    // Two variables of one name would each be seen by a different engine; neither may win.
    QHash<QString, const InputVar*> byLabel;
    for (const InputVar& var : vars) {
        const InputVar* const other = byLabel.value(var.label);
        if (other) {
            error = QStringLiteral(
                        "Error: The columns '%1' and '%2' both give the input variable '%3'; "
                        "give each variable a label of its own.")
                        .arg(other->column.value(0), var.column.value(0), var.label);
            return false;
        }
        byLabel.insert(var.label, &var);
    }
    std::vector<BoundVariable> groups[3];
    for (const InputVar& var : vars) {
        BoundVariable bound;
        bound.var = &var;
        bound.name = var.label;
        if (!isIdentifier(bound.name)) {
            error = QStringLiteral(
                        "Error: The variable '%1' of column '%2' needs a name made of "
                        "letters, digits and '_', not starting with a digit.")
                        .arg(bound.name, var.column.value(0));
            return false;
        }
        const QString firstName = action.expandString(var.column.value(0));
        const int first = firstRow.getIndexOfColumn(firstName);
        if (first < 0) {
            error = QStringLiteral("Error: Column '%1' not found").arg(firstName);
            return false;
        }
        bound.meta = firstRow.getMetaType(first).type;
        // Every element starts on the first column, so a variable that lists one column feeds it
        // to all elements; vectorSize 3 gives {c, c, c}.
        bound.columns.assign(static_cast<std::size_t>(vectorSize), first);
        // With more than one listed column, each element e needs a listed column e of the first
        // column's meta type, or binding fails.
        if (vectorSize > 1 && var.column.size() != 1) {
            for (int e = 1; e < vectorSize; ++e) {
                const QString name = action.expandString(var.column.value(e));
                const int column = firstRow.getIndexOfColumn(name);
                if (e >= var.column.size() || column < 0) {
                    error = QStringLiteral("Error: Column '%1' not found").arg(name);
                    return false;
                }
                if (firstRow.getMetaType(column).type != bound.meta) {
                    error = QStringLiteral("Error: Column '%1' and '%2' must have the same type")
                                .arg(firstName, name);
                    return false;
                }
                bound.columns[static_cast<std::size_t>(e)] = column;
            }
        }
        if (var.isNumber) {
            groups[groupOf(bound.meta)].push_back(bound);
        } else if (bound.meta == 'F' || bound.meta == 'K') {
            otherOnNumbers.push_back(bound);
        } else {
            otherOnTexts.push_back(bound);
        }
    }
    keyCount = static_cast<int>(groups[0].size());
    doubleCount = static_cast<int>(groups[1].size());
    textCount = static_cast<int>(groups[2].size());
    for (auto& group : groups) {
        for (BoundVariable& bound : group) {
            // Positions start at 1 because slot 0 is `_n`; key k, doubles d1 and d2, and text t
            // get 1, 2, 3 and 4.
            bound.position = static_cast<int>(numbers.size()) + 1;
            numbers.push_back(bound);
        }
    }
    return true;
}

InputConversion InputBinding::conversionFor(int element, double* valueArea) const {
    // numbers is already in key, double, text order, so regrouping keeps each column aligned with
    // its variable's position.
    std::vector<int> columns[3];
    for (const BoundVariable& bound : numbers)
        columns[groupOf(bound.meta)].push_back(bound.columns[static_cast<std::size_t>(element)]);
    // valueArea + 1 leaves slot 0, `_n`, untouched.
    return makeInputConversion(columns[0], columns[1], columns[2], valueArea + 1);
}
