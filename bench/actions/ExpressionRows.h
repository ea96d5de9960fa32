// ExpressionRows: the table of the expression-action benchmarks: four numbers ("a", "b", "c",
// "d") and a short text ("t") per row, taken from the benchmark table (CgelBenchTable: a, b
// uniform [0,1), c uniform [0,1000), d normal 50 +- 10, t its yyyy-MM-dd day), the texts also
// kept as UTF-8 strings for the bare muparserx loop.
//
// Owns the value bytes; the column pointers it hands out stay valid for its lifetime.
// Immutable after construction: safe to read from any thread.
#pragma once

#include <string>
#include <vector>

#include "MemoryTable.h"

class ExpressionRows : public MemoryTable {
  public:
    static constexpr int kNumbers = 4;  // the number columns, first in each row

    explicit ExpressionRows(int count);

    // The text of row i in UTF-8.
    const std::string& text(int i) const { return texts_[static_cast<std::size_t>(i)]; }

  private:
    std::vector<std::string> texts_;
};
