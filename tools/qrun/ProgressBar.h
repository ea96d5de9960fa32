// ProgressBar: a one-line progress bar on standard error, drawn only when it is a terminal.
#pragma once

#include <chrono>

class ProgressBar {
  public:
    ProgressBar();
    bool enabled() const { return enabled_; }
    // Redraws with `fraction` in [0, 1] (at most ten times a second).
    void update(double fraction);
    // Clears the line.
    void finish();

  private:
    bool enabled_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point last_;
};
