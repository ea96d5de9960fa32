/*
 * Implements the semaphore with one mutex and one condition variable. Release and cancel notify
 * every waiter after unlocking, and acquire checks cancellation before taking any units.
 */
#include "columnar/writer/CancellableSemaphore.h"

bool CancellableSemaphore::acquire(int n) {
    std::unique_lock<std::mutex> lock(mutex_);
    available_.wait(lock, [&] { return cancelled_ || count_ >= n; });
    if (cancelled_) return false;
    count_ -= n;
    return true;
}

void CancellableSemaphore::release(int n) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        count_ += n;
    }
    available_.notify_all();
}

void CancellableSemaphore::cancel() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        cancelled_ = true;
    }
    available_.notify_all();
}
