#include "host/RowBatch.h"

#include "host/MainUI.h"

void RowBatch::append(const OneRow& row, const std::shared_ptr<const RowLayout>& layoutCopy) {
    const int n = row.numberOfColumns();
    if (layouts_.empty() || layouts_.back() != layoutCopy) {
        // A new layout run: where each value goes is worked out once for all its rows.
        layouts_.push_back(layoutCopy);
        valueLayout_.plan(row);
    }
    const std::size_t first = cols_.size();
    // Written member by member: a Row built aside is copied in with loads that span its
    // separate stores, which the processor cannot forward and waits for.
    Row& entry = rows_.emplace_back();
    entry.first = static_cast<std::uint32_t>(first);
    entry.count = static_cast<std::uint32_t>(n);
    entry.layout = static_cast<std::uint32_t>(layouts_.size() - 1);
    cols_.resize(first + static_cast<std::size_t>(n));
    valueLayout_.copy(row.columnPointers(), values_, cols_.data() + first);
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
