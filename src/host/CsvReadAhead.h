// CsvReadAhead: reads and splits a CSV file on a helper thread, a few blocks ahead of the
// thread that uses the records.
//
// Threads: the consumer (construction, start, next, destruction) and the helper that start()
// begins. The helper owns the splitter from start() on. It reads the file a block at a time
// into a ring of chunks, splits each block into records and fields, and publishes the chunk;
// a record cut by the end of a block is carried to the front of the next chunk. A chunk holds
// its own bytes, the fields of its records (pointing into those bytes) and, after its records,
// whether the input goes on, ended or failed. The consumer takes published chunks in order with
// next(), which hands the previous one back; so at most the ring's size in blocks (a chunk
// grows only for a record longer than a block) and their fields are held whatever the file's
// size. Locks are taken once per chunk, never per record, and a side is woken only when it
// waits: the helper, once the ring is full, when half of it is free again; the consumer when
// the chunk it waits for is published.
//
// Destruction stops the helper and joins it: it reads no further block, but a read already
// under way (standard input waiting for data) is not interrupted and is waited for.
#pragma once

#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "host/CsvSplitter.h"

class CsvReadAhead {
  public:
    static constexpr std::size_t kChunks = 8;

    struct Record {
        std::size_t firstField = 0;  // in Chunk::fields
        std::size_t fieldCount = 0;
        long long line = 0;   // where the record starts
        qint64 consumed = 0;  // bytes of the input up to the record's end
    };

    enum class Tail { More, End, Error };

    struct Chunk {
        CsvSplitter::Block block;
        std::vector<CsvSplitter::Field> fields;
        std::vector<Record> records;
        // What follows the records: more chunks, the end of the input, or a record that does
        // not split (`error`, the record starting on `line`). For End, `line` is where a next
        // record would start.
        Tail tail = Tail::More;
        QString error;
        long long line = 0;
    };

    // `splitter` must be open and stay alive until this object is destroyed; `chunks` (at
    // least 2) is the size of the ring.
    explicit CsvReadAhead(CsvSplitter& splitter, std::size_t chunks = kChunks);
    ~CsvReadAhead();
    CsvReadAhead(const CsvReadAhead&) = delete;
    CsvReadAhead& operator=(const CsvReadAhead&) = delete;

    // Starts the helper. False when no thread could be started (the splitter is untouched).
    bool start();

    // Hands `done` (the chunk next() returned last, null the first time) back to the helper and
    // returns the next chunk, waiting until the helper has published it. Not to be called again
    // after a chunk whose tail is End or Error.
    const Chunk* next(const Chunk* done);

  private:
    void run();
    // Gets more bytes for the record being split: into `chunk` itself while it holds no
    // record, else into the next chunk after publishing `chunk`, carrying over its unsplit
    // bytes. `read` tells whether bytes were read. Null when stopped.
    Chunk* refill(Chunk* chunk, bool& read);
    // Publishes the chunk being filled and waits for the next free one; null when stopped.
    Chunk* handOver();
    void finish(Chunk* chunk, Tail tail, long long line);
    void publish();

    CsvSplitter& splitter_;      // the helper's after start()
    std::vector<Chunk> chunks_;  // chunks_[i % size] holds the i-th published chunk

    std::mutex mutex_;
    std::condition_variable published_;  // the consumer waits for a chunk
    std::condition_variable released_;   // the helper waits for a free chunk
    std::size_t publishedCount_ = 0;     // guarded by mutex_
    std::size_t releasedCount_ = 0;      // guarded by mutex_
    bool consumerWaiting_ = false;       // guarded by mutex_
    bool helperWaiting_ = false;         // guarded by mutex_
    std::size_t takenCount_ = 0;         // the consumer's
    std::atomic<bool> stop_{false};      // set under mutex_, read by the helper between reads
    std::thread thread_;
};
