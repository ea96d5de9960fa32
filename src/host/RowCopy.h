// RowCopy: a row together with private copies of all its column values.
//
// The host keeps a RowCopy where a row must outlive the step of the action that produced it
// (rows waiting on an edge between two actions). The storage is reused by the next assign(),
// so a recycled RowCopy stops allocating once it has held the largest row. Not thread-safe.
#pragma once

#include <cstdint>

#include "host/OneRow.h"
#include "host/RowBuffer.h"

// The forms a value can take, as far as copying it goes.
enum class ValueKind : std::uint8_t { Number, Key, Text };
inline ValueKind valueKindOf(const MetaInfo& meta) {
    return meta.isNumber() ? ValueKind::Number : meta.isKey() ? ValueKind::Key : ValueKind::Text;
}

// Copies a text value into `buffer` and returns the copy's address; its units start at an even
// address.
const void* copyTextValue(const void* value, RowBuffer& buffer);

class RowCopy {
  public:
    // Copies the layout and every column value of `source`.
    void assign(const OneRow& source);
    OneRow& row() { return row_; }

  private:
    OneRow row_;
    RowBuffer storage_{256};  // one row: small blocks
};
