/*
 * Copies rows from input pin 0 to output pin 0. The first step copies the whole row, records its
 * column count and switches stepFunction to stepOnce, which then copies only that many column
 * pointers per row. A missing input row ends the action.
 */
#include "PassThrough.h"

#include <algorithm>

void PassThrough::save(QTextStream& out) {
    saveAI(out, getTypeName(), 1.0);
    out << "/>\n";
}

bool PassThrough::firstStep(ActionItem* action) {
    auto& self = *static_cast<PassThrough*>(action);
    const OneRow* row = self.getNextRowFromInPin(0);
    if (!row) return true;
    self.columns_ = row->numberOfColumns();
    self.getOutputRowForOutputPin(0)->copyFrom(*row);
    self.setRowReadyForOutput(0);
    self.stepFunction = &PassThrough::stepOnce;
    return false;
}

bool PassThrough::stepOnce(ActionItem* action) {
    auto& self = *static_cast<PassThrough*>(action);
    const OneRow* row = self.getNextRowFromInPin(0);
    if (!row) return true;
    std::copy_n(row->columnPointers(), self.columns_,
                self.getOutputRowForOutputPin(0)->getAllColForWrite());
    self.setRowReadyForOutput(0);
    return false;
}
