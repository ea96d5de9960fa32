// ProgressBar: a one-line progress bar on standard error, drawn only when it is a terminal.
#pragma once

#include <chrono>
#include <cstdint>

class ProgressBar {
  public:
    ProgressBar();
    bool enabled() const { return enabled_; }
    // Redraws with `fraction` in [0, 1] and the rate of `rows` (a running total) since the
    // last redraw, at most ten times a second.
    void update(double fraction, std::uint64_t rows);
    // Clears the line.
    void finish();

  private:
    bool enabled_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point last_;
    std::uint64_t lastRows_ = 0;
    double rate_ = 0;  // rows per second, shown
};
