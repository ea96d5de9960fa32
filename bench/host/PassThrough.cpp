/*
 * Each step copies the next row of input pin 0 into output pin 0 and publishes it; when no row is
 * left, the step returns true.
 */
#include "PassThrough.h"

void PassThrough::save(QTextStream& out) {
    saveAI(out, getTypeName(), 1.0);
    out << "/>\n";
}

bool PassThrough::stepOnce(ActionItem* self) {
    const OneRow* row = self->getNextRowFromInPin(0);
    if (!row) return true;
    self->getOutputRowForOutputPin(0)->copyFrom(*row);
    self->setRowReadyForOutput(0);
    return false;
}
