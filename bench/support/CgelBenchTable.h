// CgelBenchTable: the table the columnar benchmarks write and read — id (ascending integer,
// number), cat (key 0..999), a, b (uniform [0,1)), c (uniform [0,1000)), d (normal 50 +- 10),
// city (one of 50 names, about 2 % missing, text), day (yyyy-MM-dd text) — from a fixed seed.
//
// A pool of rows is generated in memory once; longer runs cycle through it, with id counted
// per row so that it keeps ascending. Memory stays that of the pool whatever the run's length.
// fillRow() writes into the table's own id slot: one thread at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "MemoryTable.h"
#include "host/OneRow.h"

class CgelBenchTable : public MemoryTable {
  public:
    // poolRows: a power of two.
    explicit CgelBenchTable(int poolRows = 1 << 16, unsigned seed = 20240611);

    // Gives `row` the table's column names, types and sort order (id ascending).
    void setUpRow(OneRow& row) const;
    // Points `row` at the values of row i (any i >= 0); returns the bytes of those values as
    // they sit in the row (8 a number, 4 a key, a text's encoded bytes).
    std::uint64_t fillRow(OneRow& row, std::uint64_t i);

  private:
    std::vector<std::uint32_t> valueBytes_;
    double id_ = 0;  // the id of the row last filled
};
