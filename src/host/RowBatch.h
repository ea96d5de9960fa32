// RowBatch: rows copied out of one thread's memory to be read on another.
//
// append() copies a row's column values into the batch's own storage (one copy per value) and
// keeps its column pointers; the layouts are held as private copies, made when a producer's
// layout changes, so that the producer's own layout is never shared with another thread.
// Log messages logged while the rows were made travel with them (notes) and are delivered by
// the reader in order with the rows. clear() forgets the rows and keeps the memory: a recycled
// batch stops allocating once it has held its largest rows. A batch belongs to one thread at a
// time; it is handed between threads only through a BatchChannel, whose lock orders the accesses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <QString>

#include "host/OneRow.h"
#include "host/RowBuffer.h"
#include "host/RowCopy.h"

class RowBatch {
  public:
    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }

    // Copies `row` in. `layoutCopy` is the copy of the row's layout to give the reader; a new
    // one starts a new layout run.
    void append(const OneRow& row, const std::shared_ptr<const RowLayout>& layoutCopy);

    // Shows row `i` in `view` (pointers into the batch, valid until clear()).
    void show(std::size_t i, OneRow& view) const {
        const Row& row = rows_[i];
        const std::shared_ptr<const RowLayout>& layout = layouts_[row.layout];
        if (view.layout() != layout || view.numberOfColumns() != static_cast<int>(row.count)) {
            view.setLayout(layout);
            view.setNumberOfColumns(static_cast<int>(row.count));
        }
        const void** to = view.getAllColForWrite();
        const void* const* from = cols_.data() + row.first;
        for (std::uint32_t c = 0; c < row.count; ++c) to[c] = from[c];
    }

    // A log message that came with the rows: delivered before row `row` is shown (at the end
    // of the batch when `row` is its size). A sticky note was logged while the producer's
    // stage closed: it is delivered even when the consumer reads no further.
    struct Note {
        std::size_t row;
        int level;
        QString actionId;
        QString text;
        bool sticky;
    };
    void addNote(Note note) { notes_.push_back(std::move(note)); }
    bool hasNotes() const { return !notes_.empty(); }
    // Delivers the notes that come before row `row` (all of them past the last row) and that
    // were not delivered yet; only sticky ones when `stickyOnly`.
    void deliverNotes(std::size_t row, bool stickyOnly = false);

    // Forgets the rows, the layouts and the notes, keeping the memory.
    void clear();

  private:
    struct Row {
        std::uint32_t first;   // index of its first column pointer in cols_
        std::uint32_t count;   // columns
        std::uint32_t layout;  // index into layouts_
    };
    std::vector<Row> rows_;
    std::vector<const void*> cols_;
    std::vector<std::shared_ptr<const RowLayout>> layouts_;
    RowValueLayout valueLayout_;  // where the values of the newest layout run go
    RowBuffer values_;
    std::vector<Note> notes_;
    std::size_t nextNote_ = 0;  // the first note not delivered yet
};
