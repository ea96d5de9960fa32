// RowCopy: a row together with private copies of all its column values.
//
// The host keeps a RowCopy where a row must outlive the step of the action that produced it
// (rows waiting on an edge between two actions). The storage is reused by the next assign(),
// so a recycled RowCopy stops allocating once it has held the largest row. Not thread-safe.
#pragma once

#include "host/OneRow.h"
#include "host/RowBuffer.h"

// Copies the value of column `i` of `row` into `buffer` and returns the copy's address (null
// for a column without a value). Numbers and keys keep their alignment; a text's units start at
// an even address.
const void* copyColumnValue(const OneRow& row, int i, RowBuffer& buffer);

class RowCopy {
  public:
    // Copies the layout and every column value of `source`.
    void assign(const OneRow& source);
    OneRow& row() { return row_; }

  private:
    OneRow row_;
    RowBuffer storage_{256};  // one row: small blocks
};
