// TableFixture: small CGel tables for the reader's tests, written with the format layer's own
// writer-side functions so that a case controls every block, chunk and flag of the files,
// and the reading of a table back into plain values.
//
// A table is given by its columns (name, type 'F', 'K' or a text type, column set), its sort
// order, its rows, the rows per block and the records per meta chunk. writeTable() writes the
// main file and the column-set files and tells where every block and chunk landed, so that a
// case can damage exactly one of them. Not thread-safe; plain test helpers.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "CapturedLog.h"
#include "host/MainUI.h"
#include "host/SortInfos.h"

class ColumnarHDReader;

namespace fixture {

// A number (bits compared exactly), a key, or a text (nullopt = missing).
using Value = std::variant<double, std::uint32_t, std::optional<std::u16string>>;
using Row = std::vector<Value>;

struct Column {
    QString name;
    char type = 'F';
    int set = 0;
};

struct Table {
    std::vector<Column> columns;  // in row order
    SortInfos sort;
    std::vector<Row> rows;
    std::uint32_t rowsPerBlock = 4;
    std::size_t recordsPerChunk = 2;
    bool complete = true;
    bool endMarker = true;
};

struct Written {
    QString mainFile;
    QStringList setFiles;
    std::vector<std::vector<std::uint64_t>> blockOffsets;  // per set, per block
    std::vector<std::uint64_t> chunkOffsets;               // of each chunk head in the main file
    std::uint64_t headerSize = 0;
};

Written writeTable(const QString& mainFile, const Table& table);

// Every row the reader delivers, as values, with the output column names; the texts'
// units must start at even addresses (a failed expectation otherwise).
struct ReadResult {
    QStringList names;
    SortInfos sort;
    std::vector<Row> rows;
};
ReadResult readAll(ColumnarHDReader& reader);

// The rows of `table` restricted and ordered as `names` (column names of the table).
std::vector<Row> project(const Table& table, const QStringList& names);

bool sameValue(const Value& a, const Value& b);
bool sameRows(const std::vector<Row>& a, const std::vector<Row>& b);

// Bytes of a file; replacing and truncating for damage.
QByteArray readFile(const QString& name);
void writeFile(const QString& name, const QByteArray& bytes);
void flipByte(const QString& name, std::uint64_t offset);
void truncateFile(const QString& name, std::uint64_t size);

using CapturedLog = testsupport::CapturedLog;

// A table of n rows with every kind of value: an unsorted key "k" (with both missing
// patterns), a key "id" that is ascending (sortOrder 0x30), descending (0x39) or unsorted (0),
// a number "x" (missing, NaN, infinities, -0), a text "t" (missing, empty, non-BMP, 40, 41 and
// 200 units, so one- and two-byte prefixes at odd and even places) and a text "city" with
// missing values in some blocks. `sets` spreads the columns over 1, 2 or 3 column sets.
Table sampleTable(std::size_t n, int sortOrder, int sets, std::uint32_t rowsPerBlock);

}  // namespace fixture
