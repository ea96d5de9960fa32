// WriterLayout: the structure of a CGel table as the writer derives it from the first row:
// which columns are written, in which column set and storage order, their kinds, the header
// to write and the layout of a block record.
// planLayout() is a pure function; the result is a plain value, read-only once the writer's
// threads start.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "columnar/format/BlockRecord.h"
#include "columnar/format/FileHeader.h"

class OneRow;

struct WrittenColumn {
    int source = 0;  // column index in the rows
    cgel::ColumnCategory category = cgel::ColumnCategory::kNumber;
};

// One column set: its columns in storage order (keys, then numbers, then texts).
struct SetPlan {
    std::vector<WrittenColumn> columns;
    cgel::PartLayout part;  // where the set's part lies in a block record
};

struct WriterLayout {
    cgel::FileHeader header;  // directory, rows per block and sort entries; sizes still zero
    std::vector<SetPlan> sets;
    cgel::RecordLayout record;
    // The written columns in row order, as the output pin's preview shows them.
    QStringList names;
    std::vector<MetaInfo> metas;
    std::vector<int> dateFormats;
};

// Places the columns of `row`. groups empty: every column in set 0; otherwise a column is
// written when its trimmed name maps to a set number >= 0. False, with a message naming
// `fileName`, when no column is written, a set number below the largest one holds no column,
// there are more than 255 sets, or two written columns have the same trimmed name.
bool planLayout(const OneRow& row, const QHash<QString, int>& groups, std::uint32_t rowsPerBlock,
                const QString& fileName, WriterLayout& layout, QString& error);
