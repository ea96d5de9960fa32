// BlockWorker: one worker of a column set's ring. The caller fills its block arrays row by
// row; its thread then computes the block's statistics, encodes and compresses every column,
// and, when its predecessor in the ring has written the previous block, writes the block to
// the set's file and puts the set's part of the block record into the meta stream.
//
// Hand-overs (see ColumnarHDWriter.h): the caller owns the arrays and chains between taking
// `free` and giving `start`; the worker owns them from `start` until it gives `free` back.
// The worker holds the set's turn (the set's file, its offset and its meta-stream cursor)
// between taking its predecessor's `written` and giving its own.
// The thread is joined by join(); the worker must not be destroyed while it runs.
#pragma once

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "columnar/format/BlockRecord.h"
#include "columnar/format/ChunkChain.h"
#include "columnar/format/IntegerCodec.h"
#include "columnar/writer/CancellableSemaphore.h"

class ColumnSetWriter;
class OneRow;

class BlockWorker {
  public:
    explicit BlockWorker(ColumnSetWriter& set);
    ~BlockWorker();
    BlockWorker(const BlockWorker&) = delete;
    BlockWorker& operator=(const BlockWorker&) = delete;

    // Allocates the block arrays, chains, codecs and output buffer (caller thread); false when
    // an allocation fails.
    bool allocate();
    void setPredecessor(BlockWorker* predecessor) { predecessor_ = predecessor; }
    void startThread(const QString& actionId);
    bool running() const { return thread_.joinable(); }
    void join();

    // Caller side, between taking free and giving start.
    void fill(const void* const* columns);
    std::uint32_t rows() const { return rows_; }
    void clearRows() { rows_ = 0; }
    // The block's index among the set's blocks, for the test hooks.
    void setBlockIndex(std::int64_t index) { blockIndex_ = index; }
    // Makes the thread end at its next start instead of compressing.
    void requestStop() { stop_ = true; }

    CancellableSemaphore free{1};
    CancellableSemaphore start{0};
    CancellableSemaphore written{0};

    // Largest compressed body per column and largest text block per text column so far;
    // read by the caller once the thread is idle or joined.
    const std::vector<std::uint32_t>& largestCompressed() const { return largestCompressed_; }
    const std::vector<std::uint64_t>& largestText() const { return largestText_; }

  private:
    void run(QString actionId);
    // Compresses the block into output_; returns its size.
    std::uint64_t compress();
    void reserveOutput(std::uint64_t need);
    // Writes the block and its record part while holding the set's turn; false on failure.
    bool writeBlock(std::uint64_t size);

    ColumnSetWriter& set_;
    BlockWorker* predecessor_ = nullptr;
    std::thread thread_;
    bool stop_ = false;
    std::int64_t blockIndex_ = 0;
    std::uint32_t rows_ = 0;

    // Block arrays: one per key column, one per number column, in storage order.
    std::vector<cgel::AlignedBuffer<std::uint32_t>> keys_;
    std::vector<cgel::AlignedBuffer<double>> numbers_;
    cgel::AlignedBuffer<std::uint32_t> scratch_;  // codec output
    cgel::ChunkPool pool_;                        // declared before the chains it serves
    std::vector<std::unique_ptr<cgel::ChunkChain>> texts_;
    // Source column of each array and chain, for fill().
    std::vector<int> keySources_;
    std::vector<int> numberSources_;
    std::vector<int> textSources_;

    std::unique_ptr<cgel::IntegerCodec> keyCodec_;
    std::unique_ptr<cgel::IntegerCodec> sortedCodec_;
    std::vector<std::uint8_t> output_;
    std::vector<std::uint8_t> part_;
    cgel::ColumnTableBuilder table_;
    std::vector<std::uint32_t> largestCompressed_;
    std::vector<std::uint64_t> largestText_;
};
