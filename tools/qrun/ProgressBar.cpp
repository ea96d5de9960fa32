/*
 * Draws a 40-cell bar, a percentage and a rows-per-second rate on one standard-error line,
 * redrawing it in place; update redraws at most once every 100 ms, and finish blanks the line.
 */
#include "ProgressBar.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

ProgressBar::ProgressBar() : enabled_(isatty(STDERR_FILENO) == 1) {}

void ProgressBar::update(double fraction, std::uint64_t rows) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    if (drawn_ && now - last_ < std::chrono::milliseconds(100)) return;
    // The rate needs an earlier draw to measure from; a running total lower than the last one
    // keeps the old rate shown.
    if (drawn_ && rows >= lastRows_)
        rate_ = static_cast<double>(rows - lastRows_) /
                std::chrono::duration<double>(now - last_).count();
    last_ = now;
    lastRows_ = rows;
    drawn_ = true;
    constexpr int kWidth = 40;
    fraction = std::clamp(fraction, 0.0, 1.0);
    // Both figures truncate: fraction 0.999 gives 39 '#' of 40 and "99%".
    const int filled = static_cast<int>(fraction * kWidth);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.resize(kWidth, '.');
    std::fprintf(stderr, "\r[%s] %3d%%  %8.2f M rows/s", bar.c_str(),
                 static_cast<int>(fraction * 100), rate_ / 1e6);
    std::fflush(stderr);
}

void ProgressBar::finish() {
    if (!drawn_) return;
    std::fprintf(stderr, "\r%*s\r", 72, "");
    std::fflush(stderr);
    drawn_ = false;
}
