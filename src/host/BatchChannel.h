// BatchChannel: the bounded queue of row batches between two stages of a threaded run.
//
// Threads: one producer thread (the stage of the action that publishes the rows) and one
// consumer thread (the stage of the action that reads them); abort() and the figures may be
// called from any thread. The producer fills a batch from the channel's pool (a plain member
// only it touches), sends it when full and closes the channel when its action ends; the
// consumer receives full batches in order and hands each back when it asks for the next.
// At most `capacity` batches wait in the queue: a producer that finds it full waits, so the
// memory of a run stays bounded whatever its row count. A side that has to wait waits for
// half the queue (a producer until half of it is taken, a consumer until half of it is
// filled, or the end), so the threads wake up once per several batches. The channel owns
// every batch.
//
// The producer learns that the consumer is gone (its action ended, or the run was aborted)
// from append(), which then drops the row; the consumer learns the end from receive() giving
// null. abort() wakes both sides for good.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "host/GlobalParameters.h"
#include "host/RowBatch.h"

class BatchChannel {
  public:
    BatchChannel(std::size_t batchRows, std::size_t capacity);
    BatchChannel(const BatchChannel&) = delete;
    BatchChannel& operator=(const BatchChannel&) = delete;

    // Producer thread. Copies `row` into the batch being filled, sending the batch when it is
    // full. Returns false (the row dropped) once the consumer is gone.
    bool append(const OneRow& row);
    // Producer thread: a log message to deliver in order with the rows (see RowBatch::Note;
    // its row is set here). Returns false when the caller must deliver it itself (the channel
    // was aborted, or the consumer left and the note is sticky); a non-sticky note for a
    // consumer that left is dropped: that consumer never reached it.
    bool addNote(RowBatch::Note note);
    // Producer thread: sends what was filled and marks the end of the rows; `columns` is the
    // producer's output row, whose columns the consumer sees for an input that ended, and
    // `failed` tells that the rows end because the producer's part of the run failed.
    void close(const OneRow& columns, bool failed);

    // Consumer thread. Hands `done` back (null at first) and gives the next full batch, waiting
    // for one; null at the end of the rows or when aborted.
    RowBatch* receive(RowBatch* done);
    // Consumer thread: the consumer reads no more rows (its action ended); `state` is the
    // running state of its part of the run then.
    void leave(RowBatch* done, GlobalParameters::RunningState state);
    // Producer thread, once append() gave false: the state the consumer left in (Running
    // when it had not left: the channel was aborted).
    GlobalParameters::RunningState consumerLeftIn() const;
    // Consumer thread, once receive() gave null: whether the producer's part of the run failed
    // (only then did the rows end early).
    bool endedInFailure() const { return ended_ && endFailed_; }
    // Consumer thread, once receive() gave null: the producer's column layout when it closed,
    // the columns of an input that ended (even without rows); null when the run was aborted.
    std::shared_ptr<const RowLayout> closingLayout() const {
        return ended_ ? closingLayout_ : nullptr;
    }

    // Any thread: both sides stop waiting, now and later.
    void abort();

    // Rows in batches waiting in the queue, at most capacity() * batchRows().
    std::size_t peakQueuedRows() const;
    std::size_t boundRows() const { return capacity_ * batchRows_; }

  private:
    bool send();         // false when the consumer is gone
    bool takeFilling();  // a batch to fill; false when the consumer is gone
    RowBatch* takeFree(std::unique_lock<std::mutex>& lock);

    const std::size_t batchRows_;
    const std::size_t capacity_;

    // Queued batches a waiting consumer waits for.
    std::size_t consumerWakeAt() const { return (capacity_ + 1) / 2; }

    mutable std::mutex mutex_;
    std::condition_variable producerWakes_;           // room in the queue, a free batch, or the end
    std::condition_variable consumerWakes_;           // half a queue of batches, or the end
    std::vector<std::unique_ptr<RowBatch>> batches_;  // guarded by mutex_ (owner of all)
    std::vector<RowBatch*> free_;                     // guarded by mutex_
    std::deque<RowBatch*> queue_;                     // guarded by mutex_
    std::size_t queuedRows_ = 0;                      // guarded by mutex_
    std::size_t peakQueuedRows_ = 0;                  // guarded by mutex_
    bool closed_ = false;                             // guarded by mutex_
    bool closedFailed_ = false;                       // guarded by mutex_
    bool gone_ = false;                               // guarded by mutex_ (consumer left)
    GlobalParameters::RunningState leftIn_ = GlobalParameters::Running;  // guarded by mutex_
    bool aborted_ = false;                                               // guarded by mutex_

    // Producer thread only.
    RowBatch* filling_ = nullptr;
    const RowLayout* producerLayout_ = nullptr;            // the layout copied last, by address
    std::shared_ptr<const RowLayout> producerLayoutKeep_;  // keeps that address unique
    std::shared_ptr<const RowLayout> layoutCopy_;
    bool producerStopped_ = false;
    // Written by the producer before it closes, read by the consumer after the end.
    std::shared_ptr<const RowLayout> closingLayout_;
    bool ended_ = false;      // consumer thread: receive() saw the producer's close
    bool endFailed_ = false;  // consumer thread: ... and the producer had failed
};
