/*
 * Builds columnar tables on disk for the reader tests and compares what the reader delivers
 * against them. sampleTable produces rows with edge values (max keys, missing and NaN numbers,
 * missing and empty text, surrogate pairs). writeTable first fixes the header's column sets and
 * record layout, then encodes each block's columns into per-set files while filling one block
 * record per block, packs the records into chunks, and builds the header last so it carries the
 * per-column size maxima seen across all blocks. readAll turns reader rows back into the same
 * Value variants, and sameRows compares doubles bit for bit. The remaining helpers read, write,
 * flip and cut files.
 */
#include "TableFixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "columnar/format/BlockRecord.h"
#include "columnar/format/ColumnStatistics.h"
#include "columnar/format/CompressedUnit.h"
#include "columnar/format/FileHeader.h"
#include "columnar/format/FileNaming.h"
#include "columnar/format/IntegerCodec.h"
#include "columnar/reader/ColumnarHDReader.h"
#include "host/LittleEndian.h"
#include "host/NumberFormat.h"
#include "host/TextValue.h"

namespace fixture {
namespace {

using namespace cgel;

// Appends n raw bytes to out.
void append(QByteArray& out, const std::uint8_t* data, std::size_t n) {
    out.append(reinterpret_cast<const char*>(data), qsizetype(n));
}

// The encoded block of one column, its statistics written into the part.
std::vector<std::uint8_t> encodeColumn(const Table& t, int position, ColumnCategory category,
                                       std::size_t first, std::uint32_t n, PartWriter& part,
                                       std::uint32_t column) {
    // Numbers are copied as 8 raw bytes each. Text is a kMissing byte for a missing value;
    // otherwise a prefix holding the unit count plus one, then UTF-16 units low byte first. For
    // example, u"v5" becomes a prefix encoding 3 followed by 4 bytes, and an empty string encodes
    // 1, which keeps it apart from missing. Keys go through the integer codec.
    std::vector<std::uint8_t> bytes;
    if (category == ColumnCategory::kNumber) {
        std::vector<double> values(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            values[i] = std::get<double>(t.rows[first + i][std::size_t(position)]);
        }
        part.setNumberStats(column, numberStats(values.data(), n));
        bytes.resize(8 * std::size_t(n));
        std::memcpy(bytes.data(), values.data(), bytes.size());
    } else if (category == ColumnCategory::kText) {
        TextStatsBuilder stats;
        for (std::uint32_t i = 0; i < n; ++i) {
            const auto& text =
                std::get<std::optional<std::u16string>>(t.rows[first + i][std::size_t(position)]);
            if (!text) {
                stats.addMissing();
                bytes.push_back(textvalue::kMissing);
                continue;
            }
            std::uint8_t prefix[textvalue::kMaxPrefixBytes];
            const std::size_t p = textvalue::writePrefix(prefix, std::uint32_t(text->size()) + 1);
            bytes.insert(bytes.end(), prefix, prefix + p);
            const std::size_t at = bytes.size();
            for (char16_t unit : *text) {
                bytes.push_back(std::uint8_t(unit));
                bytes.push_back(std::uint8_t(unit >> 8));
            }
            // Text statistics are fed the unit bytes just written, not the prefix.
            stats.add(bytes.data() + at, std::uint32_t(text->size()));
        }
        part.setTextStats(column, stats.stats());
    } else {
        AlignedBuffer<std::uint32_t> keys(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            keys[i] = std::get<std::uint32_t>(t.rows[first + i][std::size_t(position)]);
        }
        // Key statistics are taken in row order, before a descending column is reversed, so the
        // codec is always given keys in ascending order for sorted columns.
        part.setKeyStats(column, keyStats(category, keys.data(), n));
        if (category == ColumnCategory::kDescendingKey) std::reverse(keys.data(), keys.data() + n);
        auto codec = makeIntegerCodec(category == ColumnCategory::kUnsortedKey ? 0 : 1);
        AlignedBuffer<std::uint32_t> words(encodeCapacityWords(n));
        // count starts as the buffer's capacity in words, and encode sets it to the number of
        // words actually used.
        std::size_t count = words.size();
        EXPECT_EQ(codec->encode(keys.data(), n, words.data(), count), CodecStatus::kOk);
        bytes.resize(4 * count);
        std::memcpy(bytes.data(), words.data(), bytes.size());
    }
    return bytes;
}

}  // namespace

Written writeTable(const QString& mainFile, const Table& t) {
    FileHeader h;
    h.rowsPerBlock = t.rowsPerBlock;
    int setCount = 0;
    // The set count is the highest set index plus one.
    for (const Column& c : t.columns) setCount = std::max(setCount, c.set + 1);
    h.sets.resize(std::size_t(setCount));
    std::vector<std::vector<int>> members{std::size_t(setCount)};
    for (std::size_t p = 0; p < t.columns.size(); ++p) {
        members[std::size_t(t.columns[p].set)].push_back(int(p));
    }
    std::vector<int> positionOf;
    // Each column keeps its own position, since every column of the table is written.
    for (std::size_t p = 0; p < t.columns.size(); ++p) positionOf.push_back(int(p));
    auto categoryOf = [&](int p) {
        return columnCategory(MetaInfo(t.columns[std::size_t(p)].type), p, t.sort);
    };
    for (int s = 0; s < setCount; ++s) {
        auto& m = members[std::size_t(s)];
        // A stable sort by category groups each set's columns by kind while keeping table order
        // within a kind. This gives the directory order the reader later delivers.
        std::stable_sort(m.begin(), m.end(),
                         [&](int a, int b) { return categoryOf(a) < categoryOf(b); });
        for (int p : m) {
            const MetaInfo meta(t.columns[std::size_t(p)].type);
            h.sets[std::size_t(s)].columns.push_back(
                ColumnEntry{std::uint32_t(p), meta, t.columns[std::size_t(p)].name.toStdU16String(),
                            columnKindFor(meta, categoryOf(p))});
        }
        // The size maxima start at zero and grow with each block, and they are written into the
        // header only after every block has been encoded.
        h.sets[std::size_t(s)].maxCompressed.assign(m.size(), 0);
        h.sets[std::size_t(s)].maxDecoded.assign(m.size(), 0);
    }
    h.sortEntries = keptSortEntries(t.sort, positionOf);
    // The record layout depends on the finished sets, so it can only be computed after the
    // directory is built.
    const RecordLayout layout = RecordLayout::of(h);

    Written w;
    w.mainFile = mainFile;
    w.blockOffsets.resize(std::size_t(setCount));
    std::vector<QByteArray> setBytes{std::size_t(setCount)};
    std::vector<std::uint8_t> records;
    for (std::size_t first = 0; first < t.rows.size(); first += t.rowsPerBlock) {
        // The last block may be short; for example, 203 rows in blocks of 4 end with n = 3.
        const auto n = std::uint32_t(std::min<std::size_t>(t.rowsPerBlock, t.rows.size() - first));
        // Each block gets one zeroed record holding its row count and, per set, a part with
        // statistics and column ends.
        std::vector<std::uint8_t> record(layout.size, 0);
        setRecordRowCount(record.data(), n);
        for (int s = 0; s < setCount; ++s) {
            ColumnSet& set = h.sets[std::size_t(s)];
            QByteArray& out = setBytes[std::size_t(s)];
            // The block's start in the set file; column ends are stored relative to it.
            const std::uint64_t offset = std::uint64_t(out.size());
            const PartLayout& partLayout = layout.parts[std::size_t(s)];
            PartWriter part(partLayout, record.data() + partLayout.offset);
            ColumnTableBuilder table;
            for (std::uint32_t c = 0; c < set.columns.size(); ++c) {
                const int p = int(set.columns[c].position);
                const ColumnCategory category = set.columns[c].category();
                const std::vector<std::uint8_t> encoded =
                    encodeColumn(t, p, category, first, n, part, c);
                std::vector<std::uint8_t> body(maxColumnBodySize(encoded.size()));
                const std::size_t size =
                    writeColumnBody(encoded.data(), encoded.size(), body.data());
                append(out, body.data(), size);
                EXPECT_TRUE(table.addColumnEnd(std::uint64_t(out.size()) - offset));
                // The stored maximum excludes 4 bytes of each column body.
                set.maxCompressed[c] = std::max(set.maxCompressed[c], std::uint32_t(size - 4));
                // Numbers and keys are sized for a full block of rowsPerBlock rows even when the
                // block is short, while text uses its actual encoded length.
                const std::uint32_t decoded =
                    category == ColumnCategory::kNumber ? 8 * t.rowsPerBlock
                    : category == ColumnCategory::kText ? std::uint32_t(encoded.size())
                                                        : 4 * t.rowsPerBlock;
                set.maxDecoded[c] = std::max(set.maxDecoded[c], decoded);
            }
            // The block's offset and column table go into the record only after every column of
            // the set has been appended.
            part.setBlock(offset, table);
            w.blockOffsets[std::size_t(s)].push_back(offset);
        }
        records.insert(records.end(), record.begin(), record.end());
    }

    QByteArray meta;
    std::uint32_t largestBody = 0;
    std::uint32_t largestChunk = 0;
    // Records are packed recordsPerChunk at a time. For example, 51 records in chunks of 3 make 17
    // chunks, and 6 records in chunks of 2 make 3.
    const std::size_t chunkBytes = layout.size * t.recordsPerChunk;
    std::vector<std::uint64_t> chunkAt;
    for (std::size_t at = 0; at < records.size(); at += chunkBytes) {
        const std::size_t n = std::min(chunkBytes, records.size() - at);
        std::vector<std::uint8_t> chunk(maxChunkSize(n));
        const std::size_t size = writeMetaChunk(records.data() + at, n, chunk.data());
        chunkAt.push_back(std::uint64_t(meta.size()));
        append(meta, chunk.data(), size);
        // The largest body excludes the chunk head, which chunkReadSize adds back for complete
        // tables.
        largestBody = std::max(largestBody, std::uint32_t(size - kChunkHeadSize));
        largestChunk = std::max(largestChunk, std::uint32_t(n));
    }
    if (t.endMarker) {
        std::uint8_t marker[8];
        storeLE64(marker, kEndMarker);
        append(meta, marker, 8);
    }

    if (t.complete) {
        h.complete = true;
        h.rowCount = t.rows.size();
        h.chunkReadSize = largestBody + std::uint32_t(kChunkHeadSize);
        h.chunkSize = largestChunk;
    } else {
        // An incomplete table gets a provisional header instead of the row count and chunk sizes.
        makeProvisional(h, t.recordsPerChunk);
    }
    const std::vector<std::uint8_t> header = buildHeader(h);
    QByteArray main;
    append(main, header.data(), header.size());
    main.append(meta);
    writeFile(mainFile, main);
    w.headerSize = header.size();
    // Chunk offsets are shifted by the header size so they index the main file directly, as the
    // corruption tests use them.
    for (std::uint64_t at : chunkAt) w.chunkOffsets.push_back(w.headerSize + at);
    for (int s = 0; s < setCount; ++s) {
        w.setFiles.append(columnSetFileName(mainFile, s));
        writeFile(w.setFiles.back(), setBytes[std::size_t(s)]);
    }
    return w;
}

ReadResult readAll(ColumnarHDReader& reader) {
    ReadResult result;
    // Names and sort entries come from the first row, so a read without rows leaves both empty.
    while (const OneRow* row = reader.nextRow()) {
        if (result.rows.empty()) {
            result.names = row->colNames();
            result.sort = row->sortInfos();
        }
        Row values;
        for (int c = 0; c < row->numberOfColumns(); ++c) {
            const MetaInfo& meta = row->getMetaType(c);
            if (meta.isNumber()) {
                values.emplace_back(row->colAsNumber(c));
            } else if (meta.isKey()) {
                values.emplace_back(row->colAsKey(c));
            } else {
                const textvalue::View view = row->colAsTextView(c);
                if (view.missing) {
                    values.emplace_back(std::optional<std::u16string>());
                    continue;
                }
                // Text units must sit at an even address, since the view is read as char16_t.
                EXPECT_EQ(reinterpret_cast<std::uintptr_t>(view.units) & 1u, 0u)
                    << "text units at an odd address, column " << c;
                values.emplace_back(std::optional<std::u16string>(
                    std::u16string(view.units, view.units + view.count)));
            }
        }
        result.rows.push_back(std::move(values));
    }
    return result;
}

// Names missing from the table are dropped. A repeated name repeats its column, always taking the
// first column with that name.
std::vector<Row> project(const Table& table, const QStringList& names) {
    std::vector<int> positions;
    for (const QString& name : names) {
        for (std::size_t p = 0; p < table.columns.size(); ++p) {
            if (table.columns[p].name == name) {
                positions.push_back(int(p));
                break;
            }
        }
    }
    std::vector<Row> rows;
    for (const Row& row : table.rows) {
        Row projected;
        for (int p : positions) projected.push_back(row[std::size_t(p)]);
        rows.push_back(std::move(projected));
    }
    return rows;
}

// Doubles are compared by their bytes, so -0.0 differs from 0.0 and NaN or missing-number bit
// patterns must match exactly, which == alone would not check.
bool sameValue(const Value& a, const Value& b) {
    if (a.index() != b.index()) return false;
    if (const double* x = std::get_if<double>(&a)) {
        const double y = std::get<double>(b);
        return std::memcmp(x, &y, sizeof y) == 0;
    }
    return a == b;
}

bool sameRows(const std::vector<Row>& a, const std::vector<Row>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t r = 0; r < a.size(); ++r) {
        if (a[r].size() != b[r].size()) return false;
        for (std::size_t c = 0; c < a[r].size(); ++c) {
            if (!sameValue(a[r][c], b[r][c])) return false;
        }
    }
    return true;
}

