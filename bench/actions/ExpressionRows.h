// ExpressionRows: a preallocated table of rows for the expression-action benchmarks: four
// numbers ("a", "b", "c", "d") and a short text ("t") per row, the texts also kept as UTF-8
// strings for the bare muparserx loop.
//
// Owns the value bytes; the column pointers it hands out stay valid for its lifetime.
// Immutable after construction: safe to read from any thread.
#pragma once

#include <QStringList>
#include <string>
#include <vector>

#include "host/MetaInfo.h"
#include "host/RowBuffer.h"

class ExpressionRows {
  public:
    static constexpr int kNumbers = 4;
    static constexpr int kColumns = kNumbers + 1;

    explicit ExpressionRows(int count);

    int count() const { return count_; }
    // The kColumns column pointers of row i.
    const void* const* row(int i) const {
        return &columns_[static_cast<std::size_t>(i) * kColumns];
    }
    // The text of row i in UTF-8.
    const std::string& text(int i) const { return texts_[static_cast<std::size_t>(i)]; }

    static QStringList names();
    static const MetaInfo& meta(int column);

  private:
    int count_;
    RowBuffer values_;
    std::vector<const void*> columns_;
    std::vector<std::string> texts_;
};
