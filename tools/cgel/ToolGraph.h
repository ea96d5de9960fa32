// ToolGraph: runs a small graph of host and module actions in process for the commands that
// convert tables (cat, to-csv, from-csv), so that every rule of reading and writing CSV and
// CGel is the actions' own.
//
// The graph is given as XML text; its action types are CsvRead, CsvWrite, ReadColumnarGel,
// writeColumnarGel and RowLimit. Log lines from the actions go to the error stream as
// "cgel COMMAND: text" (errors) or "cgel COMMAND: warning: text"; informational lines are
// dropped. A progress line is drawn on standard error when it is a terminal. One thread.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <ostream>

namespace cgeltool {

struct ToolGraphRun {
    QString command;          // e.g. "cat", for messages
    QString xml;              // a <Graph> element
    std::uint64_t limit = 0;  // rows RowLimit passes on
    // When set, receives the column names of the graph's first action's output after the run.
    QStringList* sourceColumns = nullptr;
};

// Runs the graph; returns the exit status: 0 success, 1 the run failed, 2 the graph could
// not be set up (a message says why).
int runToolGraph(const ToolGraphRun& run, std::ostream& err);

// While it lives, the log's errors and warnings go to `err` as the graphs' do, for commands
// that use the module's pieces outside a graph.
class ToolLogScope {
  public:
    ToolLogScope(const QString& command, std::ostream& err);
    ~ToolLogScope();
    ToolLogScope(const ToolLogScope&) = delete;
    ToolLogScope& operator=(const ToolLogScope&) = delete;

  private:
    struct Sink;
    std::unique_ptr<Sink> sink_;
};

// `text` escaped for an XML attribute value or element text.
QString xmlEscaped(const QString& text);

}  // namespace cgeltool
