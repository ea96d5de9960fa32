/*
 * Builds the sample table the writer tests share, feeds any TestTable to a ColumnarHDWriter row by
 * row, and computes the values a reader should find afterwards. sampleTable mixes both missing key
 * patterns, special number bit patterns and awkward texts in fixed cycles by row number.
 * writeTable sets names, types and the sort order once on a single OneRow, then refills that row
 * from a RowBuffer before each writeToHD call and closes the writer whatever happened.
 * expectedColumns applies the same column selection by trimmed name and the folding of missing
 * keys, so tests can compare a read table against it directly.
 */
#include "WriterTestTable.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "host/ActionItem.h"
#include "host/OneRow.h"
#include "host/RowBuffer.h"

namespace cgeltest {
namespace {

// The bits are copied rather than converted, so NaN payloads and -0.0 keep their exact pattern in
// `words`.
std::uint64_t bitsOf(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, 8);
    return b;
}

ColumnValues keys() {
    ColumnValues v;
    v.type = 'K';
    return v;
}

ColumnValues numbers() {
    ColumnValues v;
    v.type = 'F';
    return v;
}

ColumnValues texts() {
    ColumnValues v;
    v.type = 'U';
    return v;
}

// Picks one of nine texts by row number, so any nine consecutive rows hold every kind; row 0 is
// missing and row 1 empty.
std::optional<std::u16string> sampleText(std::size_t i) {
    switch (i % 9) {
        case 0:
            return std::nullopt;
        case 1:
            return u"";
        case 2:
            return u"\U0001F600 smile \U00010348";  // non-BMP: surrogate pairs
        case 3:
            return std::u16string(40, char16_t(u'a' + i % 26));
        case 4:
            return std::u16string(41, char16_t(u'b' + i % 20)) + u"tail";
        case 5:
            return std::u16string(45, u'\xFFFF');  // the +1 candidate wraps in 16 bits
        case 6:
            return std::u16string(60, u'\0');  // the -1 candidate wraps in 16 bits
        default:
            return u"city " + std::u16string(1, char16_t(u'A' + i % 26));
    }
}

}  // namespace

// The row count is taken from the first column, so a table needs at least one column.
std::size_t TestTable::rows() const {
    const ColumnValues& v = columns.front().values;
    return v.type == 'U' ? v.texts.size() : v.words.size();
}

TestTable sampleTable(std::size_t n, int sortOrder, bool missingFirst) {
    TestTable t;
    ColumnValues k = keys(), id = keys(), x = numbers(), y = numbers(), s = texts();
    const std::size_t missingIds = n / 7;
    for (std::size_t i = 0; i < n; ++i) {
        // Rows with i % 11 == 3 get 4294967294, then rows with i % 13 == 5 get 4294967295; other
        // rows get i * 7919 % 1000. Row 3 gives 4294967294, row 5 gives 4294967295, row 2 gives
        // 15838 % 1000 = 838.
        k.words.push_back(i % 11 == 3 ? 4294967294u : i % 13 == 5 ? 4294967295u : i * 7919 % 1000);
        // id follows the declared order; missing values stand first or last.
        const bool idMissing = missingFirst ? i < missingIds : i >= n - missingIds;
        // With n = 300 and missingFirst, missingIds = 42: rows 0 to 41 are missing, and row 42
        // gets rank 0, so id 100 ascending or 5000000 descending. Each three rows share a rank, so
        // ids repeat.
        const std::uint32_t rank = std::uint32_t(missingFirst ? i - missingIds : i) / 3;
        const std::uint32_t value =
            sortOrder == SortInfos::kDescending ? 5000000 - rank : 100 + rank;
        id.words.push_back(idMissing ? 4294967295u : value);
        const double special[] = {std::numeric_limits<double>::infinity(), -0.0,
                                  -std::numeric_limits<double>::infinity()};
        // Row i holds i / 2 - 3 unless an override below applies, and later overrides win. Row 4
        // gets all ones; row 8 matches i % 23 == 8 and gets special[8 % 3], minus infinity.
        std::uint64_t xb = bitsOf(double(i) * 0.5 - 3);
        if (i % 10 == 4) xb = ~0ull;
        if (i % 17 == 6) xb = 0xFFF8000000000000ull;
        if (i % 23 == 8) xb = bitsOf(special[i % 3]);
        x.words.push_back(xb);
        // Rows 1, 6, 11, … hold the all-ones pattern; the others hold sin(i).
        y.words.push_back(i % 5 == 1 ? ~0ull : bitsOf(std::sin(double(i))));
        s.texts.push_back(sampleText(i));
    }
    t.columns = {{" k ", k}, {"id", id}, {"x", x}, {"y", y}, {"s", s}};
    // The single sort entry names column 1, "id".
    if (sortOrder != 0) t.sort.keys.push_back({1, std::uint8_t(sortOrder)});
    return t;
}

