// CsvRead: the host's source action reading a CSV file (first line: the column names).
//
// Attributes: `file` (expanded with the host variables; "-" is standard input), `types` (one
// of F, K, U per column, comma-separated; default all U), `delimiter` (default ","), `sort`
// (the order the file is declared to have, e.g. "id,-day"). An unquoted empty field is a
// missing value; "" is the empty text. Numbers that do not read become NaN; keys must be
// decimal integers below 4294967294, anything else reads as the missing key (one warning per
// column). The run fails, naming file and line, on a record with the wrong number of fields,
// an unterminated quote, or the first row that breaks the declared sort order (missing values
// stand first in an ascending order and last in a descending one).
// One output pin. Rows point into a buffer reused row after row. When the run leaves a thread
// to spare (GlobalParameters::spareThreads), a helper thread of the reader reads and splits the
// file a few blocks ahead of the rows; close() stops it.
#pragma once

#include <vector>

#include "host/ActionItem.h"
#include "host/CsvRecordReader.h"
#include "host/RowBuffer.h"

class CsvRead : public ActionItem {
  public:
    CsvRead(XMLNode node, GlobalParameters* gp);

    QString getTypeName() const override { return QStringLiteral("CsvRead"); }
    void save(QTextStream& out) override;
    bool init() override;
    bool close() override;
    void start() override { stepFunction = &CsvRead::stepOnce; }
    float computeCompletion() override;
    ActionItem* newInstance(XMLNode node, GlobalParameters* gp) const override {
        return new CsvRead(node, gp);
    }

  private:
    static bool stepOnce(ActionItem* self);
    bool step();
    bool readHeader();
    // Fails the run with "CsvRead: '<file>' line <n>: " and `what`, for the record just read.
    bool failOnLine(const QString& what);
    bool parseSortAttribute(const QStringList& names);
    // The value of one field: a number or key is written to `slot` (8 bytes of the row's own),
    // a text to the row's buffer.
    const void* convertField(int column, const CsvRecordReader::Field& field, std::uint8_t* slot);
    // The rare cases, out of the way of the common ones: a number field that is not a plain
    // decimal, and a key field that is no key (read as missing, reported once per column).
    double readNumberText(const CsvRecordReader::Field& field);
    void reportBadKey(int column, const CsvRecordReader::Field& field);
    // The first sort key the current row breaks, or -1.
    int brokenSortKey(const OneRow& row) const;

    QString file_;
    QString types_;
    QString delimiter_;
    QString sort_;

    CsvRecordReader reader_;
    std::vector<char> columnTypes_;
    std::vector<bool> keyWarned_;
    // Two buffers used in turn: the previous row stays readable for the consumer and for the
    // sort check while the current one is built.
    RowBuffer buffers_[2];
    int currentBuffer_ = 0;
    std::vector<const void*> previousCols_;
    std::vector<char16_t> utf16_;
    SortInfos sortInfos_;
};
