// CsvRecordReader: reads RFC 4180 records from a byte stream, one record per call.
//
// Fields are separated by a one-byte delimiter; a field that starts with a double quote is
// quoted: it runs to the next lone double quote, "" inside it stands for one quote, and it may
// hold delimiters and line breaks. Records end with LF, CR or CRLF. Each field reports whether
// it was quoted, so that an unquoted empty field (missing value) can be told from "" (empty
// text).
//
// The file is read in large blocks into one buffer; fields point straight into it (a quoted
// field holding "" points into a per-record copy without the doubled quotes), and the field
// ends are found with a vector scan (AVX2 when the processor has it, else SSE2). Memory is the
// buffer, grown only for a record longer than it. Field pointers stay valid until the next call.
// Not thread-safe.
#pragma once

#include <QFile>
#include <QString>
#include <string>
#include <vector>

// The delimiter named by a `delimiter` attribute (empty: ","). False when it is not one ASCII
// character other than a double quote, CR or LF.
bool csvDelimiter(const QString& attribute, char& delimiter);

class CsvRecordReader {
  public:
    struct Field {
        const char* data = nullptr;
        std::size_t size = 0;
        bool quoted = false;
    };

    enum class Status { Record, End, Error };

    // Opens `fileName` ("-" reads standard input). Returns false with `error` set on failure.
    bool open(const QString& fileName, char delimiter, QString* error);

    // Reads the next record. Error: `error()` tells what and line() where.
    Status next();

    const std::vector<Field>& fields() const { return fields_; }
    // Line where the last record started (1-based).
    long long line() const { return recordLine_; }
    const QString& error() const { return error_; }
    // Bytes consumed so far and the file's size (0 when unknown).
    qint64 consumed() const { return consumed_; }
    qint64 size() const { return size_; }

    // Offset of the first delimiter, LF or CR among `size` bytes at `p` (`size` when none);
    // up to 63 bytes past the end may be read.
    using FindFieldEnd = std::size_t (*)(const char* p, std::size_t size, char delimiter);

  private:
    enum class Parse { Record, NeedMore, Error };
    Parse parse();
    bool refill();

    QFile file_;
    char delimiter_ = ',';
    FindFieldEnd findFieldEnd_ = nullptr;
    std::vector<char> buffer_;  // bytes [pos_, end_) not yet consumed, then padding
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    std::string unescaped_;  // quoted fields of the current record that held ""
    std::vector<std::size_t> unescapedFields_;
    std::vector<Field> fields_;
    long long line_ = 1;
    long long recordLine_ = 0;
    qint64 consumed_ = 0;
    qint64 size_ = 0;
    QString error_;
};
