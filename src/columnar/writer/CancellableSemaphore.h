// CancellableSemaphore: a counting semaphore whose waits can all be ended at once.
//
// The writer's threads hand blocks and record buffers to each other through these. When any
// thread fails, every semaphore of the writer is cancelled: waiting and later acquire() calls
// return false at once, so no thread can wait for a hand-over that will never come.
// Thread-safe.
#pragma once

#include <condition_variable>
#include <mutex>

class CancellableSemaphore {
  public:
    explicit CancellableSemaphore(int initial = 0) : count_(initial) {}
    CancellableSemaphore(const CancellableSemaphore&) = delete;
    CancellableSemaphore& operator=(const CancellableSemaphore&) = delete;

    // Takes n units, waiting until they are there. False when cancelled (nothing taken).
    bool acquire(int n = 1);
    void release(int n = 1);
    // Ends every wait, now and later.
    void cancel();

  private:
    std::mutex mutex_;
    std::condition_variable available_;
    int count_;               // guarded by mutex_
    bool cancelled_ = false;  // guarded by mutex_
};
