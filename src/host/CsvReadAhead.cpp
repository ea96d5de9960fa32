#include "host/CsvReadAhead.h"

#include <algorithm>
#include <system_error>

CsvReadAhead::CsvReadAhead(CsvSplitter& splitter, std::size_t chunks)
    : splitter_(splitter), chunks_(std::max<std::size_t>(chunks, 2)) {}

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
        if (helperWaiting_ && publishedCount_ - releasedCount_ <= chunks_.size() / 2)
            released_.notify_one();
    }
    if (takenCount_ == publishedCount_) {
        consumerWaiting_ = true;
        published_.wait(lock, [this] { return takenCount_ < publishedCount_; });
        consumerWaiting_ = false;
    }
    return &chunks_[takenCount_++ % chunks_.size()];
}

void CsvReadAhead::publish() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++publishedCount_;
    if (consumerWaiting_) published_.notify_one();
}

CsvReadAhead::Chunk* CsvReadAhead::handOver() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++publishedCount_;
    if (consumerWaiting_) published_.notify_one();
    if (publishedCount_ - releasedCount_ == chunks_.size()) {
        // The ring is full: sleep until half of it is free again, then fill those chunks in
        // one go rather than waking for each (two threads may share one core).
        helperWaiting_ = true;
        released_.wait(lock, [this] {
            return stop_ || publishedCount_ - releasedCount_ <= chunks_.size() / 2;
        });
        helperWaiting_ = false;
    }
    if (stop_) return nullptr;
    return &chunks_[publishedCount_ % chunks_.size()];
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
                // Written in place: a Record built aside is copied in by loads that span its
                // separate stores, which cannot be forwarded and stall.
                Record& record = chunk->records.emplace_back();
                record.firstField = firstField;
                record.fieldCount = chunk->fields.size() - firstField;
                record.line = line;
                record.consumed = consumed;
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
