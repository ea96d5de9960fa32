// qrun: runs a graph file of host and plug-in actions.
//
//   qrun GRAPH.xml [--param NAME=VALUE]... [--threads N] [--memory MIB] [--log-json FILE]
//        [--quiet] [--save]
//   qrun --version
//   qrun --explain-jit EXPR [--var NAME[=VALUE]]... [--param NAME=VALUE]... [--no-sse41] [--asm]
//        [--row-filter]
//
// Exit status: 0 success, 1 the run failed (an error was logged) or was interrupted (SIGINT;
// files being written are left marked incomplete), 2 bad usage or unreadable graph.
#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QTextStream>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <map>
#include <memory>

#include "ExplainJit.h"
#include "PluginLibrary.h"
#include "ProgressBar.h"
#include "RunLog.h"
#include "common/exprjit/ExprJit.h"
#include "host/CsvRead.h"
#include "host/CsvWrite.h"
#include "host/Graph.h"
#include "host/GraphRunner.h"
#include "host/Stats.h"
#include "plugin/ActionFactory.h"

namespace {

// The run an interrupt (SIGINT) stops. A signal handler reaches it only through a static; it
// is set just for the time the graph runs.
std::atomic<GlobalParameters*> interruptibleRun{nullptr};

// Runs in signal context, so it only loads the atomic pointer and asks that run to stop; while the
// pointer is null, an interrupt does nothing here.
extern "C" void stopOnInterrupt(int) {
    if (GlobalParameters* gp = interruptibleRun.load()) gp->requestStop();
}

// Installs stopOnInterrupt for its lifetime. A second interrupt ends qrun at once (the
// handler resets itself to the default).
class InterruptStopsRun {
  public:
    // The pointer is published before the handler is installed, so an interrupt arriving right
    // after installation already finds the run.
    explicit InterruptStopsRun(GlobalParameters& gp) {
        interruptibleRun.store(&gp);
        struct sigaction action {};
        action.sa_handler = stopOnInterrupt;
        sigemptyset(&action.sa_mask);
        // SA_RESTART restarts system calls the signal interrupts instead of failing them with
        // EINTR; SA_RESETHAND restores the default action on the first delivery, which is what
        // lets a second interrupt end the process.
        action.sa_flags = SA_RESTART | SA_RESETHAND;
        sigaction(SIGINT, &action, &previous_);
    }
    // Reverses the constructor's order: the earlier handler is put back before the pointer is
    // cleared.
    ~InterruptStopsRun() {
        sigaction(SIGINT, &previous_, nullptr);
        interruptibleRun.store(nullptr);
    }
    InterruptStopsRun(const InterruptStopsRun&) = delete;
    InterruptStopsRun& operator=(const InterruptStopsRun&) = delete;

