// CsvRecordReader: reads RFC 4180 records from a CSV file, one record per call (the format and
// the fields as CsvSplitter splits them).
//
// The file is read in large blocks; fields point straight into them and stay valid until the
// next call to next(). Memory is a few blocks, grown only for a record longer than a block.
// Opened with read-ahead, a helper thread (CsvReadAhead) reads and splits the next blocks while
// the caller uses the records of the current one; the records, fields, line numbers and errors
// are the same either way, and consumed() then advances record by record as well. When the
// helper cannot start, the reader reads on the caller's thread.
// Not thread-safe: one thread calls open, next and close; close (or destruction, or the next
// open) stops and joins the helper.
#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "host/CsvReadAhead.h"
#include "host/CsvSplitter.h"

// The delimiter named by a `delimiter` attribute (empty: ","). False when it is not one ASCII
// character other than a double quote, CR or LF.
bool csvDelimiter(const QString& attribute, char& delimiter);

class CsvRecordReader {
  public:
    using Field = CsvSplitter::Field;

    enum class Status { Record, End, Error };

    // `blockSize`: bytes read at a time (tests use small ones).
    explicit CsvRecordReader(std::size_t blockSize = CsvSplitter::kDefaultBlockSize);
    ~CsvRecordReader();
    CsvRecordReader(const CsvRecordReader&) = delete;
    CsvRecordReader& operator=(const CsvRecordReader&) = delete;

    // Opens `fileName` ("-" reads standard input), reading ahead on a helper thread when
    // `readAhead` is set. Returns false with `error` set on failure.
    bool open(const QString& fileName, char delimiter, QString* error, bool readAhead = false);
    // Stops reading: the helper, if any, is joined and the file closed.
    void close();

    // Reads the next record. Error: `error()` tells what and line() where; after End or Error
    // every further call gives the same again.
    Status next();

    const std::vector<Field>& fields() const { return fields_; }
    // Line where the last record started (1-based).
    long long line() const { return recordLine_; }
    const QString& error() const { return error_; }
    // Bytes consumed so far and the file's size (0 when unknown).
    qint64 consumed() const { return consumed_; }
    qint64 size() const { return size_; }

  private:
    Status nextAhead();

    CsvSplitter splitter_;
    CsvSplitter::Block block_;             // without read-ahead
    std::unique_ptr<CsvReadAhead> ahead_;  // uses splitter_, so declared after it
    const CsvReadAhead::Chunk* chunk_ = nullptr;
    std::size_t record_ = 0;  // next record of chunk_
    std::vector<Field> fields_;
    long long recordLine_ = 0;
    qint64 consumed_ = 0;
    qint64 size_ = 0;
    QString error_;
};
