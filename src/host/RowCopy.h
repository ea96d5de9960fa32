// RowCopy: a row together with private copies of all its column values.
//
// The host keeps a RowCopy where a row must outlive the step of the action that produced it
// (rows waiting on an edge between two actions). The storage is reused by the next assign(),
// so a recycled RowCopy stops allocating once it has held the largest row. Not thread-safe.
#pragma once

#include <cstdint>
#include <vector>

#include "host/OneRow.h"

class RowCopy {
  public:
    // Copies the layout and every column value of `source`.
    void assign(const OneRow& source);
    OneRow& row() { return row_; }

  private:
    OneRow row_;
    std::vector<std::uint64_t> storage_;  // 8-byte units keep doubles aligned
};
