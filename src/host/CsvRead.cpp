/*
 * Reads a CSV file into rows of one output pin. init() checks the delimiter, opens the reader and
 * takes the header, which fixes each column's name, its type and any declared sort keys. Each
 * step() then reads one record, converts its fields into one of two alternating buffers and checks
 * the row against the previous one for the declared order before publishing it. close() stops the
 * reader and frees both buffers.
 */
#include "host/CsvRead.h"

#include <cmath>
#include <cstring>

#include "common/numbertext/NumberText.h"
#include "host/MainUI.h"
#include "host/NumberFormat.h"
#include "host/Utf8.h"

namespace {

// -1, 0, 1 as a is before, equal to or after b in ascending order. Missing values are the
// smallest of all: they stand first in an ascending order and last in a descending one.
int compareValues(const MetaInfo& meta, const void* a, const void* b) {
    if (meta.isNumber()) {
        double x, y;
        std::memcpy(&x, a, sizeof x);
        std::memcpy(&y, b, sizeof y);
        const bool xn = std::isnan(x), yn = std::isnan(y);
        // NaN counts as the missing number, so NaN against 3 gives -1 and two NaNs compare equal.
        if (xn || yn) return xn == yn ? 0 : (xn ? -1 : 1);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (meta.isKey()) {
        std::uint32_t x, y;
        std::memcpy(&x, a, sizeof x);
        std::memcpy(&y, b, sizeof y);
        // Every key at or above kMissingKeyAlt counts as missing, whichever of those values it
        // holds.
        const bool xn = x >= OneRow::kMissingKeyAlt, yn = y >= OneRow::kMissingKeyAlt;
        if (xn || yn) return xn == yn ? 0 : (xn ? -1 : 1);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const textvalue::View x = textvalue::view(a), y = textvalue::view(b);
    if (x.missing || y.missing) return x.missing == y.missing ? 0 : (x.missing ? -1 : 1);
    // Texts compare unit by unit as UTF-16 code units, and a prefix comes first, so "ab" orders
    // before "abc".
    const std::uint32_t n = std::min(x.count, y.count);
    for (std::uint32_t i = 0; i < n; ++i)
        if (x.units[i] != y.units[i]) return x.units[i] < y.units[i] ? -1 : 1;
    return x.count < y.count ? -1 : (x.count > y.count ? 1 : 0);
}

}  // namespace

// A source action, so it declares no input pins, and the attributes are only read and checked in
// init().
CsvRead::CsvRead(XMLNode node, GlobalParameters* gp) : ActionItem(node, gp) {
    file_ = node.getAttribute(QStringLiteral("file"));
    types_ = node.getAttribute(QStringLiteral("types"));
    delimiter_ = node.getAttribute(QStringLiteral("delimiter"));
    sort_ = node.getAttribute(QStringLiteral("sort"));
    declareInputPins(0, 0);
}

void CsvRead::save(QTextStream& out) {
    const ToXMLStringTool escaper;
    saveAI(out, getTypeName(), 1.0);
    out << " file='" << escaper.toXML(file_) << '\'';
    // Optional attributes are written only when set, so a saved action reads back with the same
    // defaults.
    if (!types_.isEmpty()) out << " types='" << escaper.toXML(types_) << '\'';
    if (!delimiter_.isEmpty()) out << " delimiter='" << escaper.toXML(delimiter_) << '\'';
    if (!sort_.isEmpty()) out << " sort='" << escaper.toXML(sort_) << '\'';
    out << "/>\n";
}

bool CsvRead::init() {
    ActionItem::init();
    char delimiter;
    if (!csvDelimiter(delimiter_, delimiter))
        return fail(QStringLiteral("CsvRead: the delimiter '%1' must be one ASCII character other "
                                   "than a quote or a line break.")
                        .arg(delimiter_));
    const QString fileName = expandFile(file_);
    QString error;
    // With a thread to spare beyond those stepping the actions, a helper thread reads and
    // splits the file ahead (on a busy thread it would only compete with the run's own).
    const bool readAhead = globalParameters() && globalParameters()->spareThreads() > 0;
    if (!reader_.open(fileName, delimiter, &error, readAhead))
        return fail(QStringLiteral("CsvRead: cannot open '%1': %2").arg(fileName, error));
    return readHeader();
}

bool CsvRead::readHeader() {
    const QString fileName = expandFile(file_);
    const CsvRecordReader::Status status = reader_.next();
    if (status == CsvRecordReader::Status::Error) return failOnLine(reader_.error());
    if (status == CsvRecordReader::Status::End)
        return fail(QStringLiteral("CsvRead: '%1' is empty: the first line must name the columns.")
                        .arg(fileName));

    QStringList names;
    for (const auto& field : reader_.fields())
        names.append(QString::fromUtf8(field.data, static_cast<qsizetype>(field.size)));
    const int n = static_cast<int>(names.size());

    // Columns default to U, and a types list must give exactly one of F, K or U per header name.
    columnTypes_.assign(static_cast<std::size_t>(n), 'U');
    if (!types_.trimmed().isEmpty()) {
        const QStringList types = types_.split(QLatin1Char(','));
        if (types.size() != n)
            return fail(QStringLiteral("CsvRead: '%1' has %2 columns but types='%3' gives %4.")
                            .arg(fileName)
                            .arg(n)
                            .arg(types_)
                            .arg(types.size()));
        for (int i = 0; i < n; ++i) {
            const QString t = types[i].trimmed();
            if (t != QLatin1String("F") && t != QLatin1String("K") && t != QLatin1String("U"))
                return fail(
                    QStringLiteral("CsvRead: '%1': type '%2' of column '%3' must be F, K or U.")
                        .arg(fileName, t, names[i]));
            columnTypes_[static_cast<std::size_t>(i)] = t.at(0).toLatin1();
        }
    }
    // The bad-key warnings start unsent for every column, so each column reports its first bad key
    // once.
    keyWarned_.assign(static_cast<std::size_t>(n), false);

    OneRow* out = getOutputRowForOutputPin(0);
    out->setNumberOfColumns(n);
    for (int i = 0; i < n; ++i) {
        out->setColName(i, names[i]);
        out->setMetaType(i, MetaInfo(columnTypes_[static_cast<std::size_t>(i)]));
    }
    // A bad sort column has already failed the run inside parseSortAttribute, and this returns
    // true. A success returns false, and previousCols_ is cleared so that the first data row is
    // never compared.
    if (!parseSortAttribute(names)) return true;
    out->setSortInfos(sortInfos_);
    previousCols_.clear();
    return false;
}

bool CsvRead::parseSortAttribute(const QStringList& names) {
    sortInfos_ = SortInfos();
    if (sort_.trimmed().isEmpty()) return true;
    for (QString entry : sort_.split(QLatin1Char(','))) {
        entry = entry.trimmed();
        // A leading '-' makes a key descending, while '+' or no sign makes it ascending. For
        // example, "id,-day" gives id ascending and day descending. For duplicate header names,
        // indexOf picks the first.
        std::uint8_t order = SortInfos::kAscending;
        if (entry.startsWith(QLatin1Char('-'))) {
            order = SortInfos::kDescending;
            entry = entry.mid(1).trimmed();
        } else if (entry.startsWith(QLatin1Char('+'))) {
            entry = entry.mid(1).trimmed();
        }
        const int column = static_cast<int>(names.indexOf(entry));
        if (column < 0) {
            fail(QStringLiteral("CsvRead: '%1': sort column '%2' is not a column of the file.")
                     .arg(expandFile(file_), entry));
            return false;
        }
        sortInfos_.keys.push_back(SortInfos::Key{column, order});
    }
    return true;
}

inline const void* CsvRead::convertField(int column, const CsvRecordReader::Field& field,
                                         std::uint8_t* slot) {
    const char* bytes = field.data;
    // Only an unquoted empty field is missing, while a quoted "" stays a real value: the empty
    // text, or whatever the number and key parsing makes of no bytes.
    const bool missing = field.size == 0 && !field.quoted;
    switch (columnTypes_[static_cast<std::size_t>(column)]) {
        case 'F': {
            double value;
            if (missing)
                value = missingNumber();
            else if (!readPlainDecimal(bytes, field.size, value))
                value = readNumberText(field);
            std::memcpy(slot, &value, sizeof value);
            return slot;
        }
        case 'K': {
            std::uint32_t key = OneRow::kMissingKey;
            if (!missing) {
                std::uint64_t digits = 0;
                // At most 10 digits, so the 64-bit sum cannot overflow. For example, "9999999999"
                // fits but fails the bound below, while signs, spaces or 11 digits fail at once.
                bool ok = field.size > 0 && field.size <= 10;
                for (std::size_t i = 0; ok && i < field.size; ++i) {
                    ok = bytes[i] >= '0' && bytes[i] <= '9';
                    digits = digits * 10 + std::uint64_t(bytes[i] - '0');
                }
                if (ok && digits < OneRow::kMissingKeyAlt)
                    key = static_cast<std::uint32_t>(digits);
                else
                    reportBadKey(column, field);
            }
            std::memcpy(slot, &key, sizeof key);
            return slot;
        }
        default:
            RowBuffer& buffer = buffers_[currentBuffer_];
            // A missing text is made from a null QString, whereas a quoted "" goes through
            // bytesFromUtf8 with no bytes.
            if (missing) return buffer.bytesFromQString(QString());
            return buffer.bytesFromUtf8(bytes, field.size);
    }
}

double CsvRead::readNumberText(const CsvRecordReader::Field& field) {
    utf8ToUtf16(field.data, field.size, utf16_);
    bool ok = false;
    const double v = parseNumberText(utf16_.data(), static_cast<int>(utf16_.size()), ok);
    // A text that does not parse becomes NaN, which the sort check treats as missing.
    return ok ? v : nanNumber();
}

void CsvRead::reportBadKey(int column, const CsvRecordReader::Field& field) {
    // The flag per column keeps a file full of bad keys to a single log line per column, though
    // warningFlag is set on the first.
    if (keyWarned_[static_cast<std::size_t>(column)]) return;
    keyWarned_[static_cast<std::size_t>(column)] = true;
    warningFlag = true;
    MainUI::addLog(2, QStringLiteral("CsvRead: '%1' line %2, column '%3': '%4' is not a "
                                     "key (a whole number below 4294967294); read as "
                                     "missing. Further such values of this column are "
                                     "not reported.")
                          .arg(expandFile(file_), QString::number(reader_.line()),
                               getOutputRowForOutputPin(0)->colName(column),
                               QString::fromUtf8(field.data, static_cast<qsizetype>(field.size))));
}

int CsvRead::brokenSortKey(const OneRow& row) const {
    // Keys decide in turn, and the first unequal one settles it. With "id,-day", a previous row
    // (1,5) followed by (1,7) ties on id, then day gives c = 1 against a descending order, so key
    // 1 is returned. Rows equal on all keys pass.
    for (std::size_t k = 0; k < sortInfos_.size(); ++k) {
        const SortInfos::Key& key = sortInfos_[k];
        const int c = compareValues(row.getMetaType(key.column), row.col(key.column),
                                    previousCols_[static_cast<std::size_t>(key.column)]);
        if (c == 0) continue;
        const bool inOrder = key.order == SortInfos::kDescending ? c < 0 : c > 0;
        return inOrder ? -1 : static_cast<int>(k);
    }
    return -1;
}

bool CsvRead::stepOnce(ActionItem* self) {
    // A static trampoline, installed by start() as stepFunction, that forwards to step().
    return static_cast<CsvRead*>(self)->step();
}

bool CsvRead::step() {
    const CsvRecordReader::Status status = reader_.next();
    // The end of the file ends the action without a row.
    if (status == CsvRecordReader::Status::End) return true;
    if (status == CsvRecordReader::Status::Error) return failOnLine(reader_.error());

    OneRow* out = getOutputRowForOutputPin(0);
    const int n = out->numberOfColumns();
    const auto& fields = reader_.fields();
    if (static_cast<int>(fields.size()) != n)
        return failOnLine(QStringLiteral("expected %1 field%2, found %3.")
                              .arg(n)
                              .arg(n == 1 ? QString() : QStringLiteral("s"))
                              .arg(fields.size()));

    // Flipping buffers keeps the previous row's values alive for the consumer and for
    // previousCols_, while the buffer of two rows back is reset for reuse.
    currentBuffer_ ^= 1;
    RowBuffer& buffer = buffers_[currentBuffer_];
    buffer.reset();
    // Eight bytes per column for the row's numbers and keys, taken at once.
    std::uint8_t* const fixedValues = buffer.allocate(8 * static_cast<std::size_t>(n), 8);
    const void** cols = out->getAllColForWrite();
    for (int i = 0; i < n; ++i)
        cols[i] = convertField(i, fields[static_cast<std::size_t>(i)], fixedValues + 8 * i);

    if (!sortInfos_.empty()) {
        if (!previousCols_.empty()) {
            const int broken = brokenSortKey(*out);
            if (broken >= 0) {
                const SortInfos::Key& key = sortInfos_[static_cast<std::size_t>(broken)];
                return failOnLine(
                    QStringLiteral("the row breaks the declared sort order on column '%1' (%2).")
                        .arg(out->colName(key.column), key.order == SortInfos::kDescending
                                                           ? QStringLiteral("descending")
                                                           : QStringLiteral("ascending")));
            }
        }
        // Only the pointers are kept. They point into the buffer just filled, which the next step
        // leaves untouched.
        previousCols_.assign(out->getAllColForWrite(), out->getAllColForWrite() + n);
    }
    setRowReadyForOutput(0);
    return false;
}

bool CsvRead::failOnLine(const QString& what) {
    // One arg() for both: a file name holding "%2" must not take the line number.
    return fail(QStringLiteral("CsvRead: '%1' line %2: ")
                    .arg(expandFile(file_), QString::number(reader_.line())) +
                what);
}

bool CsvRead::close() {
    reader_.close();
    // previousCols_ is cleared along with the buffers because its pointers lead into them.
    buffers_[0].deepReset();
    buffers_[1].deepReset();
    previousCols_.clear();
    return ActionItem::close();
}

float CsvRead::computeCompletion() {
    // Completion is the share of bytes consumed, for example 250 of 1000 giving 0.25, and -1 when
    // the size is not positive.
    const qint64 size = reader_.size();
    return size > 0 ? static_cast<float>(reader_.consumed()) / static_cast<float>(size) : -1.0f;
}
