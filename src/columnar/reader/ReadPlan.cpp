/*
 * Builds a ReadPlan from the header. Output columns are appended as they are resolved, while the
 * read columns are gathered in a map ordered by (set, storage index); the sets and columns of the
 * plan therefore follow file order whatever the request order. Sort entries are then mapped
 * through each column's table position to its first output column.
 */
#include "columnar/reader/ReadPlan.h"

#include <map>
#include <utility>

namespace {

// Column names are held as UTF-16 strings and compared as QStrings.
QString nameOf(const cgel::ColumnEntry& column) {
    return QString::fromStdU16String(column.name);
}

// (set, storage index) of the first column with that name, {-1, 0} when there is none.
std::pair<int, std::uint32_t> findColumn(const cgel::FileHeader& header, const QString& name) {
    for (std::size_t s = 0; s < header.sets.size(); ++s) {
        const auto& columns = header.sets[s].columns;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (nameOf(columns[c]) == name) return {int(s), std::uint32_t(c)};
        }
    }
    return {-1, 0};
}

}  // namespace

ReadPlan planRead(const cgel::FileHeader& header, const QStringList& requested,
                  const std::vector<ColumnRef>& needed) {
    ReadPlan plan;
    // Outputs of each read column, keyed by (set, storage index) so that sets and columns
    // come out in file order.
    std::map<std::pair<int, std::uint32_t>, std::vector<int>> outputs;
    // Indexed by a column's table position: its first output column, or -1 when it has none.
    std::vector<int> outputOfPosition(header.columnCount(), -1);
    auto addOutput = [&](int set, std::uint32_t column) {
        const cgel::ColumnEntry& entry = header.sets[std::size_t(set)].columns[column];
        // The new output's index is the count of outputs made so far.
        const int output = plan.names.size();
        plan.names.append(nameOf(entry));
        plan.metas.push_back(entry.meta);
        outputs[{set, column}].push_back(output);
        // A column requested twice keeps its first output for the sort entries.
        if (outputOfPosition[entry.position] < 0) outputOfPosition[entry.position] = output;
    };
    if (requested.isEmpty()) {
        for (std::size_t s = 0; s < header.sets.size(); ++s) {
            for (std::size_t c = 0; c < header.sets[s].columns.size(); ++c) {
                addOutput(int(s), std::uint32_t(c));
            }
        }
    } else {
        for (const QString& name : requested) {
            const auto [set, column] = findColumn(header, name);
            if (set < 0) {
                // Missing names take no output slot. For a request of a, zz, b where zz is absent,
                // a is output 0 and b is output 1.
                plan.missing.append(name);
                continue;
            }
            addOutput(set, column);
        }
    }
    // operator[] adds an empty output list for a column not yet read and leaves requested ones
    // untouched.
    for (const ColumnRef& ref : needed) outputs[{ref.set, ref.column}];
    for (auto& [where, columnOutputs] : outputs) {
        // The map is sorted by set first, so a new PlannedSet begins exactly where the set
        // changes.
        if (plan.sets.empty() || plan.sets.back().set != where.first) {
            plan.sets.push_back(PlannedSet{where.first, {}});
        }
        const cgel::ColumnEntry& entry =
            header.sets[std::size_t(where.first)].columns[where.second];
        // The output list is moved out; the map is not used afterwards.
        plan.sets.back().columns.push_back(
            PlannedColumn{where.second, entry.category(), std::move(columnOutputs)});
    }
    for (const SortInfos::Key& key : header.sortEntries) {
        const int output = outputOfPosition[std::size_t(key.column)];
        // Entries stop at the first sort column without an output. For sort keys on A, B, C with B
        // not read, only A remains.
        if (output < 0) break;
        plan.sortInfos.keys.push_back(SortInfos::Key{output, key.order});
    }
    return plan;
}
