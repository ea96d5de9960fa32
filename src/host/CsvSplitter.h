// CsvSplitter: reads a CSV file block by block and splits RFC 4180 records out of the blocks.
//
// Fields are separated by a one-byte delimiter; a field that starts with a double quote is
// quoted: it runs to the next lone double quote, "" inside it stands for one quote, and it may
// hold delimiters and line breaks. Records end with LF, CR or CRLF; the end of the input ends
// the last record. Each field reports whether it was quoted, so that an unquoted empty field
// (missing value) can be told from "" (empty text).
//
// The splitter owns the open file and what carries over from one record to the next (the line
// count, whether the input has ended, the last error); the bytes live in Blocks owned by the
// caller, so that the same splitting serves one block refilled over and over and a ring of
// blocks filled ahead of their reader. Fields point into their block: a quoted field holding ""
// is unescaped in place once its record is complete, so a record that has to be split again
// after more bytes were read still sees its original bytes. Field ends are found 64 bytes at a
// time with a vector scan (AVX2 when the processor has it, else SSE2) whose bits serve every
// field that ends in those bytes.
// Not thread-safe: one thread at a time uses a splitter and the blocks it fills.
#pragma once

#include <QFile>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

class CsvSplitter {
  public:
    static constexpr std::size_t kDefaultBlockSize = std::size_t(1) << 20;

    struct Field {
        const char* data = nullptr;
        std::size_t size = 0;
        bool quoted = false;
    };

    // Input bytes: [pos, end) are read but not yet split; kPadding zero bytes follow `end`, so
    // that the vector scans may read past it.
    struct Block {
        std::vector<char> bytes;
        std::size_t pos = 0;
        std::size_t end = 0;
    };

    enum class Result { Record, NeedMore, Error };

    CsvSplitter();

    // Opens `fileName` ("-" reads standard input), closing any file open before, and starts at
    // line 1; `blockSize` bytes are read at a time. Returns false with `error` set on failure.
    bool open(const QString& fileName, char delimiter, std::size_t blockSize, QString* error);
    void close();
    // The file's size (0 for standard input).
    qint64 size() const { return size_; }

    // Moves the bytes of `from` not yet split to the front of `to` (which may be `from`) and
    // reads the next block after them; `to` grows when they fill it (a record longer than a
    // block). False when the input has ended and nothing more was read.
    bool refill(Block& to, const Block& from);

    // Splits the record at `block.pos`. Record: its fields are appended to `fields` and
    // `block.pos` moves past it. NeedMore: the record may run past `block.end` and the input
    // has not ended; refill the block and split again. Error: error() tells what; nothing is
    // appended and the record can be split again with the same result.
    Result split(Block& block, std::vector<Field>& fields);

    // Line where the next record starts (1-based).
    long long line() const { return line_; }
    const QString& error() const { return error_; }

  private:
    // Bit i set when byte i of the 64 at `p` is the delimiter, a LF or a CR.
    using SeparatorMask = std::uint64_t (*)(const char* p, char delimiter);

    // Where the unquoted field at `p` ends: the first delimiter, LF or CR at or after `p`
    // (`end` when none). The separators of a 64-byte window are found at once and kept, so a
    // record's short fields cost a bit scan each rather than a scan of their own.
    std::size_t fieldEnd(const char* base, std::size_t p, std::size_t end);
    void loadWindow(const char* base, std::size_t start, std::size_t end);

    Result needMore(std::vector<Field>& fields, std::size_t first);
    Result fail(std::vector<Field>& fields, std::size_t first, const QString& error);

    const SeparatorMask separatorMask_;
    // The separator bits of bytes [windowStart_, windowStart_ + 64) of the block at
    // windowBase_ (bits past the block's end cleared); null base: none kept (the bytes moved).
    const char* windowBase_ = nullptr;
    std::size_t windowStart_ = 0;
    std::uint64_t window_ = 0;
    std::size_t blockSize_ = kDefaultBlockSize;
    QFile file_;
    char delimiter_ = ',';
    bool eof_ = false;
    long long line_ = 1;
    qint64 size_ = 0;
    QString error_;
    std::vector<std::size_t> escaped_;  // fields of the current record that hold ""
};
