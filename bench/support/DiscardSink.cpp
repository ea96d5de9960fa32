/*
 * Reads rows from input pin 0 one per step and folds each value into a checksum, counting the
 * rows. It returns true once no row is left.
 */
#include "DiscardSink.h"

DiscardSink::DiscardSink(XMLNode node, GlobalParameters* gp) : ActionItem(node, gp) {
    setNumberOfOutputPins(0);
}

void DiscardSink::save(QTextStream& out) {
    saveAI(out, getTypeName(), 1.0);
    out << "/>\n";
}

bool DiscardSink::stepOnce(ActionItem* self) {
    auto* sink = static_cast<DiscardSink*>(self);
    const OneRow* row = sink->getNextRowFromInPin(0);
    if (!row) return true;
    for (int c = 0; c < row->numberOfColumns(); ++c) {
        const MetaInfo& meta = row->getMetaType(c);
        // Numbers and keys add their value; any other column adds only its text view's count, so
        // text bytes are never scanned.
        if (meta.isNumber())
            sink->checksum_ += row->colAsNumber(c);
        else if (meta.isKey())
            sink->checksum_ += row->colAsKey(c);
        else
            sink->checksum_ += row->colAsTextView(c).count;
    }
    ++sink->rows_;
    return false;
}
