// ReadPlan: which columns of a CGel table a reader reads and where each lands in its rows.
//
// With an empty request every column is read and the output columns follow the column-set
// directory (set order, then storage order within a set). Otherwise output column i is the
// table's column named requested[i] (the first of that name); a name may be requested twice
// and is then decoded once. Columns that another part of the reader needs (a row filter's) are
// read too, without an output column unless requested. Only the sets that hold a requested or
// needed column are read. The sort
// entries of the table become sort entries of the output columns, cut before the first
// entry whose column is not read.
// Plain values built by a pure function; safe from any thread.
#pragma once

#include <QStringList>
#include <cstdint>
#include <vector>

#include "columnar/format/FileHeader.h"
#include "host/MetaInfo.h"
#include "host/SortInfos.h"

// A table column: its set and its index in the set's storage order.
struct ColumnRef {
    int set = 0;
    std::uint32_t column = 0;
};

struct PlannedColumn {
    std::uint32_t column = 0;  // index in its set's storage order
    cgel::ColumnCategory category = cgel::ColumnCategory::kNumber;
    std::vector<int> outputs;  // output columns showing it (none: read for the row filter)
};

struct PlannedSet {
    int set = 0;
    std::vector<PlannedColumn> columns;  // in storage order
};

struct ReadPlan {
    std::vector<PlannedSet> sets;  // in set order
    QStringList names;             // of the output columns
    std::vector<MetaInfo> metas;
    SortInfos sortInfos;
    QStringList missing;  // requested names the table lacks

    int outputCount() const { return names.size(); }
};

// `needed`: columns read besides the requested ones (valid references into `header`).
ReadPlan planRead(const cgel::FileHeader& header, const QStringList& requested,
                  const std::vector<ColumnRef>& needed = {});
