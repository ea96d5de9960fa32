/*
 * planLayout works in passes: it picks each written column's set and rejects bad input,
 * stable-sorts by set and category, builds the header entries and set plans in that order, rejects
 * gaps in set numbers, then adds the sort entries and the record layout.
 */
#include "columnar/writer/WriterLayout.h"

#include <QSet>
#include <algorithm>

#include "host/ActionItem.h"
#include "host/OneRow.h"

namespace {

// The header counts the column sets in one byte.
constexpr int kMaxSets = 255;

struct Placed {
    int set;
    WrittenColumn column;
};

}  // namespace

bool planLayout(const OneRow& row, const QHash<QString, int>& groups, std::uint32_t rowsPerBlock,
                const QString& fileName, WriterLayout& layout, QString& error) {
    const QString prefix = QStringLiteral("Cannot write the columnar file '%1': ").arg(fileName);
    // Starts from an empty layout so a second call never appends to an earlier result.
    layout = WriterLayout{};
    std::vector<Placed> placed;
    // Maps a row column index to its index among the written columns, or -1 when skipped.
    std::vector<int> positionOf(std::size_t(row.numberOfColumns()), -1);
    QSet<QString> seen;
    int largestSet = -1;
    for (int i = 0; i < row.numberOfColumns(); ++i) {
        const QString name = myTrim(row.colName(i));
        int set = 0;
        if (!groups.isEmpty()) {
            set = groups.value(name, -1);
            // A name missing from groups, or mapped below 0, leaves the column out.
            if (set < 0) continue;
        }
        // Set numbers run 0 to 254, so at most 255 sets fit the header's byte.
        if (set >= kMaxSets) {
            error = prefix + QStringLiteral(
                                 "column '%1' is put in column set %2, but a file "
                                 "holds at most %3 column sets.")
                                 .arg(name)
                                 .arg(set)
                                 .arg(kMaxSets);
            return false;
        }
        if (seen.contains(name)) {
            error = prefix + QStringLiteral("two written columns are named '%1'.").arg(name);
            return false;
        }
        seen.insert(name);
        const MetaInfo& meta = row.getMetaType(i);
        // Positions follow row order: with columns a, b, c and b skipped, a gets 0 and c gets 1.
        positionOf[std::size_t(i)] = layout.names.size();
        layout.names.append(name);
        layout.metas.push_back(meta);
        layout.dateFormats.push_back(row.dateFormat(i));
        placed.push_back(Placed{set, {i, cgel::columnCategory(meta, i, row.sortInfos())}});
        largestSet = std::max(largestSet, set);
    }
    if (placed.empty()) {
        error = prefix + QStringLiteral("none of the columns is to be written.");
        return false;
    }
    // Stable, so columns of the same set and category keep their row order.
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        return a.set != b.set ? a.set < b.set : a.column.category < b.column.category;
    });

    cgel::FileHeader& header = layout.header;
    header.rowsPerBlock = rowsPerBlock;
    // Sized by the largest set number: sets 0 and 2 give three slots, and the empty set 1 is
    // rejected below.
    header.sets.resize(std::size_t(largestSet) + 1);
    layout.sets.resize(header.sets.size());
    for (const Placed& p : placed) {
        const int source = p.column.source;
        const MetaInfo& meta = row.getMetaType(source);
        cgel::ColumnEntry entry;
        entry.position = std::uint32_t(positionOf[std::size_t(source)]);
        entry.meta = meta;
        entry.name = layout.names[int(entry.position)].toStdU16String();
        entry.kind = cgel::columnKindFor(meta, p.column.category);
        header.sets[std::size_t(p.set)].columns.push_back(entry);
        layout.sets[std::size_t(p.set)].columns.push_back(p.column);
    }
    for (std::size_t g = 0; g < header.sets.size(); ++g) {
        if (header.sets[g].columns.empty()) {
            error = prefix + QStringLiteral(
                                 "column set %1 holds no column; the column sets "
                                 "must be numbered 0 to %2 without a gap.")
                                 .arg(g)
                                 .arg(largestSet);
            return false;
        }
    }
    header.sortEntries = cgel::keptSortEntries(row.sortInfos(), positionOf);
    // The header counts the sort entries in one byte.
    if (header.sortEntries.size() > 255) header.sortEntries.resize(255);
    layout.record = cgel::RecordLayout::of(header);
    for (std::size_t g = 0; g < layout.sets.size(); ++g) {
        // Index g matches header.sets, so each set gets its own part of the record.
        layout.sets[g].part = layout.record.parts[g];
    }
    return true;
}
