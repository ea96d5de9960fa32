/*
 * Runs the two-buffer hand-over between the column sets and one record-writer thread. allocate()
 * must succeed before start(), and start() registers every semaphore with failure_ before the
 * thread exists, so any wait can be cancelled. full_ counts hand-overs per buffer, and each
 * cursor's switched gates its set's move to the other buffer.
 */
#include "columnar/writer/MetaStreamWriter.h"

#include <QMutexLocker>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "columnar/format/BlockRecord.h"
#include "columnar/format/CompressedUnit.h"
#include "columnar/writer/OutputFile.h"
#include "columnar/writer/WriterFailure.h"
#include "host/ActionItem.h"
#include "host/MainUI.h"

MetaStreamWriter::MetaStreamWriter(OutputFile& mainFile, WriterFailure& failure,
                                   std::size_t recordSize, std::size_t recordsPerChunk,
                                   std::size_t setCount)
    : mainFile_(mainFile),
      failure_(failure),
      recordSize_(recordSize),
      perChunk_(recordsPerChunk),
      setCount_(setCount) {
    // Held by pointer so each switched semaphore keeps the address that start() registers with
    // failure_.
    for (std::size_t s = 0; s < setCount_; ++s) cursors_.push_back(std::make_unique<Cursor>());
}

MetaStreamWriter::~MetaStreamWriter() {
    // The thread may be blocked on full_; cancelling first wakes it so the join cannot hang.
    if (thread_.joinable()) {
        failure_.cancelAll();
        thread_.join();
    }
    std::free(memory_);
}

bool MetaStreamWriter::allocate() {
    // Example: R = 64 and Q = 1024 give 65536 bytes per record buffer, so 131072 bytes plus the
    // largest chunk for that size.
    const std::size_t bufferBytes = recordSize_ * perChunk_;
    // calloc: pages of the large buffers are only committed as records reach them, and every
    // byte starts as zero.
    memory_ = static_cast<std::uint8_t*>(
        std::calloc(2 * bufferBytes + cgel::maxChunkSize(bufferBytes), 1));
    if (memory_ == nullptr) return false;
    buffers_[0] = memory_;
    buffers_[1] = memory_ + bufferBytes;
    chunk_ = memory_ + 2 * bufferBytes;
    return true;
}

void MetaStreamWriter::start(PinOutDataPreview* preview, std::uint64_t progressOffset,
                             const QString& actionId) {
    progressOffset_ = progressOffset;
    preview_ = preview;
    failure_.watch(&full_[0]);
    failure_.watch(&full_[1]);
    for (auto& cursor : cursors_) failure_.watch(&cursor->switched);
    thread_ = std::thread([this, actionId] { run(actionId); });
}

bool MetaStreamWriter::appendPart(std::size_t set, const std::uint8_t* part, std::size_t offset,
                                  std::size_t size, std::uint32_t rows) {
    Cursor& c = *cursors_[set];
    // The hand-over is lazy: a full buffer is given up only when one more record arrives. switched
    // starts at 1, so the first move to buffer 1 passes at once; later moves wait until the writer
    // has written the buffer being entered.
    if (c.filled[c.buffer] == perChunk_) {
        full_[c.buffer].release();
        if (!c.switched.acquire()) return false;
        c.buffer = 1 - c.buffer;
    }
    std::uint8_t* record = buffers_[c.buffer] + c.filled[c.buffer] * recordSize_;
    // Every set's block has the same rows; one set writes the count so no two threads store
    // to the same bytes.
    if (set == 0) cgel::setRecordRowCount(record, rows);
    std::memcpy(record + offset, part, size);
    ++c.filled[c.buffer];
    return true;
}

void MetaStreamWriter::finishSet(std::size_t set) {
    full_[cursors_[set]->buffer].release();
}

