/*
 * Reads the meta stream ahead of the block readers and hands each chunk to them in order.
 * readFirstChunk reads chunk 0 on the caller's thread. start() judges and publishes it and
 * launches run(), which reads, checks, judges and publishes every later chunk into buffer index %
 * 2. The counters published_, pending_, active_, ended_ and stop_ live under mutex_. Every change
 * is followed by notify_all on changed_, which wakes both the stream thread and the readers.
 */
#include "columnar/reader/MetaStream.h"

#include "columnar/format/BlockRecord.h"
#include "columnar/reader/ReadSupport.h"
#include "host/FileServices.h"
#include "host/MainUI.h"

MetaStream::MetaStream(const MetaStreamSetup& setup)
    : setup_(setup), head_(setup.firstHead), headPresent_(setup.firstHeadPresent) {
    // Buffers are reused for every chunk, so record(i) needs the record size only once, here.
    for (RecordChunk& chunk : chunks_) chunk.recordSize = setup.recordSize;
}

MetaStream::~MetaStream() {
    // Joining here keeps run() from touching members of a destroyed stream.
    stop();
}

bool MetaStream::readFirstChunk() {
    firstOutcome_ = readChunk(chunks_[0]);
    report(firstOutcome_);
    // kEnd succeeds, and so does a short read in an incomplete file, because there the writer
    // simply stopped.
    return firstOutcome_ != Outcome::kCorrupted &&
           !(firstOutcome_ == Outcome::kTruncated && setup_.complete);
}

std::uint32_t MetaStream::firstBlockRows() const {
    // 0 covers both a stream with no first chunk (end marker first, or an error) and a chunk that
    // holds no records.
    if (firstOutcome_ != Outcome::kChunk || chunks_[0].count == 0) return 0;
    return cgel::recordRowCount(chunks_[0].record(0));
}

void MetaStream::start(std::unique_ptr<BlockDecider> decider, int readers) {
    decider_ = std::move(decider);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // active_ must be set before publish(0), which copies it into pending_ as the number of
        // releases chunk 0 waits for.
        active_ = readers;
    }
    // No thread is started, but ended_ is still set so waiting readers get null. stop() then finds
    // nothing to join.
    if (firstOutcome_ != Outcome::kChunk) {
        end();
        return;
    }
    // Judged here, before the thread exists. From then on decider_ is used only by run().
    decide(chunks_[0]);
    publish(0);
    thread_ = std::thread(&MetaStream::run, this);
}

void MetaStream::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

const RecordChunk* MetaStream::wait(std::uint64_t index) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return published_ > index || ended_ || stop_; });
    // Chunks below published_ stay readable after the end. With published_ = 3 and ended_, wait(2)
    // returns chunks_[0] and wait(3) returns null.
    if (stop_ || published_ <= index) return nullptr;
    return &chunks_[index % 2];
}

void MetaStream::release(std::uint64_t index) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // When a buffer's count reaches 0, run() may overwrite it with the chunk two places later.
        --pending_[index % 2];
    }
    changed_.notify_all();
}

void MetaStream::detach(std::uint64_t next) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The reader still held every published chunk from next on. With next = 2 and published_ =
        // 4, pending_[0] and pending_[1] each drop by one. Lowering active_ keeps later chunks
        // from counting this reader.
        for (std::uint64_t i = next; i < published_; ++i) --pending_[i % 2];
        --active_;
    }
    changed_.notify_all();
}

void MetaStream::run() {
    ActionLogScope scope(setup_.actionId);
    // Starts at 1 because start() published chunk 0.
    for (std::uint64_t index = 1;; ++index) {
        RecordChunk& chunk = chunks_[index % 2];
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // For chunk 1, buffer 1 has count 0, so there is no wait. For chunk 2, this blocks
            // until every reader released or detached chunk 0.
            changed_.wait(lock, [&] { return pending_[index % 2] <= 0 || stop_; });
            if (stop_) return;
        }
        // Read outside the lock. Readers touch only published buffers, and this buffer has been
        // released by all of them.
        const Outcome outcome = readChunk(chunk);
        if (outcome != Outcome::kChunk) {
            report(outcome);
            // kEnd reaches report too, which logs nothing for it.
            end();
            return;
        }
        decide(chunk);
        publish(index);
    }
}

