#include "host/RowBatch.h"

#include <cstring>

#include "host/MainUI.h"

void RowBatch::startLayoutRun(const OneRow& row) {
    // Numbers first, then keys, so that every fixed-size value of a row keeps its alignment in
    // one block of the row's own.
    const int n = row.numberOfColumns();
    columns_.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        columns_[static_cast<std::size_t>(i)] = Column{valueKindOf(row.getMetaType(i)), 0};
    std::uint32_t size = 0;
    for (const ValueKind kind : {ValueKind::Number, ValueKind::Key}) {
        for (Column& column : columns_) {
            if (column.kind != kind) continue;
            column.offset = size;
            size += kind == ValueKind::Number ? sizeof(double) : sizeof(std::uint32_t);
        }
    }
    fixedSize_ = size;
}

void RowBatch::append(const OneRow& row, const std::shared_ptr<const RowLayout>& layoutCopy) {
    const int n = row.numberOfColumns();
    if (layouts_.empty() || layouts_.back() != layoutCopy) {
        // A new layout run: where each value goes is worked out once for all its rows.
        layouts_.push_back(layoutCopy);
        startLayoutRun(row);
    }
    const std::size_t first = cols_.size();
    rows_.push_back(Row{static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(n),
                        static_cast<std::uint32_t>(layouts_.size() - 1)});
    cols_.resize(first + static_cast<std::size_t>(n));
    const void* const* from = row.columnPointers();
    const void** to = cols_.data() + first;
    std::uint8_t* fixed = fixedSize_ ? values_.allocate(fixedSize_, alignof(double)) : nullptr;
    for (int i = 0; i < n; ++i) {
        const Column& column = columns_[static_cast<std::size_t>(i)];
        const void* value = from[i];
        if (!value) {
            to[i] = nullptr;
            continue;
        }
        switch (column.kind) {
            case ValueKind::Number:
                std::memcpy(fixed + column.offset, value, sizeof(double));
                to[i] = fixed + column.offset;
                break;
            case ValueKind::Key:
                std::memcpy(fixed + column.offset, value, sizeof(std::uint32_t));
                to[i] = fixed + column.offset;
                break;
            case ValueKind::Text:
                to[i] = copyTextValue(value, values_);
                break;
        }
    }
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
