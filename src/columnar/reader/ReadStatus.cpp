/*
 * Changes the shared code only through compare-and-swap loops, so concurrent raises and clears
 * retry against the value another thread just wrote.
 */
#include "columnar/reader/ReadStatus.h"

void ReadStatus::raise(Code code) {
    int current = code_.load(std::memory_order_acquire);
    // On failure compare_exchange_weak reloads current; the loop ends once current is at least
    // code.
    while (current < code &&
           !code_.compare_exchange_weak(current, code, std::memory_order_acq_rel)) {
    }
}

void ReadStatus::clearWarning() {
    int current = code_.load(std::memory_order_acquire);
    // An error seen in current ends the loop without any write.
    while (current != kNormal && current <= kTruncatedWarning &&
           !code_.compare_exchange_weak(current, kNormal, std::memory_order_acq_rel)) {
    }
}

void ReadStatus::reset() {
    code_.store(kNormal, std::memory_order_release);
    corruptions_.store(0, std::memory_order_relaxed);
}
