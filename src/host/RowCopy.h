// Copies of rows' column values: RowValueLayout, the way a row's values are laid out when they
// are copied (shared with RowBatch, which copies rows across threads), and RowCopy, a row
// together with private copies of all its column values.
//
// The host keeps a RowCopy where a row must outlive the step of the action that produced it
// (rows waiting on an edge between two actions). The storage is reused by the next assign(),
// so a recycled RowCopy stops allocating once it has held the largest row. Not thread-safe.
#pragma once

#include <cstdint>
#include <vector>

#include "host/OneRow.h"
#include "host/RowBuffer.h"

// Where the values of rows with one set of columns go when they are copied into a RowBuffer:
// the numbers and keys of a row into one block of the row's own (numbers first, so that each
// keeps its alignment), the texts each on their own. Worked out once per set of columns, then
// used for every row that has them.
class RowValueLayout {
  public:
    // Works out the places for rows with the columns of `row`.
    void plan(const OneRow& row);
    // Copies the values `from` points at (a row with the planned columns) into `buffer` and
    // writes the copies' addresses to `to` (null for a column without a value).
    void copy(const void* const* from, RowBuffer& buffer, const void** to) const;

  private:
    enum class Kind : std::uint8_t { Number, Key, Text };
    struct Column {
        Kind kind = Kind::Text;
        std::uint32_t offset = 0;  // in the row's block, for numbers and keys
    };
    std::vector<Column> columns_;
    std::uint32_t fixedSize_ = 0;  // bytes of the row's block
};

class RowCopy {
  public:
    // Copies the layout and every column value of `source`.
    void assign(const OneRow& source);
    OneRow& row() { return row_; }

  private:
    OneRow row_;
    RowValueLayout layout_;
    RowBuffer storage_{256};  // one row: small blocks
};
