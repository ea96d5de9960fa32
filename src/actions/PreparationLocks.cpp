#include "actions/PreparationLocks.h"

// Each function owns one static mutex, created on its first call, so all callers share it.
std::mutex& calculatorPreparationLock() {
    static std::mutex lock;
    return lock;
}

std::mutex& filterRowsPreparationLock() {
    static std::mutex lock;
    return lock;
}

std::mutex& readColumnarFilterPreparationLock() {
    static std::mutex lock;
    return lock;
}