WriteResult writeTable(const TestTable& table, const QString& file, const WriteOptions& options) {
    GlobalParameters gp;
    gp.setMemoryMiB(options.memoryMiB);
    gp.setRunningState(GlobalParameters::Running);
    OneRow row;
    const int n = int(table.columns.size());
    row.setNumberOfColumns(n);
    for (int c = 0; c < n; ++c) {
        row.setColName(c, table.columns[std::size_t(c)].name);
        // Text columns get format 3, all others -1.
        row.setMetaType(c, MetaInfo(table.columns[std::size_t(c)].values.type,
                                    table.columns[std::size_t(c)].values.type == 'U' ? 3 : -1));
    }
    row.setSortInfos(table.sort);
    WriteResult result;
    ColumnarHDWriter writer;
    writer.setTestHooks(options.hooks);
    result.opened = writer.openHD(file, options.blockSize, options.groups, &gp, options.threads);
    if (!result.opened) return result;
    RowBuffer buffer;
    for (std::size_t r = 0; r < table.rows(); ++r) {
        // Reset per row, so the buffer holds only the current row's values when writeToHD reads
        // them.
        buffer.reset();
        for (int c = 0; c < n; ++c) {
            const ColumnValues& v = table.columns[std::size_t(c)].values;
            if (v.type == 'K') {
                row.setCol(c, buffer.bytesFromKey(std::uint32_t(v.words[r])));
            } else if (v.type == 'F') {
                double d;
                // The stored bits are turned back into a double, so NaNs and -0 reach the writer
                // unchanged.
                std::memcpy(&d, &v.words[r], 8);
                row.setCol(c, buffer.bytesFromNumber(d));
            } else if (v.texts[r]) {
                row.setCol(c, buffer.bytesFromUtf16(v.texts[r]->data(),
                                                    std::uint32_t(v.texts[r]->size())));
            } else {
                // A missing text is passed as a null QString.
                row.setCol(c, buffer.bytesFromQString(QString()));
            }
        }
        // Stops at the first refused row; rowsAccepted counts only the rows before it.
        if (!writer.writeToHD(&row)) break;
        ++result.rowsAccepted;
    }
    // The writer is closed even after a refused row, with the caller's state, and hasFailed is
    // read only after closing.
    writer.closeHD(options.closeState);
    result.failed = writer.hasFailed();
    return result;
}

std::vector<ColumnValues> expectedColumns(const TestTable& table,
                                          const QHash<QString, int>& groups) {
    std::vector<ColumnValues> out;
    for (const TestColumn& c : table.columns) {
        // With groups given, a column is kept only when its trimmed name maps to a set of 0 or
        // more; names not in the map count as -1. With empty groups every column is kept.
        if (!groups.isEmpty() && groups.value(myTrim(c.name), -1) < 0) continue;
        ColumnValues v = c.values;
        if (v.type == 'K') {
            // Both missing key patterns, 4294967294 and 4294967295, read back as 4294967295.
            for (std::uint64_t& w : v.words) w = w >= 4294967294u ? 4294967295u : w;
        }
        out.push_back(v);
    }
    return out;
}

}  // namespace cgeltest
