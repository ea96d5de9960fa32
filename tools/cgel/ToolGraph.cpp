/*
 * Runs a graph of host actions described in XML for a cgel command, and sends the actions' log
 * messages to the command's error stream. runToolGraph installs a ToolLogScope for the whole run
 * and parses the XML. It then loads the graph through a factory that knows five action types and
 * drives it with a GraphRunner while a progress bar follows the source. Afterwards it can report
 * the first node's output columns. It returns 2 when the XML or the graph cannot be loaded, 1 when
 * the run fails and 0 otherwise.
 */
#include "ToolGraph.h"

#include <QRegularExpression>

#include <memory>
#include <string>

#include "ProgressBar.h"
#include "RowLimit.h"
#include "columnar/actions/ReadColumnarGel.h"
#include "columnar/actions/WriteColumnarGel.h"
#include "host/CsvRead.h"
#include "host/CsvWrite.h"
#include "host/Graph.h"
#include "host/GraphRunner.h"
#include "host/MainUI.h"

namespace cgeltool {

namespace {

// Sends the actions' errors and warnings to the error stream, one line each.
class ToolLog : public LogSink {
  public:
    ToolLog(const QString& command, std::ostream& err)
        : command_(command.toStdString()), err_(err) {}
    void write(int level, const QString&, const QString& text) override {
        // Levels above 2 are dropped; level 2 is shown as a warning and lower levels plainly. For
        // example, "\n  ERROR: bad value\n" at level 1 prints "cgel csv: bad value".
        if (level > 2) return;
        // Actions surround some messages with blank lines; one line is shown per message.
        // Some carry their level as a first word ("ERROR ...", "Warning: ..."), shown once.
        QString line = text.simplified();
        // Static, so the pattern is built once. It strips a leading error or warning word,
        // ignoring case, together with an optional colon and the spaces after it.
        static const QRegularExpression levelWord(QStringLiteral("^(error|warning)\\b:?\\s*"),
                                                  QRegularExpression::CaseInsensitiveOption);
        line.remove(levelWord);
        err_ << "cgel " << command_ << ": " << (level == 2 ? "warning: " : "") << line.toStdString()
             << "\n";
    }

  private:
    std::string command_;
    std::ostream& err_;
};

}  // namespace

struct ToolLogScope::Sink {
    Sink(const QString& command, std::ostream& err) : log(command, err) {}
    ToolLog log;
};

ToolLogScope::ToolLogScope(const QString& command, std::ostream& err)
    : sink_(std::make_unique<Sink>(command, err)) {
    // The sink is global, and destruction sets it to none rather than back to an earlier sink, so
    // when an inner scope ends, an outer scope is left without a sink.
    MainUI::setLogSink(&sink_->log);
}

ToolLogScope::~ToolLogScope() {
    MainUI::setLogSink(nullptr);
}

QString xmlEscaped(const QString& text) {
    // toHtmlEscaped leaves the apostrophe as it is, so it is replaced as well; this keeps the text
    // usable inside single-quoted attributes such as the limit='...' that RowLimit::save writes.
    return text.toHtmlEscaped().replace(QLatin1Char('\''), QLatin1String("&#39;"));
}

int runToolGraph(const ToolGraphRun& run, std::ostream& err) {
    const ToolLogScope log(run.command, err);

    QString error;
    const XMLNode root = XMLNode::parseString(run.xml, &error);
    if (root.isEmpty()) {
        err << "cgel " << run.command.toStdString() << ": " << error.toStdString() << "\n";
        return 2;
    }
    // Copied into a local so the factory lambda captures the number by value, not the run.
    const std::uint64_t limit = run.limit;
    const Graph::ActionFactory factory = [limit](
                                             const QString& type, const XMLNode& element,
                                             GlobalParameters* gp) -> std::unique_ptr<ActionItem> {
        if (type == QLatin1String("CsvRead")) return std::make_unique<CsvRead>(element, gp);
        if (type == QLatin1String("CsvWrite")) return std::make_unique<CsvWrite>(element, gp);
        if (type == QLatin1String("ReadColumnarGel"))
            return std::make_unique<ReadColumnarGel>(element, gp);
        if (type == QLatin1String("writeColumnarGel"))
            return std::make_unique<WriteColumnarGel>(element, gp);
        if (type == QLatin1String("RowLimit"))
            return std::make_unique<RowLimit>(element, gp, limit);
        // Any other type name yields null, and Graph::load decides what follows.
        return nullptr;
    };
    GlobalParameters gp;
    std::unique_ptr<Graph> graph = Graph::load(root, QString(), gp, factory, &error);
    if (!graph) {
        err << "cgel " << run.command.toStdString() << ": " << error.toStdString() << "\n";
        return 2;
    }
    ProgressBar progress;
    GraphRunner runner(*graph, gp);
    if (progress.enabled())
        runner.onProgress = [&] {
            progress.update(runner.sourceCompletion(), runner.sourceRows());
        };
    const bool ok = runner.run();
    progress.finish();
    // Read after the run, and only when the caller passed a target and the first node has at least
    // one output pin.
    if (run.sourceColumns && !graph->nodes().empty() &&
        graph->nodes().front().action->numberOfOutputPins() > 0)
        *run.sourceColumns = graph->nodes().front().action->getOutputRowForOutputPin(0)->colNames();
    return ok ? 0 : 1;
}

}  // namespace cgeltool
