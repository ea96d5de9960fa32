// cgel info FILE [--blocks] [--json]: what a table holds, from its header and block records.
#include <snappy.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdio>
#include <iomanip>
#include <sstream>

#include "Arguments.h"
#include "Command.h"
#include "TableScan.h"
#include "TableText.h"
#include "host/NumberFormat.h"

namespace cgeltool {

namespace {

// Per-column sums over all blocks; rawKnown falls to false once any block's raw size cannot be
// worked out, and from then on ratio prints "-" for the column and every total that includes it.
struct ColumnTotals {
    std::uint64_t disk = 0;  // checksums and Snappy bodies
    std::uint64_t raw = 0;   // 4 bytes a key, 8 a number, the text values' bytes
    bool rawKnown = true;
};

// One per column set: its file, null when it could not be opened (shown as missing), the totals of
// its columns by index within the set, and an extents buffer refilled for each block.
struct SetTotals {
    QString fileName;
    std::unique_ptr<QFile> file;
    std::vector<ColumnTotals> columns;
    std::vector<cgel::ColumnExtent> extents;
};

// Raw over disk with two decimals, e.g. 8000 over 2000 gives "4.00"; "-" when unknown or when
// nothing is on disk, which also avoids dividing by zero.
std::string ratio(std::uint64_t raw, std::uint64_t disk, bool known) {
    if (!known || disk == 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", double(raw) / double(disk));
    return text;
}

// The decoded length a column body announces (read from its first bytes).
bool textBytes(QFile& file, const cgel::ColumnExtent& extent, std::uint64_t& length) {
    // Reads up to 14 bytes at the extent's offset and parses the Snappy length after the first 4;
    // e.g. an extent of 9 bytes gives 5 bytes to parse. A body of 4 bytes or fewer, a failed seek,
    // a short read or an unparsable length gives false.
    char head[4 + 10];
    const qint64 n = qint64(std::min<std::uint64_t>(sizeof head, extent.length));
    std::size_t announced = 0;
    if (n <= 4 || !file.seek(qint64(extent.offset)) || file.read(head, n) != n ||
        !snappy::GetUncompressedLength(head + 4, std::size_t(n - 4), &announced))
        return false;
    length = announced;
    return true;
}

// A block's minimum and maximum of one column for JSON: keys and finite numbers as numbers,
// texts as strings, infinities as "inf" / "-inf", no value as null.
std::pair<QJsonValue, QJsonValue> statsJson(const cgel::ColumnEntry& entry,
                                            const cgel::PartView& part, std::uint32_t column) {
    // Missing keys become null; others keep their integer value, widened to qint64 for JSON.
    if (entry.meta.isKey()) {
        const cgel::KeyStats k = part.keyStats(column);
        const auto value = [](std::uint32_t v) {
            return cgel::isMissingKey(v) ? QJsonValue() : QJsonValue(qint64(v));
        };
        return {value(k.min), value(k.max)};
    }
    if (entry.meta.isNumber()) {
        const cgel::NumberStats n = part.numberStats(column);
        const auto value = [](std::uint64_t bits) {
            const double v = doubleFromBits(bits);
            if (isMissingNumber(v)) return QJsonValue();
            // JSON has no infinity, so infinities go in as text from formatShortestDouble.
            if (std::isfinite(v)) return QJsonValue(v);
            return QJsonValue(QString::fromStdString(formatShortestDouble(v)));
        };
        return {value(n.minBits), value(n.maxBits)};
    }
    cgel::TextStats t;
    // Text stats that cannot be read leave both ends null.
    if (!part.textStats(column, t)) return {QJsonValue(), QJsonValue()};
    return {QString::fromStdU16String(t.min), QString::fromStdU16String(t.max)};
}

}  // namespace

// Opens the table, then each set's file, then walks every block record once, adding each column's
// disk and raw sizes and, with --blocks, writing that block's figures as text or JSON; the summary
// goes out after the walk, the block text after it.
int runInfoCommand(const Arguments& args, std::ostream& out, std::ostream& err) {
    ParsedArguments parsed;
    if (!parseArguments("info", args, {"--blocks", "--json"}, {}, 1, 1, "one table file", parsed,
                        err))
        return kExitUsage;
    const bool blocks = parsed.has("--blocks");
    const bool json = parsed.has("--json");
    const std::string& fileName = parsed.files[0];

    TableScan scan;
    std::string error;
    if (!scan.open(QString::fromStdString(fileName), error)) {
        err << "cgel info: " << error << "\n";
        return kExitFailed;
    }
    const cgel::FileHeader& header = scan.header();
    std::vector<SetTotals> sets(header.sets.size());
    for (std::size_t g = 0; g < sets.size(); ++g) {
        // Each set file stays open for the whole walk, since textBytes reads text bodies from it
        // block by block.
        sets[g].file = openColumnSetFile(scan.fileName(), int(g), sets[g].fileName);
        sets[g].columns.resize(header.sets[g].columns.size());
    }

    std::ostringstream blockText;
    QJsonArray blockJson;
    std::uint64_t blockCount = 0;
    std::uint64_t rows = 0;
    std::string problem;
    // Only the first problem the scan reports is kept; it is printed after the full report and
    // makes the exit status 1, so info still shows what it could read.
    const auto onProblem = [&](const std::string& what) {
        if (problem.empty()) problem = what;
    };
    while (scan.nextRecord(onProblem)) {
        const std::uint8_t* record = scan.record();
        const std::uint32_t blockRows = cgel::recordRowCount(record);
        ++blockCount;
        rows += blockRows;
        // The row range is inclusive: 5000 rows from row 10000 show "rows 10000 to 14999"; a block
        // of 0 rows shows its first row twice.
        if (blocks && !json)
            blockText << "block " << scan.blockIndex() << ": rows " << scan.firstRow() << " to "
                      << scan.firstRow() + blockRows - (blockRows ? 1 : 0) << " (" << blockRows
                      << ")\n";
        QJsonArray columnJson;
        for (std::size_t g = 0; g < sets.size(); ++g) {
            const cgel::ColumnSet& set = header.sets[g];
            // Each set's part of the record begins at that part's offset in the layout.
            const cgel::PartView part(scan.layout().parts[g],
                                      record + scan.layout().parts[g].offset);
            SetTotals& totals = sets[g];
            // Without the set's file the largest uint64 is passed as its size, so the extents are
            // not bounded by any file size.
            const std::uint64_t fileSize =
                totals.file ? std::uint64_t(totals.file->size()) : ~std::uint64_t(0);
            const bool extentsOk =
                part.columnExtents(fileSize, totals.extents) == cgel::CgelStatus::kOk;
            for (std::uint32_t c = 0; c < set.columns.size(); ++c) {
                const cgel::ColumnEntry& entry = set.columns[c];
                ColumnTotals& column = totals.columns[c];
                // When the extents cannot be had, the block adds no disk bytes and makes raw
                // unknown for every column of the set.
                if (extentsOk) {
                    column.disk += totals.extents[c].length;
                    std::uint64_t text = 0;
                    // Keys count 4 raw bytes a row and numbers 8, e.g. a 5000-row number block
                    // adds 40000; text counts the decoded length its body announces, which needs
                    // the set's file.
                    if (entry.meta.isKey() || entry.meta.isNumber())
                        column.raw += std::uint64_t(blockRows) * (entry.meta.isKey() ? 4 : 8);
                    else if (totals.file && textBytes(*totals.file, totals.extents[c], text))
                        column.raw += text;
                    else
                        column.rawKnown = false;
                } else {
                    column.rawKnown = false;
                }
                // Totals are gathered for every block; per-column block figures only with
                // --blocks.
                if (!blocks) continue;
                const ColumnStatsText stats = columnStatsText(entry, part, c);
                if (json) {
                    const auto minMax = statsJson(entry, part, c);
                    QJsonObject o{{"name", QString::fromStdU16String(entry.name)},
                                  {"min", minMax.first},
                                  {"max", minMax.second},
                                  {"hasMissing", stats.hasMissing}};
                    // hasNaN is written only for number columns.
                    if (entry.meta.isNumber()) o.insert("hasNaN", stats.hasNaN);
                    columnJson.append(o);
                } else {
                    blockText << "  " << utf8(entry.name) << ": " << stats.min << " .. "
                              << stats.max << (stats.hasMissing ? ", has missing" : "")
                              << (stats.hasNaN ? ", has NaN" : "") << "\n";
                }
            }
        }
        if (blocks && json)
            blockJson.append(QJsonObject{{"block", qint64(scan.blockIndex())},
                                         {"firstRow", qint64(scan.firstRow())},
                                         {"rows", qint64(blockRows)},
                                         {"columns", columnJson}});
    }

    // Summed over every column of every set; one unknown raw size makes the whole ratio unknown.
    std::uint64_t dataBytes = 0;
    std::uint64_t rawBytes = 0;
    bool rawKnown = true;
    for (const SetTotals& set : sets)
        for (const ColumnTotals& c : set.columns) {
            dataBytes += c.disk;
            rawBytes += c.raw;
            rawKnown = rawKnown && c.rawKnown;
        }
    // The total is the main file plus the summed extent lengths, not the set files' sizes on disk.
    const std::uint64_t totalBytes = scan.fileSize() + dataBytes;

    if (json) {
        QJsonArray setJson;
        for (std::size_t g = 0; g < sets.size(); ++g) {
            QJsonArray columns;
            std::uint64_t disk = 0;
            for (std::size_t c = 0; c < sets[g].columns.size(); ++c) {
                const cgel::ColumnEntry& entry = header.sets[g].columns[c];
                const ColumnTotals& t = sets[g].columns[c];
                disk += t.disk;
                columns.append(QJsonObject{
                    {"position", qint64(entry.position)},
                    {"name", QString::fromStdU16String(entry.name)},
                    {"type", QString(QChar(entry.meta.type))},
                    {"format", entry.meta.format},
                    {"kind", int(entry.kind)},
                    {"bytes", qint64(t.disk)},
                    {"rawBytes", t.rawKnown ? QJsonValue(qint64(t.raw)) : QJsonValue()}});
            }
            // present tells whether the set's file could be opened; its bytes still come from the
            // extents.
            setJson.append(QJsonObject{{"set", int(g)},
                                       {"file", sets[g].fileName},
                                       {"present", bool(sets[g].file)},
                                       {"bytes", qint64(disk)},
                                       {"columns", columns}});
        }
        // A sort key is descending whenever its order is not kAscending.
        QJsonArray sortJson;
        for (const SortInfos::Key& key : header.sortEntries)
            sortJson.append(QJsonObject{{"position", key.column},
                                        {"descending", key.order != SortInfos::kAscending}});
        // rows is the header's count and blockRows the sum over the records walked; both are
        // reported, along with complete.
        QJsonObject root{{"file", scan.fileName()},
                         {"complete", header.complete},
                         {"rows", qint64(header.rowCount)},
                         {"blockRows", qint64(rows)},
                         {"blocks", qint64(blockCount)},
                         {"rowsPerBlock", qint64(header.rowsPerBlock)},
                         {"sort", sortJson},
                         {"mainFileBytes", qint64(scan.fileSize())},
                         {"columnDataBytes", qint64(dataBytes)},
                         {"rawBytes", rawKnown ? QJsonValue(qint64(rawBytes)) : QJsonValue()},
                         {"sets", setJson}};
        if (blocks) root.insert("blockList", blockJson);
        if (!problem.empty()) root.insert("problem", QString::fromStdString(problem));
        out << QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
    } else {
        out << "file: " << fileName << (header.complete ? "" : " (incomplete)") << "\n"
            << "rows: " << header.rowCount << " in " << blockCount
            << (blockCount == 1 ? " block" : " blocks") << " of up to " << header.rowsPerBlock
            << " rows\n"
            << "sort: " << sortText(header) << "\n"
            << "size: " << totalBytes << " bytes, main file " << scan.fileSize() << ", column data "
            << dataBytes << ", ratio " << ratio(rawBytes, dataBytes, rawKnown) << "\n";
        // The name column is at least 4 wide, the width of "name", and widens to the longest UTF-8
        // byte length among all sets' names so every set's table lines up.
        std::size_t nameWidth = 4;
        for (const cgel::ColumnSet& set : header.sets)
            for (const cgel::ColumnEntry& entry : set.columns)
                nameWidth = std::max(nameWidth, utf8(entry.name).size());
        for (std::size_t g = 0; g < sets.size(); ++g) {
            std::uint64_t disk = 0, raw = 0;
            bool known = true;
            for (const ColumnTotals& t : sets[g].columns)
                disk += t.disk, raw += t.raw, known = known && t.rawKnown;
            // A set's ratio is unknown when any of its columns' is.
            out << "set " << g << ": " << sets[g].fileName.toStdString()
                << (sets[g].file ? "" : " (missing)") << ", " << disk << " bytes, ratio "
                << ratio(raw, disk, known) << "\n";
            out << "  " << std::left << std::setw(4) << "pos"
                << "  " << std::setw(int(nameWidth)) << "name"
                << "  " << std::setw(8) << "type"
                << "  " << std::setw(14) << "codec"
                << "  " << std::right << std::setw(10) << "bytes"
                << "  " << std::setw(5) << "ratio"
                << "\n";
            for (std::size_t c = 0; c < sets[g].columns.size(); ++c) {
                const cgel::ColumnEntry& entry = header.sets[g].columns[c];
                const ColumnTotals& t = sets[g].columns[c];
                out << "  " << std::left << std::setw(4) << entry.position << "  "
                    << std::setw(int(nameWidth)) << utf8(entry.name) << "  " << std::setw(8)
                    << typeName(entry.meta) << "  " << std::setw(14) << kindName(entry.kind) << "  "
                    << std::right << std::setw(10) << t.disk << "  " << std::setw(5)
                    << ratio(t.raw, t.disk, t.rawKnown) << "\n";
            }
        }
        // Block lines come after all set tables, though they were built during the walk.
        out << blockText.str();
    }
    if (!problem.empty()) {
        err << "cgel info: '" << fileName << "': " << problem << "\n";
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace cgeltool
