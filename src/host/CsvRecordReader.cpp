#include "host/CsvRecordReader.h"

#include <cstdio>

namespace {
constexpr std::size_t kBufferSize = 1 << 16;
}

bool csvDelimiter(const QString& attribute, char& delimiter) {
    if (attribute.isEmpty()) {
        delimiter = ',';
        return true;
    }
    const char16_t c = attribute.at(0).unicode();
    if (attribute.size() != 1 || c > 0x7F || c == '"' || c == '\n' || c == '\r') return false;
    delimiter = static_cast<char>(c);
    return true;
}

bool CsvRecordReader::open(const QString& fileName, char delimiter, QString* error) {
    delimiter_ = delimiter;
    buffer_.resize(kBufferSize);
    file_.setFileName(fileName);
    const bool opened = fileName == QLatin1String("-") ? file_.open(stdin, QIODevice::ReadOnly)
                                                       : file_.open(QIODevice::ReadOnly);
    if (!opened) {
        if (error) *error = file_.errorString();
        return false;
    }
    size_ = fileName == QLatin1String("-") ? 0 : file_.size();
    return true;
}

bool CsvRecordReader::fill() {
    if (eof_) return false;
    const qint64 n = file_.read(buffer_.data(), static_cast<qint64>(buffer_.size()));
    if (n <= 0) {
        eof_ = true;
        return false;
    }
    pos_ = 0;
    end_ = static_cast<std::size_t>(n);
    return true;
}

int CsvRecordReader::peek() {
    if (pos_ == end_ && !fill()) return -1;
    return static_cast<unsigned char>(buffer_[pos_]);
}

int CsvRecordReader::get() {
    const int c = peek();
    if (c >= 0) {
        ++pos_;
        ++consumed_;
    }
    return c;
}

CsvRecordReader::Status CsvRecordReader::next() {
    record_.clear();
    fields_.clear();
    recordLine_ = line_;
    if (peek() < 0) return Status::End;

    Field field;
    for (;;) {
        field.begin = record_.size();
        field.quoted = peek() == '"';
        if (field.quoted) {
            get();
            for (;;) {
                const int c = get();
                if (c < 0) {
                    error_ = QStringLiteral("unterminated quoted field (opened on line %1)")
                                 .arg(recordLine_);
                    return Status::Error;
                }
                if (c == '\n') ++line_;
                if (c == '"') {
                    if (peek() != '"') break;
                    get();
                }
                record_.push_back(static_cast<char>(c));
            }
        }
        // Unquoted text, or whatever follows a closing quote up to the delimiter.
        int c;
        while ((c = peek()) >= 0 && c != delimiter_ && c != '\n' && c != '\r') {
            if (field.quoted) {
                error_ = QStringLiteral("unexpected character after a closing quote");
                return Status::Error;
            }
            record_.push_back(static_cast<char>(get()));
        }
        field.size = record_.size() - field.begin;
        fields_.push_back(field);
        c = get();
        if (c == delimiter_) continue;
        if (c == '\r' && peek() == '\n') get();
        if (c == '\n' || c == '\r') ++line_;
        return Status::Record;
    }
}