  private:
    struct sigaction previous_ {};
};

// One JSON log line per action: rows in and out and the time it was open.
void logActionFigures(RunLog& log, Graph& graph, const GraphRunner& runner) {
    // actionStats is indexed by node number, the same index as graph.nodes(), so one number picks
    // both the figures and the id.
    for (int node : graph.topologicalOrder()) {
        const GraphRunner::ActionStats& stats =
            runner.actionStats()[static_cast<std::size_t>(node)];
        // Level 3 is what write prints as INFO; writeJson puts these lines only in the JSON log.
        log.writeJson(3, graph.nodes()[static_cast<std::size_t>(node)].id,
                      QStringLiteral("rows in %1, rows out %2, %3 s from init to close")
                          .arg(stats.rowsIn)
                          .arg(stats.rowsOut)
                          .arg(stats.seconds, 0, 'f', 3));
    }
}

// Returned from main as the process exit status.
enum ExitStatus { kSuccess = 0, kRunFailed = 1, kUsage = 2 };

// Zero for threads and memoryMiB means not given; run passes only positive values on to
// GlobalParameters.
struct Options {
    QString graphFile;
    QList<QPair<QString, QString>> parameters;
    int threads = 0;
    qint64 memoryMiB = 0;
    QString logJson;
    bool quiet = false;
    bool save = false;
    bool version = false;
    ExplainJitRequest explain;
};

const char kUsageText[] =
    "usage: qrun GRAPH.xml [--param NAME=VALUE]... [--threads N] [--memory MIB]\n"
    "            [--log-json FILE] [--quiet] [--save]\n"
    "       qrun --version\n"
    "       qrun --explain-jit EXPR [--var NAME[=VALUE]]... [--param NAME=VALUE]...\n"
    "            [--no-sse41] [--asm] [--row-filter]\n";

// Prints the message and the usage text to standard error and yields kUsage, so callers can return
// it directly.
int usageError(const QString& message) {
    std::fprintf(stderr, "qrun: %s\n%s", message.toUtf8().constData(), kUsageText);
    return kUsage;
}

// Parses the command line; returns -1 when it is fine, else the exit status.
int parseOptions(const QStringList& args, Options& options) {
    // Starts at 1 to skip the program name. Options may come in any order; a repeated --threads,
    // --memory, --log-json or --explain-jit replaces the earlier value, while --param and --var
    // accumulate.
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        // Takes the next argument as the option's value and moves i past it; false when the option
        // is the last argument.
        auto value = [&](QString& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        QString text;
        if (arg == QLatin1String("--version")) {
            options.version = true;
        } else if (arg == QLatin1String("--quiet")) {
            options.quiet = true;
        } else if (arg == QLatin1String("--save")) {
            options.save = true;
        } else if (arg == QLatin1String("--param")) {
            if (!value(text) || !text.contains(QLatin1Char('=')) ||
                text.startsWith(QLatin1Char('=')))
                return usageError(QStringLiteral("--param needs NAME=VALUE"));
            // The name is what precedes the first '=': "a=b=c" gives name "a" and value "b=c", and
            // "a=" gives an empty value.
            const qsizetype eq = text.indexOf(QLatin1Char('='));
            options.parameters.append({text.left(eq), text.mid(eq + 1)});
        } else if (arg == QLatin1String("--threads")) {
            bool ok = false;
            // The comma operator stores the parsed number and then tests ok, so "abc", "0" and
            // "-2" are all refused.
            if (!value(text) || (options.threads = text.toInt(&ok), !ok) || options.threads < 1)
                return usageError(QStringLiteral("--threads needs a whole number of at least 1"));
        } else if (arg == QLatin1String("--memory")) {
            bool ok = false;
            if (!value(text) || (options.memoryMiB = text.toLongLong(&ok), !ok) ||
                options.memoryMiB < 1)
                return usageError(QStringLiteral("--memory needs a number of MiB of at least 1"));
        } else if (arg == QLatin1String("--explain-jit")) {
            // An empty value is refused because an empty expression is how the rest of the code
            // tells that no --explain-jit was given.
            if (!value(options.explain.expression) || options.explain.expression.isEmpty())
                return usageError(QStringLiteral("--explain-jit needs an expression"));
        } else if (arg == QLatin1String("--var")) {
            if (!value(text) || text.isEmpty())
                return usageError(QStringLiteral("--var needs a name"));
            options.explain.variables.append(text);
        } else if (arg == QLatin1String("--no-sse41")) {
            options.explain.options |= exprjit::kOptionDisableSSE4_1;
        } else if (arg == QLatin1String("--asm")) {
            options.explain.options |= exprjit::kOptionDebugMachineCode;
        } else if (arg == QLatin1String("--row-filter")) {
            options.explain.options |= exprjit::kOptionFilterOperators;
        } else if (arg == QLatin1String("--log-json")) {
            if (!value(options.logJson))
                return usageError(QStringLiteral("--log-json needs a file"));
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            // Help ends parsing at once with status 0, ignoring any later arguments.
            std::fputs(kUsageText, stdout);
            return kSuccess;
        } else if (arg.startsWith(QLatin1String("--"))) {
            return usageError(QStringLiteral("unknown option '%1'").arg(arg));
        } else if (options.graphFile.isEmpty()) {
            options.graphFile = arg;
        } else {
            return usageError(QStringLiteral("only one graph file can be run"));
        }
    }
    // --explain-jit and a graph file exclude each other; --version alone needs neither.
    if (!options.explain.expression.isEmpty() && !options.graphFile.isEmpty())
        return usageError(QStringLiteral("--explain-jit runs no graph"));
    if (!options.version && options.explain.expression.isEmpty() && options.graphFile.isEmpty())
        return usageError(QStringLiteral("no graph file given"));
    // -1 cannot clash with an exit status, since all of them are non-negative, which is why main
    // tests parsed >= 0.
    return -1;
}

// The plug-in's actions by type name, built once through the plug-in interface; new actions
// are made from them with their own factory operation.
class PluginActions {
  public:
    // Asks the plug-in for each index below kActionCount with second argument 0 and keeps the
    // non-null results as prototypes; when two share a type name, emplace keeps the one with the
    // lower index.
    explicit PluginActions(QuindaraPluginInterface* plugin) {
        for (int index = 0; index < actionfactory::kActionCount; ++index) {
            std::unique_ptr<ActionItem> prototype(plugin->createAction(index, 0));
            if (prototype) byType_.emplace(prototype->getTypeName(), std::move(prototype));
        }
    }
    // Null for a type name no prototype has; otherwise the prototype builds a fresh action from
    // the XML element.
    std::unique_ptr<ActionItem> create(const QString& type, const XMLNode& element,
                                       GlobalParameters* gp) const {
        const auto it = byType_.find(type);
        if (it == byType_.end()) return nullptr;
        return std::unique_ptr<ActionItem>(it->second->newInstance(element, gp));
    }