MetaStream::Outcome MetaStream::readChunk(RecordChunk& chunk) {
    // A failed read leaves the chunk empty.
    chunk.count = 0;
    // The previous chunk ended without a full following head, so the stream is cut here.
    if (!headPresent_) return Outcome::kTruncated;
    if (head_.isEndMarker()) return Outcome::kEnd;
    // Guards against unsigned underflow when chunkReadSize is below the head size.
    const std::size_t bodyLimit = setup_.chunkReadSize >= cgel::kChunkHeadSize
                                      ? setup_.chunkReadSize - cgel::kChunkHeadSize
                                      : 0;
    if (head_.length == 0 || head_.length > bodyLimit) return Outcome::kCorrupted;
    // Nothing is allocated for bytes that the file does not hold.
    if (qint64(head_.length) > setup_.file->size() - setup_.file->pos()) return Outcome::kTruncated;
    // The body and the next chunk's head are read together, so the next call already holds its
    // head.
    const std::size_t wanted = std::size_t(head_.length) + cgel::kChunkHeadSize;
    if (raw_.size() < wanted) raw_.resize(wanted);
    const std::size_t got = readFully(*setup_.file, raw_.data(), wanted);
    // A body that is whole but followed by a partial head still succeeds now; headPresent_ turns
    // false and the next call reports truncation.
    if (got < head_.length) return Outcome::kTruncated;

    std::size_t length = 0;
    if (!announcedLength(raw_.data(), head_.length, length) || length > setup_.chunkSize) {
        return Outcome::kCorrupted;
    }
    // The record buffer only grows and is reused across chunks.
    if (chunk.records.size() < length) chunk.records.resize(length);
    std::size_t count = 0;
    if (cgel::readMetaChunk(head_, raw_.data(), head_.length, setup_.recordSize,
                            chunk.records.data(), chunk.records.size(),
                            count) != cgel::CgelStatus::kOk) {
        return Outcome::kCorrupted;
    }
    // Records are checked only after the count is set, because checkRecords walks count entries.
    chunk.count = count;
    if (!checkRecords(chunk)) return Outcome::kCorrupted;
    headPresent_ = got == wanted;
    if (headPresent_) head_ = cgel::readChunkHead(raw_.data() + head_.length);
    return Outcome::kChunk;
}

bool MetaStream::checkRecords(RecordChunk& chunk) {
    chunk.firstRows.resize(chunk.count);
    // Gives each block its first table row. With rowsBefore_ = 1000 and blocks of 500 and 300
    // rows, firstRows is 1000 and 1500 and rowsBefore_ becomes 1800. On a bad record, rowsBefore_
    // already includes the records checked before it, which is the row the error message cites.
    for (std::size_t i = 0; i < chunk.count; ++i) {
        const std::uint32_t rows = cgel::recordRowCount(chunk.record(i));
        if (rows == 0 || rows > setup_.rowsPerBlock) return false;
        chunk.firstRows[i] = rowsBefore_;
        rowsBefore_ += rows;
    }
    return true;
}

void MetaStream::decide(RecordChunk& chunk) {
    // Everything defaults to kept, so with a null decider every block is read.
    chunk.keep.assign(chunk.count, 1);
    if (!decider_) return;
    for (std::size_t i = 0; i < chunk.count; ++i) {
        chunk.keep[i] = std::uint8_t(decider_->judge(chunk.record(i), chunk.firstRows[i]));
    }
}

void MetaStream::report(Outcome outcome) {
    // kEnd, and truncation in an incomplete file, log nothing and raise no status.
    if (outcome == Outcome::kCorrupted) {
        MainUI::addLog(1, QStringLiteral("Error: file '%1' is corrupted in the block records "
                                         "after row %2")
                              .arg(setup_.fileName)
                              .arg(rowsBefore_));
        setup_.status->raise(ReadStatus::kCorrupted);
    } else if (outcome == Outcome::kTruncated && setup_.complete) {
        MainUI::addLog(1, QStringLiteral("Error: file '%1' is truncated in the block records "
                                         "after row %2")
                              .arg(setup_.fileName)
                              .arg(rowsBefore_));
        setup_.status->raise(ReadStatus::kTruncatedError);
    }
}

void MetaStream::publish(std::uint64_t index) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Every attached reader must release or detach this chunk before its buffer is refilled.
        pending_[index % 2] = active_;
        // Chunks 0 through index are now visible to wait().
        published_ = index + 1;
    }
    changed_.notify_all();
}

void MetaStream::end() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Readers waiting beyond the last published chunk wake up and get null.
        ended_ = true;
    }
    changed_.notify_all();
}
