// ColumnSetWriter: one column set of a table being written — its column-set file and the ring
// of P + 1 BlockWorkers that compress and write its blocks in row order.
//
// The caller fills the current worker row by row (writeRow); a full block is handed to that
// worker and the next worker of the ring becomes current once it is free. finish() hands over
// the last, partial block, waits until every worker is idle, stops and joins them and hands
// the set's last record buffer to the meta stream. After a failure, abort() joins the workers
// (every wait has been cancelled).
//
// Threads: public operations run on the caller. The fields under "turn" are used only by the
// worker that holds the set's turn (see BlockWorker.h). Workers read the rest, which is fixed
// before they start.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "columnar/writer/OutputFile.h"
#include "columnar/writer/WriterLayout.h"
#include "columnar/writer/WriterTestHooks.h"

class BlockWorker;
class MetaStreamWriter;
class WriterFailure;

class ColumnSetWriter {
  public:
    ColumnSetWriter(std::size_t index, const SetPlan& plan, std::uint32_t rowsPerBlock,
                    const QString& fileName, MetaStreamWriter& meta, WriterFailure& failure,
                    const WriterTestHooks& hooks);
    ~ColumnSetWriter();
    ColumnSetWriter(const ColumnSetWriter&) = delete;
    ColumnSetWriter& operator=(const ColumnSetWriter&) = delete;

    // Replaces any file of the set's name and allocates `workers` workers; false with a
    // message in `error`.
    bool open(int workers, QString& error);
    // Closes the ring, registers the semaphores with the failure state, starts the threads.
    void start(const QString& actionId);

    // Copies one row's values into the current block; false when the writer has failed.
    bool writeRow(const void* const* columns);
    // Writes the last block and stops the workers; false when the writer has failed.
    bool finish();
    // Joins the workers after a failure.
    void abort();

    // Size table of the set (after finish): the largest compressed body per column and the
    // largest decoded block per column.
    std::vector<std::uint32_t> largestCompressed() const;
    std::vector<std::uint32_t> largestDecoded() const;

    // For the workers.
    std::size_t index() const { return index_; }
    const SetPlan& plan() const { return plan_; }
    std::uint32_t rowsPerBlock() const { return rowsPerBlock_; }
    MetaStreamWriter& meta() { return meta_; }
    WriterFailure& failure() { return failure_; }
    const WriterTestHooks& hooks() const { return hooks_; }
    // Turn: the set's file and the offset of its next block.
    OutputFile& file() { return file_; }
    std::uint64_t fileOffset = 0;

  private:
    const std::size_t index_;
    const SetPlan& plan_;
    const std::uint32_t rowsPerBlock_;
    MetaStreamWriter& meta_;
    WriterFailure& failure_;
    const WriterTestHooks& hooks_;
    OutputFile file_;
    std::vector<std::unique_ptr<BlockWorker>> workers_;
    std::size_t current_ = 0;  // caller
    std::int64_t blocks_ = 0;  // caller: blocks handed to workers so far
};
