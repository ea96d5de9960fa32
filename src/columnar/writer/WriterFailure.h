// WriterFailure: the failed state shared by a writer and its threads.
//
// The first fail() logs its message as an error and cancels every registered semaphore, so
// that every thread of the writer stops waiting; later fail() calls only log. failed() is
// cheap enough for the per-row path. Semaphores are registered before the threads start and
// must outlive the writer's threads. Thread-safe.
#pragma once

#include <QString>
#include <atomic>
#include <mutex>
#include <vector>

class CancellableSemaphore;

class WriterFailure {
  public:
    void watch(CancellableSemaphore* semaphore);
    void fail(const QString& message);
    // Cancels every semaphore without a message (a failure already reported elsewhere).
    void cancelAll();
    bool failed() const { return failed_.load(std::memory_order_acquire); }

  private:
    std::mutex mutex_;
    std::vector<CancellableSemaphore*> semaphores_;  // guarded by mutex_
    std::atomic<bool> failed_{false};
};
