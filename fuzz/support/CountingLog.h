// CountingLog: a log sink for the fuzz harnesses that prints nothing and counts the lines
// logged, by level, so that a harness can tell whether a failure was reported. Installed for
// its lifetime; one at a time.
#pragma once

#include "host/MainUI.h"

class CountingLog : public LogSink {
  public:
    CountingLog() { MainUI::setLogSink(this); }
    ~CountingLog() override { MainUI::setLogSink(nullptr); }
    CountingLog(const CountingLog&) = delete;
    CountingLog& operator=(const CountingLog&) = delete;
    void write(int level, const QString&, const QString&) override {
        ++lines;
        if (level == 1) ++errors;
    }
    int lines = 0;
    int errors = 0;
};
