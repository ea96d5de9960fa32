#include "host/CsvReadAhead.h"

#include <system_error>

CsvReadAhead::CsvReadAhead(CsvSplitter& splitter) : splitter_(splitter) {}

CsvReadAhead::~CsvReadAhead() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    released_.notify_one();
    if (thread_.joinable()) thread_.join();
}

bool CsvReadAhead::start() {
    try {
        thread_ = std::thread(&CsvReadAhead::run, this);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

const CsvReadAhead::Chunk* CsvReadAhead::next(const Chunk* done) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (done) {
        ++releasedCount_;
        released_.notify_one();
    }
    published_.wait(lock, [this] { return takenCount_ < publishedCount_; });
    return &chunks_[takenCount_++ % kChunks];
}

void CsvReadAhead::publish() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++publishedCount_;
    }
    published_.notify_one();
}

CsvReadAhead::Chunk* CsvReadAhead::handOver() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++publishedCount_;
    published_.notify_one();
    released_.wait(lock, [this] { return stop_ || publishedCount_ - releasedCount_ < kChunks; });
    if (stop_) return nullptr;
    return &chunks_[publishedCount_ % kChunks];
}

void CsvReadAhead::finish(Chunk* chunk, Tail tail, long long line) {
    chunk->tail = tail;
    chunk->line = line;
    if (tail == Tail::Error) chunk->error = splitter_.error();
    publish();
}

CsvReadAhead::Chunk* CsvReadAhead::refill(Chunk* chunk, bool& read) {
    if (chunk->records.empty()) {
        if (stop_) return nullptr;
        read = splitter_.refill(chunk->block, chunk->block);
        return chunk;
    }
    Chunk* next = handOver();
    if (!next) return nullptr;
    next->fields.clear();
    next->records.clear();
    read = splitter_.refill(next->block, chunk->block);
    return next;
}

void CsvReadAhead::run() {
    Chunk* chunk = &chunks_[0];
    qint64 consumed = 0;
    bool read = false;
    for (;;) {
        const long long line = splitter_.line();
        if (chunk->block.pos == chunk->block.end) {
            chunk = refill(chunk, read);
            if (!chunk) return;
            if (!read) {
                finish(chunk, Tail::End, line);
                return;
            }
        }
        for (;;) {
            const std::size_t firstField = chunk->fields.size();
            const std::size_t from = chunk->block.pos;
            const CsvSplitter::Result result = splitter_.split(chunk->block, chunk->fields);
            if (result == CsvSplitter::Result::Record) {
                consumed += static_cast<qint64>(chunk->block.pos - from);
                chunk->records.push_back(
                    Record{firstField, chunk->fields.size() - firstField, line, consumed});
                break;
            }
            if (result == CsvSplitter::Result::Error) {
                finish(chunk, Tail::Error, line);
                return;
            }
            // The record runs past the bytes read so far: read more and split it again (at
            // the end of the input, the splitter takes the end as the record's end).
            chunk = refill(chunk, read);
            if (!chunk) return;
        }
    }
}