void MetaStreamWriter::finish() {
    if (!failure_.failed()) {
        closing_ = true;
        // closing_ is set before these units so the writer sees it after taking them. With
        // finishSet's units, they let the writer write the buffer holding the last records, then
        // find the other empty and return.
        full_[0].release(int(setCount_));
        full_[1].release(int(setCount_));
    }
    if (thread_.joinable()) thread_.join();
}

void MetaStreamWriter::resetCounters() {
    progressOffset_ = 0;
    recordsWritten_ = 0;
}

void MetaStreamWriter::run(QString actionId) {
    ActionLogScope scope(actionId);
    try {
        for (;;) {
            const int buffer = nextBuffer_;
            if (!full_[buffer].acquire(int(setCount_))) return;
            // Every set hands over at the same record count, so set 0's count must match each
            // other set's.
            const std::size_t n = cursors_[0]->filled[buffer];
            for (const auto& cursor : cursors_) {
                if (cursor->filled[buffer] != n) {
                    failure_.fail(QStringLiteral("Cannot write to file '%1': the column sets "
                                                 "disagree on the number of blocks.")
                                      .arg(mainFile_.name()));
                    return;
                }
            }
            // An empty buffer ends the thread only once finish() has set closing_.
            if (closing_ && n == 0) return;
            if (!writeBuffer(buffer, n)) return;
            // Counts are cleared before switched is released, so a set moving into this buffer
            // starts at record 0.
            for (auto& cursor : cursors_) cursor->filled[buffer] = 0;
            nextBuffer_ = 1 - buffer;
            for (auto& cursor : cursors_) cursor->switched.release();
        }
    } catch (const std::exception& e) {
        // An exception leaving a thread's function calls std::terminate; here it becomes a failure
        // that cancels every wait.
        failure_.fail(QStringLiteral("Cannot write to file '%1': %2")
                          .arg(mainFile_.name(), QString::fromLocal8Bit(e.what())));
    } catch (...) {
        failure_.fail(QStringLiteral("Cannot write to file '%1': unexpected failure of the "
                                     "record writer.")
                          .arg(mainFile_.name()));
    }
}

void MetaStreamWriter::salvage() {
    // Only after the thread is joined, and not when allocate() never succeeded or the main file's
    // contents are unknown.
    if (thread_.joinable() || mainFile_.failed() || buffers_[0] == nullptr) return;
    // A set is at most one buffer ahead of the record writer: the buffer it writes next holds
    // the older records, and only a full one can be followed by records in the other.
    for (int k = 0; k < 2; ++k) {
        const int buffer = (nextBuffer_ + k) % 2;
        std::size_t n = perChunk_;
        // Only records that every set has put in are complete, hence the minimum. Example: Q =
        // 1024, sets holding 1024 and 1024 in the older buffer and 10 and 3 in the other give 1024
        // records, then 3.
        for (const auto& cursor : cursors_) n = std::min(n, cursor->filled[buffer]);
        if (n == 0 || !writeBuffer(buffer, n) || n < perChunk_) return;
    }
}

bool MetaStreamWriter::writeBuffer(int buffer, std::size_t n) {
    const std::size_t bytes = n * recordSize_;
    const std::size_t chunk = cgel::writeMetaChunk(buffers_[buffer], bytes, chunk_);
    if (!mainFile_.writeAll(chunk_, chunk)) {
        failure_.fail(mainFile_.error());
        return false;
    }
    const std::uint32_t compressed = std::uint32_t(chunk - cgel::kChunkHeadSize);
    if (compressed > largestCompressed_) largestCompressed_ = compressed;
    if (bytes > largestUncompressed_) largestUncompressed_ = std::uint32_t(bytes);
    if (preview_ != nullptr) {
        QMutexLocker lock(&preview_->mutex);
        // The entry takes the offset and record count from before this chunk; both advance only
        // after it, below.
        preview_->progressList.push_back(
            PinOutDataPreview::Progress{recordSize_, recordsWritten_.load(), progressOffset_});
    }
    progressOffset_ += bytes;
    recordsWritten_ += n;
    return true;
}
