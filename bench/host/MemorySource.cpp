/*
 * Emits `rows` rows on output pin 0, cycling through the shared MemoryRows table when rows exceeds
 * its count. init names the columns and resets both counters. Each stepOnce publishes one row by
 * pointing the output columns at the table's value bytes, with nothing copied.
 */
#include "MemorySource.h"

MemorySource::MemorySource(XMLNode node, GlobalParameters* gp, const MemoryRows& table)
    : ActionItem(node, gp), table_(table) {
    rows_ = node.getAttribute(QStringLiteral("rows")).toLongLong();
}

void MemorySource::save(QTextStream& out) {
    saveAI(out, getTypeName(), 1.0);
    out << " rows='" << rows_ << "'/>\n";
}

bool MemorySource::init() {
    ActionItem::init();
    produced_ = 0;
    next_ = 0;
    OneRow* out = getOutputRowForOutputPin(0);
    out->setNumberOfColumns(MemoryRows::kColumns);
    const QStringList names = MemoryRows::names();
    for (int c = 0; c < MemoryRows::kColumns; ++c) {
        out->setColName(c, names[c]);
        out->setMetaType(c, MemoryRows::meta(c));
    }
    return false;
}

bool MemorySource::stepOnce(ActionItem* self) {
    auto* source = static_cast<MemorySource*>(self);
    // Returning true ends the source, so a rows value of 0 publishes nothing.
    if (source->produced_ == source->rows_) return true;
    const void* const* values = source->table_.row(source->next_);
    const void** out = source->getOutputRowForOutputPin(0)->getAllColForWrite();
    for (int c = 0; c < MemoryRows::kColumns; ++c) out[c] = values[c];
    // With a table of 4096 rows, next_ runs from 0 to 4095 and then wraps back to 0.
    if (++source->next_ == source->table_.count()) source->next_ = 0;
    ++source->produced_;
    source->setRowReadyForOutput(0);
    return false;
}
