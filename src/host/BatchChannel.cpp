#include "host/BatchChannel.h"

BatchChannel::BatchChannel(std::size_t batchRows, std::size_t capacity)
    : batchRows_(batchRows), capacity_(capacity) {}

RowBatch* BatchChannel::takeFree(std::unique_lock<std::mutex>& lock) {
    if (gone_ || aborted_) return nullptr;
    // One batch being filled, one being read, `capacity_` waiting: never more than that.
    if (free_.empty() && batches_.size() < capacity_ + 2) {
        batches_.push_back(std::make_unique<RowBatch>());
        return batches_.back().get();
    }
    producerWakes_.wait(lock, [&] { return !free_.empty() || gone_ || aborted_; });
    if (gone_ || aborted_) return nullptr;
    RowBatch* batch = free_.back();
    free_.pop_back();
    return batch;
}

bool BatchChannel::takeFilling() {
    if (filling_) return true;
    if (producerStopped_) return false;
    std::unique_lock<std::mutex> lock(mutex_);
    filling_ = takeFree(lock);
    producerStopped_ = filling_ == nullptr;
    return filling_ != nullptr;
}

bool BatchChannel::append(const OneRow& row) {
    if (producerStopped_ || !takeFilling()) return false;
    // A private copy of each layout the producer shows, made once per change of layout.
    if (row.layout().get() != producerLayout_) {
        producerLayoutKeep_ = row.layout();
        producerLayout_ = producerLayoutKeep_.get();
        layoutCopy_ = std::make_shared<const RowLayout>(*producerLayoutKeep_);
    }
    filling_->append(row, layoutCopy_);
    if (filling_->size() >= batchRows_) return send();
    return true;
}

bool BatchChannel::send() {
    std::unique_lock<std::mutex> lock(mutex_);
    // A full queue: wait until the consumer has taken half of it, so that the two threads
    // hand over several batches per wake-up instead of taking turns batch by batch.
    if (queue_.size() >= capacity_)
        producerWakes_.wait(lock,
                            [&] { return queue_.size() <= capacity_ / 2 || gone_ || aborted_; });
    if (gone_ || aborted_) {
        producerStopped_ = true;
        return false;
    }
    queuedRows_ += filling_->size();
    if (queuedRows_ > peakQueuedRows_) peakQueuedRows_ = queuedRows_;
    queue_.push_back(filling_);
    filling_ = nullptr;
    // A waiting consumer is woken only once what it waits for is there.
    if (queue_.size() == consumerWakeAt()) consumerWakes_.notify_one();
    return true;
}

bool BatchChannel::addNote(RowBatch::Note note) {
    if (!takeFilling()) {
        std::lock_guard<std::mutex> lock(mutex_);
        return !aborted_ && !note.sticky;
    }
    note.row = filling_->size();
    filling_->addNote(std::move(note));
    return true;
}

void BatchChannel::close(const OneRow& columns, bool failed) {
    if (filling_ && (!filling_->empty() || filling_->hasNotes()) && !producerStopped_) send();
    if (filling_ && filling_->hasNotes()) {
        // Not sent: the consumer left (only what was logged while closing still counts) or
        // the run was aborted (everything is said).
        bool aborted;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            aborted = aborted_;
        }
        filling_->deliverNotes(filling_->size(), !aborted);
        filling_->clear();
    }
    closingLayout_ = std::make_shared<const RowLayout>(*columns.layout());
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    closedFailed_ = failed;
    consumerWakes_.notify_all();
}

RowBatch* BatchChannel::receive(RowBatch* done) {
    if (done) done->clear();  // the layouts' last references drop on this thread
    std::unique_lock<std::mutex> lock(mutex_);
    if (done) {
        free_.push_back(done);
        if (free_.size() == 1) producerWakes_.notify_one();
    }
    // An empty queue: likewise wait for half of it (or the end).
    if (queue_.empty())
        consumerWakes_.wait(
            lock, [&] { return queue_.size() >= consumerWakeAt() || closed_ || aborted_; });
    if (aborted_ || queue_.empty()) {
        ended_ = closed_ && !aborted_;
        endFailed_ = closedFailed_;
        return nullptr;
    }
    RowBatch* batch = queue_.front();
    queue_.pop_front();
    queuedRows_ -= batch->size();
    if (queue_.size() == capacity_ / 2) producerWakes_.notify_one();
    return batch;
}

GlobalParameters::RunningState BatchChannel::consumerLeftIn() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return gone_ ? leftIn_ : GlobalParameters::Running;
}

void BatchChannel::leave(RowBatch* done, GlobalParameters::RunningState state) {
    std::vector<RowBatch*> unread;
    bool aborted;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        gone_ = true;
        leftIn_ = state;
        aborted = aborted_;
        unread.assign(queue_.begin(), queue_.end());
        producerWakes_.notify_all();
    }
    // Rows never read: their layouts drop on this thread too, and of their notes only those
    // logged while the producer closed are delivered (all of them after an abort). The
    // producer no longer touches queued batches once the consumer is gone.
    if (done) unread.insert(unread.begin(), done);
    for (RowBatch* batch : unread) {
        batch->deliverNotes(batch->size(), !aborted);
        batch->clear();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (done) free_.push_back(done);
}

void BatchChannel::abort() {
    std::lock_guard<std::mutex> lock(mutex_);
    aborted_ = true;
    producerWakes_.notify_all();
    consumerWakes_.notify_all();
}

std::size_t BatchChannel::peakQueuedRows() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return peakQueuedRows_;
}
