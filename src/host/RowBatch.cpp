#include "host/RowBatch.h"

#include "host/MainUI.h"

void RowBatch::append(const OneRow& row, const std::shared_ptr<const RowLayout>& layoutCopy) {
    const int n = row.numberOfColumns();
    if (layouts_.empty() || layouts_.back() != layoutCopy) {
        // A new layout run: the value kinds are looked up once for all its rows.
        layouts_.push_back(layoutCopy);
        kinds_.clear();
        for (int i = 0; i < n; ++i) kinds_.push_back(valueKindOf(row.getMetaType(i)));
    }
    const std::size_t first = cols_.size();
    rows_.push_back(Row{static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(n),
                        static_cast<std::uint32_t>(layouts_.size() - 1)});
    cols_.resize(first + static_cast<std::size_t>(n));
    const void* const* from = row.columnPointers();
    const void** to = cols_.data() + first;
    for (int i = 0; i < n; ++i)
        to[i] = copyValue(kinds_[static_cast<std::size_t>(i)], from[i], values_);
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
