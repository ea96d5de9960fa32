/*
 * Runs a graph through qrun inside a QrunSandbox and splits qrun's JSON log into messages, each
 * tagged with the id of the action that logged it. runExpressionGraph writes the graph as g.xml,
 * removes any earlier log, runs qrun with --log-json and reads the log back one JSON object per
 * line. messagesOf then filters that list by action id. The three-argument overload only puts "1"
 * or "0" in place of "{jit}" before doing the same.
 */
#include "ExpressionGraphRun.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

namespace {

const char kGraphFile[] = "g.xml";
const char kLogFile[] = "log.json";

}  // namespace

std::vector<LoggedMessage> ExpressionGraphRun::messagesOf(const QString& id) const {
    std::vector<LoggedMessage> messages;
    for (const auto& [action, message] : log)
        if (action == id) messages.push_back(message);
    return messages;
}

std::string ExpressionGraphRun::diagnostics() const {
    return "qrun's standard error:\n" + result.err.toStdString();
}

QByteArray withJit(const QByteArray& graph, bool useJit) {
    QByteArray text = graph;
    return text.replace("{jit}", useJit ? "1" : "0");
}

ExpressionGraphRun runExpressionGraph(const QrunSandbox& sandbox, const QByteArray& graph) {
    ExpressionGraphRun run;
    // Removing the log first keeps messages left by an earlier run in the same sandbox from being
    // read as this run's.
    QFile::remove(sandbox.path(QString::fromLatin1(kLogFile)));
    // If the graph cannot be written, qrun is not started, and the run comes back with a default
    // result and an empty log.
    if (!sandbox.write(QString::fromLatin1(kGraphFile), graph)) return run;
    run.result = sandbox.run({QString::fromLatin1(kGraphFile), QStringLiteral("--log-json"),
                              QString::fromLatin1(kLogFile)});
    // qrun ends the log with one line of figures per action; they are not the run's messages.
    static const QRegularExpression figures(QStringLiteral("^rows in \\d+, rows out \\d+, "));
    const QByteArray lines = sandbox.read(QString::fromLatin1(kLogFile));
    for (const QByteArray& line : lines.split('\n')) {
        if (line.isEmpty()) continue;
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        // Only a level-3 line whose text starts like "rows in 12, rows out 10, " is dropped;
        // level-3 messages with any other text stay in the log.
        if (object.value(QStringLiteral("level")).toInt() == 3 &&
            figures.match(object.value(QStringLiteral("text")).toString()).hasMatch())
            continue;
        run.log.emplace_back(object.value(QStringLiteral("action")).toString(),
                             LoggedMessage{object.value(QStringLiteral("level")).toInt(),
                                           object.value(QStringLiteral("text")).toString()});
    }
    return run;
}

ExpressionGraphRun runExpressionGraph(const QrunSandbox& sandbox, const QByteArray& graph,
                                      bool useJit) {
    return runExpressionGraph(sandbox, withJit(graph, useJit));
}
