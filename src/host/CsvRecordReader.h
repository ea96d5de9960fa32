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

    // The fields of one record, seen where the reader keeps them.
    class Fields {
      public:
        Fields(const Field* fields, std::size_t count) : fields_(fields), count_(count) {}
        std::size_t size() const { return count_; }
        const Field& operator[](std::size_t i) const { return fields_[i]; }
        const Field* begin() const { return fields_; }
        const Field* end() const { return fields_ + count_; }

      private:
        const Field* fields_;
        std::size_t count_;
    };

    enum class Status { Record, End, Error };

    // Reading ahead, the blocks are smaller: the caller reads each soon after the helper wrote
    // it, while it is still in a cache near both.
    static constexpr std::size_t kReadAheadBlockSize = std::size_t(1) << 16;

    // `blockSize`: bytes read at a time, 0 for the default of each way of reading (tests use
    // small ones).
    explicit CsvRecordReader(std::size_t blockSize = 0);
    ~CsvRecordReader();
    CsvRecordReader(const CsvRecordReader&) = delete;
    CsvRecordReader& operator=(const CsvRecordReader&) = delete;

    // Opens `fileName` ("-" reads standard input), reading ahead on a helper thread when
    // `readAhead` is set. Returns false with `error` set on failure.
    bool open(const QString& fileName, char delimiter, QString* error, bool readAhead = false);
    // Stops reading: the helper, if any, is joined (after the read it may be waiting in, e.g.
    // for more of standard input) and the file closed.
    void close();

    // Reads the next record. Error: `error()` tells what and line() where; after End or Error
    // every further call gives the same again.
    Status next();

    // Valid until the next call to next().
    Fields fields() const { return Fields(recordFields_, fieldCount_); }
    // Line where the last record started (1-based).
    long long line() const { return recordLine_; }
    const QString& error() const { return error_; }
    // Bytes consumed so far and the file's size (0 when unknown).
    qint64 consumed() const { return consumed_; }
    qint64 size() const { return size_; }

  private:
    Status nextAhead();

    const std::size_t blockSize_;
    CsvSplitter splitter_;
    CsvSplitter::Block block_;             // without read-ahead
    std::unique_ptr<CsvReadAhead> ahead_;  // uses splitter_, so declared after it
    const CsvReadAhead::Chunk* chunk_ = nullptr;
    std::size_t record_ = 0;     // next record of chunk_
    std::vector<Field> fields_;  // without read-ahead
    const Field* recordFields_ = nullptr;
    std::size_t fieldCount_ = 0;
    long long recordLine_ = 0;
    qint64 consumed_ = 0;
    qint64 size_ = 0;
    QString error_;
};
