// ExpressionGraphRun: runs a qrun graph written by an end-to-end case of the expression actions
// and collects what the run wrote and logged.
//
// The graph text may hold the placeholder "{jit}", replaced by "1" or "0" so that one case runs
// once with compiled expressions and once with muparser alone. The log is read from qrun's JSON
// log, so that messages spanning several lines compare exactly. Works inside a QrunSandbox, which
// owns the files; not thread-safe.
#pragma once

#include <QByteArray>
#include <QString>
#include <ostream>
#include <vector>

#include "LoggedMessage.h"
#include "QrunSandbox.h"

struct ExpressionGraphRun {
    QrunSandbox::Result result;
    // Every message of the run, in order, with the id of the action that logged it.
    std::vector<std::pair<QString, LoggedMessage>> log;

    // The messages that action `id` logged.
    std::vector<LoggedMessage> messagesOf(const QString& id) const;
    // The text of qrun's standard error, for failure reports.
    std::string diagnostics() const;
};

// The graph with "{jit}" replaced by "1" (useJit) or "0".
QByteArray withJit(const QByteArray& graph, bool useJit);

// Writes `graph` as g.xml in the sandbox and runs it with a fresh JSON log.
ExpressionGraphRun runExpressionGraph(const QrunSandbox& sandbox, const QByteArray& graph);

// Runs `graph` with "{jit}" replaced as withJit() does.
ExpressionGraphRun runExpressionGraph(const QrunSandbox& sandbox, const QByteArray& graph,
                                      bool useJit);
