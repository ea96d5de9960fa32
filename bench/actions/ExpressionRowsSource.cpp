/*
 * Hands out table rows as the source of a benchmark graph. The constructor reads the row count
 * from the rows attribute, and init resets the counters and names and types the output columns.
 * Each step then copies the next table row's column pointers to output pin 0, until that many rows
 * are out.
 */
#include "ExpressionRowsSource.h"

#include <algorithm>

ExpressionRowsSource::ExpressionRowsSource(XMLNode node, GlobalParameters* gp,
                                           const ExpressionRows& table)
    : ActionItem(node, gp), table_(table) {
    rows_ = node.getAttribute(QStringLiteral("rows")).toLongLong();
}

void ExpressionRowsSource::save(QTextStream& out) {
    saveAI(out, getTypeName(), 1.0);
    out << " rows='" << rows_ << "'/>\n";
}

bool ExpressionRowsSource::init() {
    ActionItem::init();
    produced_ = 0;
    next_ = 0;
    OneRow* out = getOutputRowForOutputPin(0);
    out->setNumberOfColumns(ExpressionRows::kColumns);
    const QStringList names = ExpressionRows::names();
    for (int c = 0; c < ExpressionRows::kColumns; ++c) {
        out->setColName(c, names[c]);
        out->setMetaType(c, ExpressionRows::meta(c));
    }
    return false;
}

bool ExpressionRowsSource::stepOnce(ActionItem* self) {
    auto* source = static_cast<ExpressionRowsSource*>(self);
    // A rows count of 0 ends the action at its first step.
    if (source->produced_ == source->rows_) return true;
    const void* const* values = source->table_.row(source->next_);
    std::copy_n(values, ExpressionRows::kColumns,
                source->getOutputRowForOutputPin(0)->getAllColForWrite());
    // Wraps to row 0 at the table's end: 1,048,576 rows over a 4096-row table go round it 256
    // times.
    if (++source->next_ == source->table_.count()) source->next_ = 0;
    ++source->produced_;
    source->setRowReadyForOutput(0);
    return false;
}
