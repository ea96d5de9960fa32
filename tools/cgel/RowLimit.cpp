#include "RowLimit.h"

namespace cgeltool {

RowLimit::RowLimit(XMLNode node, GlobalParameters* gp, std::uint64_t limit)
    : ActionItem(std::move(node), gp), limit_(limit) {
    setNumberOfOutputPins(1);
    declareInputPins(1, 1);
}

void RowLimit::save(QTextStream& out) {
    saveAI(out, getTypeName(), 1.0);
    out << " limit='" << limit_ << "'/>\n";
}

bool RowLimit::init() {
    ActionItem::init();
    passed_ = 0;
    return false;
}

bool RowLimit::stepOnce(ActionItem* self) {
    return static_cast<RowLimit*>(self)->step();
}

bool RowLimit::step() {
    if (passed_ == limit_) {
        // A limit of 0 still takes the input's columns from its first row, unpublished.
        if (getOutputRowForOutputPin(0)->numberOfColumns() == 0)
            if (const OneRow* row = getNextRowFromInPin(0))
                getOutputRowForOutputPin(0)->setLayout(row->layout());
        return end();
    }
    const OneRow* row = getNextRowFromInPin(0);
    if (!row) return end();
    getOutputRowForOutputPin(0)->copyFrom(*row);
    setRowReadyForOutput(0);
    ++passed_;
    return false;
}

bool RowLimit::end() {
    OneRow& out = *getOutputRowForOutputPin(0);
    // Without any row passed on, the output still shows the input's columns.
    if (out.numberOfColumns() == 0)
        if (const OneRow* columns = inputPinColumns(0)) out.setLayout(columns->layout());
    return true;
}

}  // namespace cgeltool
