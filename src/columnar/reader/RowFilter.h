// RowFilter: what the reader asks of a row filter, an expression over the values of a table's
// columns that chooses the rows the reader delivers.
//
// For each table the reader calls setUp() once, on its caller's thread, after the header was
// read and before anything else: the filter compiles itself for the table's columns and gives
// a RowSelector, or null when it cannot (the reason is logged; the table then delivers no
// row). The selector names the columns it needs (read whether requested or not, delivered
// only when requested), gives the block decider derived from it (run on the meta-stream
// thread, before any block is read) and selects the rows of each decoded block (on the
// caller's thread). A filter may be shared by the readers of several tables read one after
// the other; a selector belongs to one reader.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "columnar/format/BlockRecord.h"
#include "columnar/format/FileHeader.h"
#include "columnar/reader/BlockFilter.h"
#include "columnar/reader/ReadPlan.h"

class GlobalParameters;

// One decoded column of a block: keys (u32) and numbers (doubles) packed from `bytes`, texts
// (length-prefixed UTF-16 values) at bytes + offsets[row].
struct BlockColumnView {
    cgel::ColumnCategory category = cgel::ColumnCategory::kNumber;
    const std::uint8_t* bytes = nullptr;
    const std::size_t* offsets = nullptr;
};

class RowSelector {
  public:
    virtual ~RowSelector() = default;
    // The columns select() reads, in the order it wants their views.
    virtual const std::vector<ColumnRef>& columns() const = 0;
    // The block decider derived from the filter, for the meta-stream thread. Called once.
    virtual std::unique_ptr<BlockDecider> blockDecider() = 0;
    // Writes the indices of the block's rows that pass, ascending, into `selection` (room for
    // `rows`) and gives their count. `views` follow columns(). Allocates nothing.
    virtual std::uint32_t select(const BlockColumnView* views, std::uint32_t rows,
                                 std::uint32_t* selection) = 0;
};

class RowFilter {
  public:
    virtual ~RowFilter() = default;
    // Compiles the filter for the table `fileName` described by `header`. Null when the set-up
    // fails; the reason is logged.
    virtual std::unique_ptr<RowSelector> setUp(const cgel::FileHeader& header,
                                               const cgel::RecordLayout& layout,
                                               const QString& fileName, GlobalParameters* gp) = 0;
};
