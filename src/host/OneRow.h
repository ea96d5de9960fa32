// OneRow: one row as the host hands it between actions.
//
// A row is an array of column pointers plus a column layout (names, meta types, sort order).
// Column data are never owned by the row: each pointer refers to bytes owned by whoever
// produced the value (an input buffer, an action's value area or text buffer), which stay valid
// until the consumer asks its input pin for the next row. Value forms by meta type:
//   'F'  an 8-byte IEEE double; the double with all 64 bits set is the missing number
//   'K'  an unsigned 32-bit key; 4294967295 and 4294967294 mean missing
//   text a length-prefixed UTF-16 value, see TextValue.h
// The layout is shared between rows (copy-on-write), so copyFrom() copies only pointers.
// Not thread-safe: a row belongs to one action's thread at a time.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "host/MetaInfo.h"
#include "host/SortInfos.h"
#include "host/TextValue.h"

// The column names, meta types and sort order of a row.
struct RowLayout {
    QStringList names;
    std::vector<MetaInfo> metas;
    SortInfos sortInfos;
};

class OneRow {
  public:
    static constexpr std::uint32_t kMissingKey = 4294967295u;
    static constexpr std::uint32_t kMissingKeyAlt = 4294967294u;

    OneRow();

    int numberOfColumns() const { return static_cast<int>(cols_.size()); }
    // Sets the column count; new columns get an empty name, meta 'F' and a null pointer.
    void setNumberOfColumns(int n);

    // Column data. Pointers are only read through the typed accessors below or by code that
    // knows the column's meta type.
    const void* col(int i) const { return cols_[static_cast<std::size_t>(i)]; }
    void setCol(int i, const void* data) { cols_[static_cast<std::size_t>(i)] = data; }
    // The whole pointer array, for actions that fill a row column by column.
    const void** getAllColForWrite() { return cols_.data(); }
    const void* const* columnPointers() const { return cols_.data(); }

    double colAsNumber(int i) const {
        double v;
        std::memcpy(&v, col(i), sizeof v);
        return v;
    }
    std::uint32_t colAsKey(int i) const {
        std::uint32_t v;
        std::memcpy(&v, col(i), sizeof v);
        return v;
    }
    textvalue::View colAsTextView(int i) const { return textvalue::view(col(i)); }

    // The value as a Qt text: numbers in their shortest exact form, keys in decimal, missing
    // values as the null QString.
    QString colAsQString(int i) const;
    // The text form used to group rows by value (the same as colAsQString).
    QString colForHash(int i) const { return colAsQString(i); }
    // The value as a double: numbers as stored, keys as unsigned values (missing keys give the
    // missing number), texts read as numbers. Returns false when a text does not read.
    bool colAsDouble(int i, double& out) const;

    const QString& colName(int i) const { return layout_->names[i]; }
    void setColName(int i, const QString& name);
    // Index of the first column with that name, -1 when there is none.
    int getIndexOfColumn(const QString& name) const { return layout_->names.indexOf(name); }
    const QStringList& colNames() const { return layout_->names; }

    const MetaInfo& getMetaType(int i) const { return layout_->metas[static_cast<std::size_t>(i)]; }
    void setMetaType(int i, const MetaInfo& meta);
    // The date format stored with the column's meta type (-1 when none).
    int dateFormat(int i) const { return getMetaType(i).format; }

    const SortInfos& sortInfos() const { return layout_->sortInfos; }
    void setSortInfos(const SortInfos& sortInfos);

    const std::shared_ptr<const RowLayout>& layout() const { return layout_; }
    void setLayout(std::shared_ptr<const RowLayout> layout);

    // Makes this row show the same values with the same layout as `other` (pointers only).
    // Rows of one layout (the common case between two actions) copy their pointers in place.
    void copyFrom(const OneRow& other) {
        if (layout_ == other.layout_ && cols_.size() == other.cols_.size()) {
            const void* const* from = other.cols_.data();
            const void** to = cols_.data();
            for (std::size_t i = 0, n = cols_.size(); i < n; ++i) to[i] = from[i];
            return;
        }
        copyLayoutFrom(other);
    }

  private:
    RowLayout& mutableLayout();
    void copyLayoutFrom(const OneRow& other);

    std::vector<const void*> cols_;
    std::shared_ptr<const RowLayout> layout_;
};
