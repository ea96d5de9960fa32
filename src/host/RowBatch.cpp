#include "host/RowBatch.h"

#include "host/MainUI.h"
#include "host/RowCopy.h"

void RowBatch::append(const OneRow& row, const std::shared_ptr<const RowLayout>& layoutCopy) {
    if (layouts_.empty() || layouts_.back() != layoutCopy) layouts_.push_back(layoutCopy);
    const int n = row.numberOfColumns();
    rows_.push_back(Row{static_cast<std::uint32_t>(cols_.size()), static_cast<std::uint32_t>(n),
                        static_cast<std::uint32_t>(layouts_.size() - 1)});
    for (int i = 0; i < n; ++i) cols_.push_back(copyColumnValue(row, i, values_));
}

void RowBatch::deliverNotes(std::size_t row, bool stickyOnly) {
    for (; nextNote_ < notes_.size() && notes_[nextNote_].row <= row; ++nextNote_) {
        const Note& note = notes_[nextNote_];
        if (!stickyOnly || note.sticky) MainUI::addLogFrom(note.level, note.actionId, note.text);
    }
}

void RowBatch::clear() {
    notes_.clear();
    nextNote_ = 0;
    rows_.clear();
    cols_.clear();
    layouts_.clear();
    values_.reset();
}
