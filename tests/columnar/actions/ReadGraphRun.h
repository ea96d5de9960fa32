// ReadGraphRun: runs graphs around ReadColumnarGel in-process (the host's GraphRunner) in a
// temporary folder: CsvRead, CsvWrite, writeColumnarGel and ReadColumnarGel elements, files
// relative to the folder. Keeps the last graph so that a case can look at an action's output
// row after the run, and captures what the action "r" (and its threads) logged during a run,
// as "LEVEL text" lines.
// Not thread-safe; one run at a time in a process.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <ostream>

#include "QrunSandbox.h"
#include "host/GlobalParameters.h"
#include "host/Graph.h"

// Log lines as text in test failures.
void PrintTo(const QStringList& list, std::ostream* os);

class ReadGraphRun {
  public:
    ReadGraphRun();
    ~ReadGraphRun();

    QString path(const QString& relative) const { return files_.path(relative); }
    // Writes a file, creating its folders.
    bool write(const QString& relative, const QByteArray& bytes) const {
        return files_.write(relative, bytes);
    }
    QByteArray read(const QString& relative) const { return files_.read(relative); }

    // Runs <Graph>actions</Graph>; true when the run ended well.
    bool run(const QString& actions);
    // The action of the last graph with that id (null when there is none).
    ActionItem* action(const QString& id) const;

    GlobalParameters gp;
    QStringList log;

  private:
    QrunSandbox files_;  // the folder and its files; qrun is not run
    std::unique_ptr<Graph> graph_;
};
