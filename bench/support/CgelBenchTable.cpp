/*
 * Generates the benchmark pool once, in the constructor, from a single seeded generator. Each
 * value goes into the table's RowBuffer and each row's column pointers go into the MemoryTable
 * layout. Alongside each pool row, the constructor records how many bytes its values take.
 * setUpRow() describes the columns to a OneRow. fillRow() then points that row at pool row i
 * modulo the pool size and puts in a running id held in the table itself, so a filled row must be
 * consumed before the next fillRow() call.
 */
#include "CgelBenchTable.h"

#include <QDate>
#include <QStringList>
#include <cstring>
#include <random>

#include "host/TextValue.h"

namespace {

constexpr int kColumns = 8;

std::vector<MemoryTable::Column> benchColumns() {
    return {{"id", MetaInfo('F')},   {"cat", MetaInfo('K')}, {"a", MetaInfo('F')},
            {"b", MetaInfo('F')},    {"c", MetaInfo('F')},   {"d", MetaInfo('F')},
            {"city", MetaInfo('U')}, {"day", MetaInfo('U')}};
}

QStringList cityNames() {
    QStringList names;
    for (int i = 0; i < 50; ++i) names << QStringLiteral("City %1 of the plain").arg(i * 37 % 101);
    return names;
}

// A missing text counts as one byte; any other text counts the encoded size textvalue gives for
// its count.
std::uint32_t textBytes(const void* value) {
    const textvalue::View v = textvalue::view(value);
    return v.missing ? 1 : std::uint32_t(textvalue::encodedSize(v.count));
}

}  // namespace

CgelBenchTable::CgelBenchTable(int poolRows, unsigned seed)
    : MemoryTable(benchColumns(), poolRows), valueBytes_(std::size_t(poolRows)) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_real_distribution<double> thousand(0.0, 1000.0);
    std::normal_distribution<double> normal(50.0, 10.0);
    std::uniform_int_distribution<std::uint32_t> cat(0, 999);
    std::uniform_int_distribution<int> city(0, 49);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> dayOffset(0, 3650);
    const QStringList cities = cityNames();
    const QDate first(2015, 1, 1);
    RowBuffer& store = values();
    // The draw order is part of the seed's output: reordering these calls changes every value
    // after them.
    for (int i = 0; i < poolRows; ++i) {
        const void** row = rowForWrite(i);
        row[0] = nullptr;  // id: set per row by fillRow()
        row[1] = store.bytesFromKey(cat(random));
        row[2] = store.bytesFromNumber(unit(random));
        row[3] = store.bytesFromNumber(unit(random));
        row[4] = store.bytesFromNumber(thousand(random));
        row[5] = store.bytesFromNumber(normal(random));
        // Percent 0 or 1 (two draws in a hundred) gives a null QString for the missing cities.
        // city(random) is drawn only otherwise, so a missing city consumes one draw fewer.
        row[6] = store.bytesFromQString(percent(random) < 2 ? QString() : cities[city(random)]);
        row[7] = store.bytesFromQString(first.addDays(dayOffset(random)).toString(Qt::ISODate));
        // Five numbers (id, a, b, c, d) at 8 bytes each plus the cat key at 4 make 44 fixed bytes;
        // the two texts add their own. The id is counted here even though its slot stays null
        // until fillRow().
        valueBytes_[std::size_t(i)] = 8 * 5 + 4 + textBytes(row[6]) + textBytes(row[7]);
    }
}

void CgelBenchTable::setUpRow(OneRow& row) const {
    row.setNumberOfColumns(columns());
    for (int c = 0; c < columns(); ++c) {
        row.setColName(c, name(c));
        row.setMetaType(c, meta(c));
    }
    // Declares id ascending, which fillRow() keeps true by setting id to the running row number
    // rather than the pool row.
    SortInfos sort;
    sort.keys.push_back({0, SortInfos::kAscending});
    row.setSortInfos(sort);
}

std::uint64_t CgelBenchTable::fillRow(OneRow& row, std::uint64_t i) {
    // The pool holds a power of two rows: a mask, not a division, on this per-row path.
    const std::size_t k = std::size_t(i & (std::uint64_t(count()) - 1));
    // Held in the table, so the pointer stored in column 0 stays valid after this call returns,
    // but only until the next fillRow().
    id_ = double(i);
    const void* const* values = MemoryTable::row(int(k));
    const void** columns = row.getAllColForWrite();
    columns[0] = &id_;
    for (int c = 1; c < kColumns; ++c) columns[c] = values[c];
    // Returns the pool row's byte count, since row i carries exactly the values of pool row k
    // apart from id, which is a fixed 8 bytes.
    return valueBytes_[k];
}