  private:
    std::map<QString, std::unique_ptr<ActionItem>> byType_;
};

// Each action is created only to read its type name and is deleted at once; an index the plug-in
// returns null for prints as "(none)".
int printVersion(PluginLibrary& library) {
    QTextStream out(stdout);
    out << "plug-in: " << QFileInfo(library.path()).absoluteFilePath() << '\n';
    out << "verification data:\n" << library.verificationData() << '\n';
    out << "interface version: " << QString::number(library.plugin()->version()) << '\n';
    for (int index = 0; index < actionfactory::kActionCount; ++index) {
        std::unique_ptr<ActionItem> action(library.plugin()->createAction(index, 0));
        out << "action " << index << ": "
            << (action ? action->getTypeName() : QStringLiteral("(none)")) << '\n';
    }
    return kSuccess;
}

// The returned function holds pluginActions by reference, so it must not outlive it. CsvRead,
// CsvWrite and Stats are checked first, so they win over plug-in actions of the same name.
Graph::ActionFactory graphFactory(const PluginActions& pluginActions) {
    return [&pluginActions](const QString& type, const XMLNode& element,
                            GlobalParameters* gp) -> std::unique_ptr<ActionItem> {
        if (type == QLatin1String("CsvRead")) return std::make_unique<CsvRead>(element, gp);
        if (type == QLatin1String("CsvWrite")) return std::make_unique<CsvWrite>(element, gp);
        if (type == QLatin1String("Stats")) return std::make_unique<Stats>(element, gp);
        return pluginActions.create(type, element, gp);
    };
}

// The plug-in is loaded before anything else, so --version also needs a loadable plug-in. Failing
// to load it, to open the JSON log, or to read or build the graph returns kUsage.
int run(const Options& options) {
    PluginLibrary library;
    QString error;
    if (!library.load(PluginLibrary::defaultPath(), &error)) {
        std::fprintf(stderr, "qrun: %s\n", error.toUtf8().constData());
        return kUsage;
    }
    if (options.version) return printVersion(library);

    RunLog log(options.quiet);
    if (!options.logJson.isEmpty() && !log.openJson(options.logJson, &error))
        return usageError(error);
    // Host log lines go to this RunLog from here on; sinkReset is declared after log, so on every
    // return the sink is cleared before log is destroyed.
    MainUI::setLogSink(&log);
    struct SinkReset {
        ~SinkReset() { MainUI::setLogSink(nullptr); }
    } sinkReset;

    GlobalParameters gp;
    gp.setGraphFile(options.graphFile);
    for (const auto& [name, value] : options.parameters) gp.setParameter(name, value, false);
    if (options.threads > 0) gp.setDefaultThreadCount(options.threads);
    if (options.memoryMiB > 0) gp.setMemoryMiB(options.memoryMiB);

    // An empty root marks a parse failure, with the reason in error.
    const XMLNode root = XMLNode::parseFile(options.graphFile, &error);
    if (root.isEmpty()) {
        std::fprintf(stderr, "qrun: cannot read the graph '%s': %s\n",
                     options.graphFile.toUtf8().constData(), error.toUtf8().constData());
        return kUsage;
    }
    // Declared before graph, so the prototypes the factory refers to are destroyed only after the
    // graph.
    const PluginActions pluginActions(library.plugin());
    std::unique_ptr<Graph> graph =
        Graph::load(root, options.graphFile, gp, graphFactory(pluginActions), &error);
    if (!graph) {
        std::fprintf(stderr, "qrun: %s\n", error.toUtf8().constData());
        return kUsage;
    }
    // Writes the loaded graph to standard output and returns without running it.
    if (options.save) {
        std::fputs(graph->save().toUtf8().constData(), stdout);
        return kSuccess;
    }

    ProgressBar progress;
    GraphRunner runner(*graph, gp);
    // The bar is drawn only when standard error is a terminal and --quiet is off; otherwise
    // onProgress stays unset.
    if (progress.enabled() && !options.quiet)
        runner.onProgress = [&] {
            progress.update(runner.sourceCompletion(), runner.sourceRows());
        };
    bool ok;
    {
        // The inner scope limits the SIGINT handler to runner.run(): it is removed before the
        // figures are logged.
        const InterruptStopsRun interrupt(gp);
        ok = runner.run();
    }
    // Clears the bar's line before the interrupt warning can go to standard error.
    progress.finish();
    logActionFigures(log, *graph, runner);
    if (runner.cancelled())
        MainUI::addLog(2, QStringLiteral("the run was interrupted: files being written are left "
                                         "incomplete"));
    // The run's outcome decides, not the level of the lines logged: a read that skipped
    // corrupted blocks logs them as errors and still succeeds. A log that lost lines fails it.
    return ok && !log.failed() ? kSuccess : kRunFailed;
}

}  // namespace

// QCoreApplication comes first so that QCoreApplication::arguments() can return the command line.
// A std::exception escaping explainJit or run is reported as an internal error with status 1.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Options options;
    const int parsed = parseOptions(QCoreApplication::arguments(), options);
    if (parsed >= 0) return parsed;
    try {
        if (!options.explain.expression.isEmpty()) {
            // The --param values reach the JIT explanation only through this copy; parseOptions
            // keeps them in options.parameters.
            options.explain.parameters = options.parameters;
            return explainJit(options.explain);
        }
        return run(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qrun: internal error: %s\n", e.what());
        return kRunFailed;
    }
}
