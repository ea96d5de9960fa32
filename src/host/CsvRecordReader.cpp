/*
 * Reads CSV records one at a time in one of two ways: by splitting a single reused block on the
 * caller's thread, or by taking pre-split chunks from a CsvReadAhead helper. open resets all
 * per-file state, picks the block size and may start the helper; next chooses the path by whether
 * a helper exists. Both paths leave the record's field pointer, count, line, consumed bytes and
 * error in the same members that the header's getters read.
 */
#include "host/CsvRecordReader.h"

// For example, "\t" gives a tab and ";;" is refused because its size is 2.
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

CsvRecordReader::CsvRecordReader(std::size_t blockSize) : blockSize_(blockSize) {}

CsvRecordReader::~CsvRecordReader() {
    close();
}

bool CsvRecordReader::open(const QString& fileName, char delimiter, QString* error,
                           bool readAhead) {
    close();
    // An empty block makes the first next() refill before splitting.
    block_.pos = block_.end = 0;
    fields_.clear();
    recordFields_ = nullptr;
    fieldCount_ = 0;
    recordLine_ = 0;
    consumed_ = 0;
    error_.clear();
    // An explicit block size wins; otherwise 64 KiB with read-ahead, else the splitter's default.
    const std::size_t blockSize =
        blockSize_ ? blockSize_
                   : (readAhead ? kReadAheadBlockSize : CsvSplitter::kDefaultBlockSize);
    if (!splitter_.open(fileName, delimiter, blockSize, error)) return false;
    size_ = splitter_.size();
    if (readAhead) {
        ahead_ = std::make_unique<CsvReadAhead>(splitter_);
        // When the helper cannot start, ahead_ is null again and next() reads on the caller's
        // thread.
        if (!ahead_->start()) ahead_.reset();
    }
    return true;
}

void CsvRecordReader::close() {
    ahead_.reset();
    chunk_ = nullptr;
    record_ = 0;
    splitter_.close();
}

CsvRecordReader::Status CsvRecordReader::next() {
    if (ahead_) return nextAhead();
    fieldCount_ = 0;
    // Taken before splitting, because a successful split moves the splitter's line on to the next
    // record.
    recordLine_ = splitter_.line();
    // End only when nothing unsplit is buffered and a refill reads no more bytes.
    if (block_.pos == block_.end && !splitter_.refill(block_, block_)) return Status::End;
    // Cleared once per record: on NeedMore the splitter cuts fields_ back to where it began, so a
    // retry does not append the fields twice.
    fields_.clear();
    for (;;) {
        const std::size_t from = block_.pos;  // a refill moves the record to the front
        switch (splitter_.split(block_, fields_)) {
            case CsvSplitter::Result::Record:
                consumed_ += static_cast<qint64>(block_.pos - from);
                recordFields_ = fields_.data();
                fieldCount_ = fields_.size();
                return Status::Record;
            case CsvSplitter::Result::Error:
                error_ = splitter_.error();
                return Status::Error;
            case CsvSplitter::Result::NeedMore:
                // The record runs past the bytes read so far: read more and split it again
                // (at the end of the input, the splitter takes the end as the record's end).
                splitter_.refill(block_, block_);
                break;
        }
    }
}

CsvRecordReader::Status CsvRecordReader::nextAhead() {
    // A chunk whose tail is End or Error is kept once its records are used up, so every later call
    // returns the same End or Error again.
    while (!chunk_ || record_ == chunk_->records.size()) {
        if (chunk_ && chunk_->tail != CsvReadAhead::Tail::More) {
            fieldCount_ = 0;
            recordLine_ = chunk_->line;
            if (chunk_->tail == CsvReadAhead::Tail::End) return Status::End;
            error_ = chunk_->error;
            return Status::Error;
        }
        chunk_ = ahead_->next(chunk_);
        record_ = 0;
    }
    const CsvReadAhead::Record& record = chunk_->records[record_++];
    recordFields_ = chunk_->fields.data() + record.firstField;
    fieldCount_ = record.fieldCount;
    recordLine_ = record.line;
    consumed_ = record.consumed;
    return Status::Record;
}
