// CsvRecordReader: reads RFC 4180 records from a byte stream, one record per call.
//
// Fields are separated by a one-byte delimiter; a field that starts with a double quote is
// quoted: it runs to the next lone double quote, "" inside it stands for one quote, and it may
// hold delimiters and line breaks. Records end with LF or CRLF. Each field reports whether it
// was quoted, so that an unquoted empty field (missing value) can be told from "" (empty text).
// Reads through a fixed buffer: memory does not grow with the file. Not thread-safe.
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
        std::size_t begin = 0;  // offset into bytes()
        std::size_t size = 0;
        bool quoted = false;
    };

    enum class Status { Record, End, Error };

    // Opens `fileName` ("-" reads standard input). Returns false with `error` set on failure.
    bool open(const QString& fileName, char delimiter, QString* error);

    // Reads the next record. Error: `error()` tells what and line() where.
    Status next();

    const std::vector<Field>& fields() const { return fields_; }
    const char* bytes() const { return record_.data(); }
    // Line where the last record started (1-based).
    long long line() const { return recordLine_; }
    const QString& error() const { return error_; }
    // Bytes consumed so far and the file's size (0 when unknown).
    qint64 consumed() const { return consumed_; }
    qint64 size() const { return size_; }

  private:
    bool fill();
    int peek();
    int get();

    QFile file_;
    char delimiter_ = ',';
    std::vector<char> buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    std::string record_;
    std::vector<Field> fields_;
    long long line_ = 1;
    long long recordLine_ = 0;
    qint64 consumed_ = 0;
    qint64 size_ = 0;
    QString error_;
};
