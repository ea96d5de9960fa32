// WriterTestTable: an in-memory table for the writer's tests — typed columns, a declared sort
// order — that it feeds to a ColumnarHDWriter as rows, and the values a reader should find
// for each written column.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "CapturedLog.h"
#include "CgelTestReader.h"
#include "columnar/writer/ColumnarHDWriter.h"
#include "host/MainUI.h"
#include "host/SortInfos.h"

namespace cgeltest {

struct TestColumn {
    QString name;
    ColumnValues values;  // keys as given (either missing pattern), numbers as bits
};

struct TestTable {
    std::vector<TestColumn> columns;
    SortInfos sort;
    std::size_t rows() const;
};

// A table of n rows with every kind of value: an unsorted key with both missing patterns,
// an ascending key "id" (missing values first when missingFirst, else last), numbers with the
// missing number, NaN, infinities and -0, and texts that are missing, empty, non-BMP, exactly
// 40 and over 40 units long. sortOrder: 0 none, SortInfos::kAscending, kDescending (then "id"
// is descending, missing values last).
TestTable sampleTable(std::size_t n, int sortOrder, bool missingFirst = true);

struct WriteOptions {
    int blockSize = 4;
    int threads = 2;
    QHash<QString, int> groups;
    qint64 memoryMiB = 512;
    GlobalParameters::RunningState closeState = GlobalParameters::Running;
    WriterTestHooks hooks;
};

struct WriteResult {
    bool opened = false;
    std::size_t rowsAccepted = 0;  // writeToHD calls that returned true
    bool failed = false;           // hasFailed() after closeHD
};

// Writes the table's rows (stopping at the first writeToHD that returns false) and closes.
WriteResult writeTable(const TestTable& table, const QString& file, const WriteOptions& options);

// The values a reader should find, by position, for the columns written under `groups`
// (both missing keys read back as 4294967295).
std::vector<ColumnValues> expectedColumns(const TestTable& table,
                                          const QHash<QString, int>& groups);

using CapturedLog = testsupport::CapturedLog;

}  // namespace cgeltest
