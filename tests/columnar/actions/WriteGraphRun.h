// WriteGraphRun: runs a small graph around writeColumnarGel in-process (the host's GraphRunner)
// in a temporary folder, and reads back what it wrote and logged.
//
// The graph's files are relative to the folder, which is removed with the object. The log is
// captured from MainUI for the length of one run (messages of every thread, in order). The
// headers of written CGel files are read with the format layer's parser. Not thread-safe; one
// run at a time in a process.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

#include "LoggedMessage.h"
#include "QrunSandbox.h"
#include "columnar/format/FileHeader.h"
#include "host/GlobalParameters.h"
#include "host/MainUI.h"

// Collects every message logged while it lives (it is the process's log sink meanwhile).
class LogCapture : public LogSink {
  public:
    LogCapture();
    ~LogCapture() override;
    void write(int level, const QString& actionId, const QString& text) override;

    // The messages, in order, and the id of the action that logged each.
    std::vector<LoggedMessage> log;
    std::vector<QString> actions;
};

class WriteGraphRun {
  public:
    QString path(const QString& relative) const { return files_.path(relative); }
    // Writes a file, creating its folders.
    bool write(const QString& relative, const QByteArray& bytes) const {
        return files_.write(relative, bytes);
    }
    QByteArray read(const QString& relative) const { return files_.read(relative); }
    bool exists(const QString& relative) const { return files_.exists(relative); }
    // Every file below the folder (relative paths, sorted), except in.csv, pass.csv and g.xml.
    QStringList writtenFiles() const;

    // Runs `<Graph><CsvRead id='src' file='in.csv' types=… sort=…/>` + `actions` +
    // `<CsvWrite id='pass' in='out' file='pass.csv'/></Graph>` on `csv`. True when the run
    // ended well. Besides the host's actions and writeColumnarGel, `actions` may use
    // `<DeclareSort column=…>`, which passes its rows on declared sorted on that column.
    bool run(const QByteArray& csv, const QString& types, const QString& sort,
             const QString& actions);

    // The messages of the run, in order, and the id of the action that logged each.
    std::vector<LoggedMessage> log;
    std::vector<QString> logActions;
    std::vector<LoggedMessage> messagesOf(const QString& actionId) const;

    GlobalParameters gp;

  private:
    QrunSandbox files_;  // the folder and its files; qrun is not run
};

// The `<writeColumnarGel id='out' in='src' …>` element with these attributes and children.
QString writerElement(const QString& attributes, const QString& children = QString());

struct WrittenTable {
    bool readable = false;  // the header parsed
    bool complete = false;  // byte 4 of the main file
    cgel::FileHeader header;
    // Column names per set, in storage order.
    std::vector<QStringList> setColumns() const;
};

WrittenTable readTable(const QString& mainFile);
