// MemoryTable: a preallocated in-memory table for benchmarks: named, typed columns and `count`
// rows, each row an array of column pointers in the layout a OneRow holds them. Benchmark tables
// derive from it and fill their rows in their constructors; MemorySource hands the rows out.
//
// Owns the value bytes; the column pointers it hands out stay valid for its lifetime.
// Immutable once the derived constructor has filled it: safe to read from any thread.
#pragma once

#include <QString>
#include <cstddef>
#include <vector>

#include "host/MetaInfo.h"
#include "host/RowBuffer.h"

class MemoryTable {
  public:
    struct Column {
        QString name;
        MetaInfo meta;
    };

    MemoryTable(const MemoryTable&) = delete;
    MemoryTable& operator=(const MemoryTable&) = delete;

    int count() const { return count_; }
    int columns() const { return static_cast<int>(columns_.size()); }
    const QString& name(int column) const { return columns_[column].name; }
    const MetaInfo& meta(int column) const { return columns_[column].meta; }
    // The columns() column pointers of row i.
    const void* const* row(int i) const { return &pointers_[index(i)]; }

  protected:
    // A table of `count` rows whose column pointers are all null until the derived constructor
    // sets them through rowForWrite().
    MemoryTable(std::vector<Column> columns, int count);
    ~MemoryTable() = default;

    const void** rowForWrite(int i) { return &pointers_[index(i)]; }
    // The store the derived constructor keeps its values in.
    RowBuffer& values() { return values_; }

  private:
    std::size_t index(int i) const { return static_cast<std::size_t>(i) * columns_.size(); }

    std::vector<Column> columns_;
    int count_;
    RowBuffer values_;
    std::vector<const void*> pointers_;
};
