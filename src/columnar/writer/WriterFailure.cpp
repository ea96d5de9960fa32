/*
 * Logs every failure and cancels every watched semaphore; failed_ is stored before the cancels, so
 * a woken thread's failed() check sees it.
 */
#include "columnar/writer/WriterFailure.h"

#include "columnar/writer/CancellableSemaphore.h"
#include "host/MainUI.h"

void WriterFailure::watch(CancellableSemaphore* semaphore) {
    std::lock_guard<std::mutex> lock(mutex_);
    semaphores_.push_back(semaphore);
}

void WriterFailure::fail(const QString& message) {
    MainUI::addLog(1, message);
    cancelAll();
}

void WriterFailure::cancelAll() {
    failed_.store(true, std::memory_order_release);
    std::lock_guard<std::mutex> lock(mutex_);
    for (CancellableSemaphore* s : semaphores_) s->cancel();
}
