// RunLog: where qrun sends the host log — standard error ("ERROR [id] text"), optionally a
// JSON-lines file. A JSON line that cannot be written is said once on standard error and
// marks the log failed (qrun then ends with status 1): no message is lost without a word.
// Called under the host's log lock.
#pragma once

#include <QFile>
#include <QString>

#include "host/MainUI.h"

class RunLog : public LogSink {
  public:
    // `quiet` drops information and warning lines from standard error (never errors).
    explicit RunLog(bool quiet) : quiet_(quiet) {}
    bool openJson(const QString& fileName, QString* error);

    void write(int level, const QString& actionId, const QString& text) override;
    // A line for the JSON log only (nothing on standard error); ignored without a JSON log.
    void writeJson(int level, const QString& actionId, const QString& text);
    // A JSON line could not be written.
    bool failed() const { return failed_; }

  private:
    bool quiet_;
    QFile json_;
    bool failed_ = false;
};
