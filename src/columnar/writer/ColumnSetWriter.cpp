/*
 * Drives one column set's ring of block workers from the caller thread. open creates the file and
 * the workers, start links each worker to its predecessor and primes the ring, and writeRow fills
 * the current worker, moving to the next once a block is full. finish drains and joins the ring.
 * The size-table getters merge each worker's maxima once the threads are idle.
 */
#include "columnar/writer/ColumnSetWriter.h"

#include <QFile>
#include <algorithm>

#include "columnar/writer/BlockWorker.h"
#include "columnar/writer/MetaStreamWriter.h"
#include "columnar/writer/WriterFailure.h"

ColumnSetWriter::ColumnSetWriter(std::size_t index, const SetPlan& plan, std::uint32_t rowsPerBlock,
                                 const QString& fileName, MetaStreamWriter& meta,
                                 WriterFailure& failure, const WriterTestHooks& hooks)
    : index_(index),
      plan_(plan),
      rowsPerBlock_(rowsPerBlock),
      meta_(meta),
      failure_(failure),
      hooks_(hooks),
      file_(fileName, hooks) {}

ColumnSetWriter::~ColumnSetWriter() {
    // Only reached with live threads when closing was skipped; they must not be left waiting.
    for (auto& w : workers_) {
        // A running thread may be blocked on a semaphore; cancelling everything lets the joins in
        // abort() return.
        if (w->running()) failure_.cancelAll();
    }
    abort();
}

bool ColumnSetWriter::open(int workers, QString& error) {
    QFile::remove(file_.name());
    if (!file_.open()) {
        error = file_.error();
        return false;
    }
    for (int k = 0; k < workers; ++k) {
        workers_.push_back(std::make_unique<BlockWorker>(*this));
        // On a failed allocation, the workers made so far stay in workers_ with no thread started.
        if (!workers_.back()->allocate()) {
            error = QStringLiteral(
                        "Cannot write to file '%1': not enough memory for the "
                        "blocks of its workers.")
                        .arg(file_.name());
            return false;
        }
    }
    return true;
}

void ColumnSetWriter::start(const QString& actionId) {
    const std::size_t n = workers_.size();
    for (std::size_t k = 0; k < n; ++k) {
        BlockWorker& w = *workers_[k];
        // Worker k waits on worker k-1's written, wrapping so worker 0 follows the last; with n =
        // 3, worker 0's predecessor is worker 2.
        w.setPredecessor(workers_[(k + n - 1) % n].get());
        failure_.watch(&w.free);
        failure_.watch(&w.start);
        failure_.watch(&w.written);
    }
    // The first block may be written at once, and the first worker is the caller's.
    workers_[n - 1]->written.release();
    workers_[0]->free.acquire();
    current_ = 0;
    for (auto& w : workers_) w->startThread(actionId);
}

bool ColumnSetWriter::writeRow(const void* const* columns) {
    BlockWorker& w = *workers_[current_];
    w.fill(columns);
    // Only a full block is handed over; with 1000 rows per block, the 1000th row releases start.
    if (w.rows() < rowsPerBlock_) return true;
    // Blocks are numbered in hand-over order, which is row order.
    w.setBlockIndex(blocks_++);
    w.start.release();
    current_ = (current_ + 1) % workers_.size();
    BlockWorker& next = *workers_[current_];
    // Waits until the next worker has written its previous block and given free back; false only
    // once everything is cancelled.
    if (!next.free.acquire()) return false;
    // Its previous block is already written, so its arrays are refilled from row zero.
    next.clearRows();
    return true;
}

bool ColumnSetWriter::finish() {
    BlockWorker& last = *workers_[current_];
    // blocks_ is not incremented: the final block takes the next index whether or not it holds
    // rows.
    last.setBlockIndex(blocks_);
    // With rows it compresses and writes them; without, it ends.
    last.start.release();
    // Taking and then giving back each free unit waits until every worker is idle, without keeping
    // the unit.
    for (auto& w : workers_) {
        if (!w->free.acquire()) return false;
        w->free.release();
    }
    for (auto& w : workers_) {
        // stop_ is set before start is released, so each idle worker woken by start ends instead
        // of compressing.
        w->requestStop();
        w->start.release();
    }
    for (auto& w : workers_) w->join();
    // Checked after the joins, so the set's record buffer reaches the meta stream only when no
    // thread failed.
    if (failure_.failed()) return false;
    meta_.finishSet(index_);
    file_.close();
    return true;
}

void ColumnSetWriter::abort() {
    for (auto& w : workers_) w->join();
}

std::vector<std::uint32_t> ColumnSetWriter::largestCompressed() const {
    // Each worker keeps the maxima of its own blocks; the set's value per column is the largest
    // over the ring, starting from zero.
    std::vector<std::uint32_t> largest(plan_.columns.size(), 0);
    for (const auto& w : workers_) {
        for (std::size_t c = 0; c < largest.size(); ++c) {
            largest[c] = std::max(largest[c], w->largestCompressed()[c]);
        }
    }
    return largest;
}

std::vector<std::uint32_t> ColumnSetWriter::largestDecoded() const {
    std::vector<std::uint32_t> decoded;
    std::size_t text = 0;
    // Number columns decode to 8 bytes per row and other non-text columns to 4, at full block
    // size; 1000 rows per block gives 8000 and 4000. Text columns take their largest text block
    // over all workers, indexed in text-column order.
    for (const WrittenColumn& c : plan_.columns) {
        if (c.category == cgel::ColumnCategory::kNumber) {
            decoded.push_back(8 * rowsPerBlock_);
        } else if (c.category == cgel::ColumnCategory::kText) {
            std::uint64_t largest = 0;
            for (const auto& w : workers_) largest = std::max(largest, w->largestText()[text]);
            decoded.push_back(std::uint32_t(largest));
            ++text;
        } else {
            decoded.push_back(4 * rowsPerBlock_);
        }
    }
    return decoded;
}
