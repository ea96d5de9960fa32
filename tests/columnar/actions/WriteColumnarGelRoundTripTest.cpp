// writeColumnarGel on inputs of many blocks, written with several threads and read back with
// ColumnarHDReader: every file holds exactly the rows of its split value, in input order and with
// their values, and every input row is passed on in order.
#include <gtest/gtest.h>

#include <QMap>
#include <functional>
#include <vector>

#include "CaseName.h"
#include "WriteGraphRun.h"
#include "columnar/reader/ColumnarHDReader.h"
#include "host/ActionItem.h"

namespace {

const QStringList kColumns = {QStringLiteral("id"), QStringLiteral("day"), QStringLiteral("g"),
                              QStringLiteral("x"), QStringLiteral("note")};

// One input row as text: the values as OneRow::colAsQString gives them (null when missing).
using RowText = std::vector<QString>;

// A text field as CsvWrite writes it (these texts hold no delimiter, quote or line end).
QByteArray csvField(const QString& value) {
    if (value.isNull()) return QByteArray();
    return value.isEmpty() ? QByteArray("\"\"") : value.toUtf8();
}

// Rows of ascending ids and days, a group that is a letter, empty or missing, a number that is
// sometimes missing and a text of varying length with non-ASCII units.
std::vector<RowText> makeRows(int n) {
    std::vector<RowText> rows;
    const QStringList groups = {QStringLiteral("A"), QStringLiteral("B"), QString(),
                                QStringLiteral("C"), QLatin1String(""),   QStringLiteral("A")};
    for (int i = 0; i < n; ++i) {
        const QString x = i % 11 == 0 ? QString() : QString::number(i * 0.25 - 100, 'g', 17);
        const QString note = QStringLiteral("n%1-é😀").arg(i).repeated(1 + i % 4);
        rows.push_back({QString::number(i), QString::number(20240101 + i / 700),
                        groups[i % groups.size()], x, note});
    }
    return rows;
}

QByteArray csvOf(const std::vector<RowText>& rows) {
    QByteArray csv = kColumns.join(QLatin1Char(',')).toUtf8() + '\n';
    for (const RowText& row : rows) {
        csv += row[0].toUtf8() + ',' + row[1].toUtf8() + ',' + csvField(row[2]) + ',' +
               row[3].toUtf8() + ',' + csvField(row[4]) + '\n';
    }
    return csv;
}

std::vector<RowText> readBack(GlobalParameters& gp, const QString& fileName) {
    std::vector<RowText> rows;
    ColumnarHDReader reader(nullptr);
    reader.open(&gp, fileName, {}, nullptr, 2, false, false);
    while (const OneRow* row = reader.nextRow()) {
        RowText values;
        for (const QString& name : kColumns) {
            const int column = row->getIndexOfColumn(name);
            values.push_back(column < 0 ? QStringLiteral("<absent>") : row->colAsQString(column));
        }
        rows.push_back(values);
    }
    EXPECT_EQ(reader.status(), 0) << fileName.toStdString();
    reader.close();
    return rows;
}

struct RoundTripCase {
    const char* name;
    const char* sort;
    const char* attributes;
    // The file of a row, relative to the run's folder; empty when the row is not written.
    std::function<QString(const RowText&)> fileOf;
};

const RoundTripCase kRoundTripCases[] = {
    {"OneTable", "id", "file='t.cgel' nRowsInBlock='300' nThread='2'",
     [](const RowText&) { return QStringLiteral("t.cgel"); }},
    {"UnsortedTextSplit", "id",
     "file='t.cgel' split='2' splitVar='g' nRowsInBlock='250' nThread='2'",
     [](const RowText& row) {
         return row[2].isNull() ? QString() : QStringLiteral("t%1.cgel").arg(row[2]);
     }},
    {"SortedKeySplit", "day",
     "file='t.cgel' split='2' splitVar='day' nRowsInBlock='128' nThread='1'",
     [](const RowText& row) { return QStringLiteral("t%1.cgel").arg(row[1]); }},
    {"OneSetPerColumn", "id", "file='t.cgel' columnStrategy='1' nRowsInBlock='1000' nThread='3'",
     [](const RowText&) { return QStringLiteral("t.cgel"); }},
};

class WriteRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(WriteRoundTrip, EachFileReadsBackAsItsRowsInInputOrder) {
    const RoundTripCase& c = GetParam();
    const std::vector<RowText> rows = makeRows(5003);
    const QByteArray csv = csvOf(rows);
    WriteGraphRun run;
    ASSERT_TRUE(run.run(csv, QStringLiteral("K,K,U,F,U"), QString::fromLatin1(c.sort),
                        writerElement(QString::fromLatin1(c.attributes))));
    EXPECT_TRUE(run.read(QStringLiteral("pass.csv")) == csv) << "rows passed on differ";

    QMap<QString, std::vector<RowText>> expected;
    for (const RowText& row : rows) {
        const QString file = c.fileOf(row);
        if (!file.isEmpty()) expected[file].push_back(row);
    }
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const std::vector<RowText> read = readBack(run.gp, run.path(it.key()));
        ASSERT_EQ(read.size(), it.value().size());
        for (std::size_t i = 0; i < read.size(); ++i)
            ASSERT_EQ(read[i], it.value()[i]) << "row " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteRoundTrip, ::testing::ValuesIn(kRoundTripCases), CaseName());

}  // namespace
