/*
 * Copies the column pointers of the table's rows, in order, into output pin 0. It wraps to row 0
 * after the last row and stops after rows_ rows. init() names and types the output columns from
 * the table, so it must run before the first step.
 */
#include "MemorySource.h"

#include <algorithm>

MemorySource::MemorySource(XMLNode node, GlobalParameters* gp, const MemoryTable& table)
    : ActionItem(node, gp), table_(table) {
    // A missing or non-numeric attribute reads as 0, which yields no rows.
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
    out->setNumberOfColumns(table_.columns());
    for (int c = 0; c < table_.columns(); ++c) {
        out->setColName(c, table_.name(c));
        out->setMetaType(c, table_.meta(c));
    }
    // Returns false after preparing the output row; the fuzz driver's `if (!action.init())` starts
    // the action only on false.
    return false;
}

bool MemorySource::stepOnce(ActionItem* self) {
    auto* source = static_cast<MemorySource*>(self);
    if (source->produced_ == source->rows_) return true;
    const MemoryTable& table = source->table_;
    std::copy_n(table.row(source->next_), table.columns(),
                source->getOutputRowForOutputPin(0)->getAllColForWrite());
    // For example, with 4 table rows and rows_ = 10, the rows handed out are 0,1,2,3,0,1,2,3,0,1.
    if (++source->next_ == table.count()) source->next_ = 0;
    ++source->produced_;
    source->setRowReadyForOutput(0);
    return false;
}