QByteArray readFile(const QString& name) {
    QFile file(name);
    // An unopenable file reads as empty.
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    return file.readAll();
}

void writeFile(const QString& name, const QByteArray& bytes) {
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << name.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The offset must lie inside the file. The byte is XORed with 0x5A, which always changes it.
void flipByte(const QString& name, std::uint64_t offset) {
    QByteArray bytes = readFile(name);
    ASSERT_LT(offset, std::uint64_t(bytes.size()));
    bytes[qsizetype(offset)] = char(bytes[qsizetype(offset)] ^ 0x5A);
    writeFile(name, bytes);
}

void truncateFile(const QString& name, std::uint64_t size) {
    QByteArray bytes = readFile(name);
    // A size at or past the end leaves the bytes unchanged.
    bytes.truncate(qsizetype(size));
    writeFile(name, bytes);
}

}  // namespace fixture

namespace fixture {

// Clamping each column's set to sets - 1 puts every column in set 0 for one set, moves k, x and t
// to set 1 for two sets, and x alone to set 2 for three. The sort key, when present, is column 1
// (id).
Table sampleTable(std::size_t n, int sortOrder, int sets, std::uint32_t rowsPerBlock) {
    Table t;
    t.rowsPerBlock = rowsPerBlock;
    auto setOf = [&](int wanted) { return std::min(wanted, sets - 1); };
    t.columns = {{QStringLiteral("k"), 'K', setOf(1)},
                 {QStringLiteral("id"), 'K', 0},
                 {QStringLiteral("x"), 'F', setOf(2)},
                 {QStringLiteral("t"), 'U', setOf(1)},
                 {QStringLiteral("city"), 'U', 0}};
    if (sortOrder != 0) t.sort.keys.push_back(SortInfos::Key{1, std::uint8_t(sortOrder)});
    const double inf = std::numeric_limits<double>::infinity();
    const double specials[] = {-0.0, inf, -inf};
    for (std::size_t r = 0; r < n; ++r) {
        Row row;
        // Rows with r % 7 of 3 or 5 get 4294967295; the others get a value below 100000.
        row.emplace_back(r % 7 == 3   ? 4294967295u
                         : r % 7 == 5 ? 4294967295u
                                      : std::uint32_t((r * 2654435761u) % 100000));
        std::uint32_t id = std::uint32_t(r * 3);
        // Descending ids run (n - r) * 3, so for n = 10 they go 30, 27, …, 6, and the last row's
        // id is then replaced by 4294967295, as is the first row's in ascending order.
        if (sortOrder == SortInfos::kDescending) id = std::uint32_t((n - r) * 3);
        if (sortOrder == SortInfos::kAscending && r == 0) id = 4294967295u;
        if (sortOrder == SortInfos::kDescending && r + 1 == n) id = 4294967295u;
        row.emplace_back(id);
        double x = double(r) * 1.5 - 20;
        // The overrides apply in order, so a later one wins. r % 17 == 2 picks specials[r % 3]:
        // row 2 gets -inf and row 19 gets +inf.
        if (r % 11 == 4) std::memcpy(&x, &kMissingNumberBits, sizeof x);
        if (r % 13 == 6) std::memcpy(&x, &kNaNBits, sizeof x);
        if (r % 17 == 2) x = specials[r % 3];
        row.emplace_back(x);
        std::optional<std::u16string> text;
        // Cycles through missing, empty, a surrogate pair with a suffix, 40 or 41 units, 200
        // units, and "v" followed by the row number.
        switch (r % 6) {
            case 0:
                break;
            case 1:
                text = u"";
                break;
            case 2:
                text = u"\U0001F600 r" + std::u16string(r % 5, u'a');
                break;
            case 3:
                text = std::u16string(40 + r % 2, u'b');
                break;
            case 4:
                text = std::u16string(200, char16_t(u'A' + r % 26));
                break;
            default:
                text = u"v" + QString::number(r).toStdU16String();
                break;
        }
        row.emplace_back(text);
        std::optional<std::u16string> city;
        // City is missing only on the first row of blocks 1, 4, 7, …; with 4 rows per block that
        // is rows 4, 16, 28, and so on.
        if ((r / rowsPerBlock) % 3 != 1 || r % rowsPerBlock != 0) {
            city = u"city" + QString::number(r % 5).toStdU16String();
        }
        row.emplace_back(city);
        t.rows.push_back(std::move(row));
    }
    return t;
}

}  // namespace fixture
