/*
 * Allocates count times the column count of pointers as one flat array, laid out row after row.
 */
#include "MemoryTable.h"

#include <utility>

MemoryTable::MemoryTable(std::vector<Column> columns, int count)
    : columns_(std::move(columns)),
      count_(count),
      pointers_(static_cast<std::size_t>(count) * columns_.size()) {}
