// MetaStream: reads the meta stream of a CGel main file (chunks of block records) on a thread
// of its own, lets the block filter judge every record, and hands each chunk to every block
// reader of the table.
//
// Two chunk buffers alternate: chunk k lives in buffer k % 2 and the buffer is refilled with
// chunk k + 2 only after every attached block reader has released chunk k. A block reader
// asks for the chunks in order (wait), releases each when it has read its blocks, and
// detaches when it ends early, so the stream never waits for a reader that is gone.
//
// The first chunk is read on the caller's thread (readFirstChunk) so that the filter can be
// set up with the first block's row count before any thread starts; start() decides it,
// publishes it and starts the thread for the rest.
//
// The stream ends at the end marker; a chunk that fails its checksum or does not decode, or
// records that are inconsistent, end it with an error (ReadStatus 4, logged), as does a short
// read in a complete file (ReadStatus 3). In an incomplete file a short read is where the
// writer stopped: the stream ends normally. Only published chunks reach the readers, so no
// block of an undecided or broken chunk is ever read.
//
// Threads: the caller (construction, readFirstChunk, start, stop), the stream's own thread,
// and the block readers (wait, release, detach). The main file belongs to the caller until
// start() and to the stream's thread afterwards.
#pragma once

#include <QString>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "columnar/format/CompressedUnit.h"
#include "columnar/reader/BlockFilter.h"
#include "columnar/reader/ReadStatus.h"

class MyReadFile;

// One decoded chunk of block records with the verdict and first row of each block.
struct RecordChunk {
    std::vector<std::uint8_t> records;  // count records of recordSize bytes
    std::vector<std::uint8_t> keep;     // a BlockJudgement: 0 the filter rejected the block
    std::vector<std::uint64_t> firstRows;
    std::size_t count = 0;
    std::size_t recordSize = 0;

    const std::uint8_t* record(std::size_t i) const { return records.data() + i * recordSize; }
};

struct MetaStreamSetup {
    MyReadFile* file = nullptr;  // positioned right after the first chunk head
    QString fileName;            // for messages
    QString actionId;            // tags the thread's log messages
    cgel::ChunkHead firstHead;
    bool firstHeadPresent = true;  // false: the file ends right after its header
    bool complete = true;
    std::uint32_t chunkReadSize = 0;
    std::uint32_t chunkSize = 0;
    std::uint32_t rowsPerBlock = 0;
    std::size_t recordSize = 0;
    ReadStatus* status = nullptr;
};

class MetaStream {
  public:
    explicit MetaStream(const MetaStreamSetup& setup);
    ~MetaStream();
    MetaStream(const MetaStream&) = delete;
    MetaStream& operator=(const MetaStream&) = delete;

    // Reads chunk 0. False when the stream failed there (logged, status raised); an empty
    // stream is a success.
    bool readFirstChunk();
    // Rows of the table's first block, 0 when there is none (after readFirstChunk).
    std::uint32_t firstBlockRows() const;
    // Judges chunk 0 and every later chunk with `decider` (null keeps every block), publishes
    // chunk 0 for `readers` block readers and starts the thread.
    void start(std::unique_ptr<BlockDecider> decider, int readers);
    // Ends the thread and releases every waiting reader; idempotent.
    void stop();

    // Block reader side. Chunk `index`, or null at the end of the stream (or after stop()).
    const RecordChunk* wait(std::uint64_t index);
    void release(std::uint64_t index);
    // The reader stops reading: releases chunk `next` and every later published chunk.
    void detach(std::uint64_t next);

  private:
    enum class Outcome { kChunk, kEnd, kTruncated, kCorrupted };

    void run();
    Outcome readChunk(RecordChunk& chunk);
    bool checkRecords(RecordChunk& chunk);
    void decide(RecordChunk& chunk);
    void report(Outcome outcome);
    void publish(std::uint64_t index);
    void end();

    const MetaStreamSetup setup_;
    std::unique_ptr<BlockDecider> decider_;  // used by the stream's thread after start()
    RecordChunk chunks_[2];
    std::vector<std::uint8_t> raw_;  // compressed body and next head
    cgel::ChunkHead head_;
    bool headPresent_ = true;
    std::uint64_t rowsBefore_ = 0;  // rows of all chunks read so far
    Outcome firstOutcome_ = Outcome::kEnd;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t published_ = 0;  // guarded by mutex_
    int pending_[2] = {0, 0};      // guarded by mutex_: readers still using each buffer
    int active_ = 0;               // guarded by mutex_: attached readers
    bool ended_ = false;           // guarded by mutex_: no chunk after published_
    bool stop_ = false;            // guarded by mutex_
    std::thread thread_;
};
