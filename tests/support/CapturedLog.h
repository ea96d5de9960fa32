// CapturedLog: a test's log sink. While it lives it is the process's log sink and collects the
// lines logged, each as "LEVEL text"; with an action id, only the lines of that action (and of
// the threads it tags). Messages may come from worker threads: the host calls write() under its
// log lock, so reading `lines` after the work is joined needs no further locking.
#pragma once

#include <QString>
#include <QStringList>
#include <utility>

#include "host/MainUI.h"

namespace testsupport {

class CapturedLog : public LogSink {
  public:
    explicit CapturedLog(QString action = QString()) : action_(std::move(action)) {
        MainUI::setLogSink(this);
    }
    ~CapturedLog() override { MainUI::setLogSink(nullptr); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    void write(int level, const QString& actionId, const QString& text) override {
        if (action_.isNull() || actionId == action_)
            lines.append(QString::number(level) + QLatin1Char(' ') + text);
    }
    QString all() const { return lines.join(QLatin1Char('\n')); }

    QStringList lines;

  private:
    QString action_;
};

}  // namespace testsupport
