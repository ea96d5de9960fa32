// RunLog: where qrun sends the host log — standard error ("ERROR [id] text"), optionally a
// JSON-lines file.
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

  private:
    bool quiet_;
    QFile json_;
};
