// MemoryRows: the table of the host benchmarks, four columns per row: a key ("id"), two numbers
// ("price", "quantity") and a short text ("label").
//
// Owns the value bytes; the column pointers it hands out stay valid for its lifetime.
// Immutable after construction: safe to read from any thread.
#pragma once

#include "MemoryTable.h"

class MemoryRows : public MemoryTable {
  public:
    explicit MemoryRows(int count);
};
