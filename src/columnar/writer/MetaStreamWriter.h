// MetaStreamWriter: the meta stream of a CGel main file — two record buffers that the column
// sets fill, and the record-writer thread that turns each full buffer into one meta chunk.
//
// Every column set puts its part of each block record into the current buffer, in row order,
// from whichever of its workers holds the set's turn (appendPart). A buffer holds Q records;
// a set that has filled it hands it over (full, once per set) and moves to the other buffer,
// waiting first (switched) until the record writer has written that one. The record writer
// takes a buffer once every set has handed it over, compresses its records into a chunk,
// writes the chunk to the main file and gives every set its switched unit back.
// At close every set hands over its last, partly filled buffer (finishSet), then finish()
// lets the thread end after that buffer and joins it.
//
// Threads: appendPart() runs on the worker holding set s's turn and touches only cursor s and
// that set's bytes of the buffer (set 0 also writes each record's row count); finishSet() and
// finish() run on the caller after the set's workers are joined; the record writer owns the
// main file, the chunk buffer and the maxima while it runs. A failure cancels every wait.
#pragma once

#include <QString>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "columnar/writer/CancellableSemaphore.h"

class OutputFile;
class WriterFailure;
struct PinOutDataPreview;

class MetaStreamWriter {
  public:
    MetaStreamWriter(OutputFile& mainFile, WriterFailure& failure, std::size_t recordSize,
                     std::size_t recordsPerChunk, std::size_t setCount);
    ~MetaStreamWriter();
    MetaStreamWriter(const MetaStreamWriter&) = delete;
    MetaStreamWriter& operator=(const MetaStreamWriter&) = delete;

    // Allocates the record and chunk buffers; false when that fails.
    bool allocate();
    // Registers the semaphores with the failure state and starts the record writer.
    void start(PinOutDataPreview* preview, std::uint64_t progressOffset, const QString& actionId);

    // Puts set `set`'s part (size bytes, to go at `offset` in the record) of the next block
    // record, for a block of `rows` rows. False when the writer has failed.
    bool appendPart(std::size_t set, const std::uint8_t* part, std::size_t offset, std::size_t size,
                    std::uint32_t rows);
    // Hands over set `set`'s last buffer (caller, at close).
    void finishSet(std::size_t set);
    // Lets the record writer end after the last buffer and joins it; on a failure only joins.
    void finish();
    // After a failure, once every thread is joined: writes the records that every set had put
    // into the buffers but that were not written yet, so that each block already in its file
    // keeps its record. Nothing when the main file itself failed.
    void salvage();

    std::uint64_t progressOffset() const { return progressOffset_.load(); }
    std::uint64_t recordsWritten() const { return recordsWritten_.load(); }
    void resetCounters();
    // After finish(): the largest compressed chunk body and the largest uncompressed one.
    std::uint32_t largestCompressedChunk() const { return largestCompressed_; }
    std::uint32_t largestUncompressedChunk() const { return largestUncompressed_; }

  private:
    struct Cursor {
        int buffer = 0;                  // the buffer the set fills
        std::size_t filled[2] = {0, 0};  // records the set has put in each buffer
        CancellableSemaphore switched{1};
    };

    void run(QString actionId);
    // Writes the first n records of a buffer as one chunk; false (failure reported) when the
    // write fails.
    bool writeBuffer(int buffer, std::size_t n);

    OutputFile& mainFile_;
    WriterFailure& failure_;
    const std::size_t recordSize_;    // R
    const std::size_t perChunk_;      // Q
    const std::size_t setCount_;      // G
    std::uint8_t* memory_ = nullptr;  // both record buffers, then the chunk buffer
    std::uint8_t* buffers_[2] = {nullptr, nullptr};
    std::uint8_t* chunk_ = nullptr;
    CancellableSemaphore full_[2];
    std::vector<std::unique_ptr<Cursor>> cursors_;
    std::atomic<bool> closing_{false};
    std::thread thread_;
    PinOutDataPreview* preview_ = nullptr;
    int nextBuffer_ = 0;  // record writer: the buffer it writes next
    // Record-writer thread while it runs; the caller after finish().
    std::uint32_t largestCompressed_ = 0;
    std::uint32_t largestUncompressed_ = 0;
    std::atomic<std::uint64_t> progressOffset_{0};
    std::atomic<std::uint64_t> recordsWritten_{0};
};
