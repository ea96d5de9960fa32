// ReadStatus: the outcome of reading one CGel table, shared by the caller's thread and the
// reader's threads, and the count of corruption warnings logged for the table.
//
// Codes: 0 normal; 1 corrupted blocks were skipped; 2 stopped at a truncated block (warning);
// 3 stopped at a truncated block (error); 4 stopped at a corrupted block or at broken block
// records (error); 5 the table could not be opened or used. The code only ever rises, except
// that the caller may clear the two warnings once it has reported them: an error raised by a
// worker thread meanwhile is never lost. Thread-safe.
#pragma once

#include <atomic>

class ReadStatus {
  public:
    enum Code {
        kNormal = 0,
        kSkippedCorrupted = 1,
        kTruncatedWarning = 2,
        kTruncatedError = 3,
        kCorrupted = 4,
        kUnusable = 5,
    };

    int code() const { return code_.load(std::memory_order_acquire); }
    bool isError() const { return code() > kTruncatedWarning; }
    // Keeps the higher of the current code and `code`.
    void raise(Code code);
    // Sets a warning code (1 or 2) back to 0; errors stay.
    void clearWarning();
    void reset();

    // The number of corruption warnings counted before this one (0 for the first).
    int countCorruption() { return corruptions_.fetch_add(1, std::memory_order_relaxed); }

  private:
    std::atomic<int> code_{kNormal};
    std::atomic<int> corruptions_{0};
};
