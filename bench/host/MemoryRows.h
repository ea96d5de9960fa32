// MemoryRows: a preallocated table of rows for host benchmarks, four columns each: a key
// ("id"), two numbers ("price", "quantity") and a short text ("label").
//
// Owns the value bytes; the column pointers it hands out stay valid for its lifetime.
// Immutable after construction: safe to read from any thread.
#pragma once

#include <QStringList>
#include <vector>

#include "host/MetaInfo.h"
#include "host/RowBuffer.h"

class MemoryRows {
  public:
    static constexpr int kColumns = 4;

    explicit MemoryRows(int count);

    int count() const { return count_; }
    // The kColumns column pointers of row i.
    const void* const* row(int i) const {
        return &columns_[static_cast<std::size_t>(i) * kColumns];
    }
    static QStringList names();
    static const MetaInfo& meta(int column);

  private:
    int count_;
    RowBuffer values_;
    std::vector<const void*> columns_;
};
