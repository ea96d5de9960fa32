/*
 * Runs test graphs through the host's GraphRunner. run wraps the given action elements in a Graph
 * root, parses it, and loads it with a factory that knows four action types. It then runs the
 * graph with the test thread count while capturing what action "r" logs. The loaded graph is kept
 * after the run so that action() can find a node by id, and the next run drops it first.
 */
#include "ReadGraphRun.h"

#include <gtest/gtest.h>

#include "TableFixture.h"
#include "TestThreads.h"
#include "columnar/actions/ReadColumnarGel.h"
#include "columnar/actions/WriteColumnarGel.h"
#include "host/CsvRead.h"
#include "host/CsvWrite.h"
#include "host/GraphRunner.h"

namespace {

std::unique_ptr<ActionItem> makeAction(const QString& type, const XMLNode& element,
                                       GlobalParameters* gp) {
    // Only these four element names are recognised; any other type makes the factory return null.
    if (type == QLatin1String("CsvRead")) return std::make_unique<CsvRead>(element, gp);
    if (type == QLatin1String("CsvWrite")) return std::make_unique<CsvWrite>(element, gp);
    if (type == QLatin1String("writeColumnarGel"))
        return std::make_unique<WriteColumnarGel>(element, gp);
    if (type == QLatin1String("ReadColumnarGel"))
        return std::make_unique<ReadColumnarGel>(element, gp);
    return nullptr;
}

}  // namespace

ReadGraphRun::ReadGraphRun() {
    gp.setGraphFile(path(QStringLiteral("g.xml")));
}

ReadGraphRun::~ReadGraphRun() = default;

void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '[' << list.join(QStringLiteral("] [")).toStdString() << ']';
}

bool ReadGraphRun::run(const QString& actions) {
    // Dropping the old graph first means a failed parse or load leaves action() returning null
    // rather than an action of the previous run.
    graph_.reset();
    QString error;
    const XMLNode root = XMLNode::parseString(
        QStringLiteral("<Graph>") + actions + QStringLiteral("</Graph>"), &error);
    if (root.isEmpty()) {
        ADD_FAILURE() << error.toStdString();
        return false;
    }
    graph_ = Graph::load(root, path(QStringLiteral("g.xml")), gp, &makeAction, &error);
    if (!graph_) {
        ADD_FAILURE() << error.toStdString();
        return false;
    }
    fixture::CapturedLog sink(QStringLiteral("r"));
    gp.setDefaultThreadCount(testsupport::testThreadCount());
    GraphRunner runner(*graph_, gp);
    const bool ok = runner.run();
    // The captured lines are copied into log after the run, while the sink is still alive.
    log = sink.lines;
    return ok;
}

ActionItem* ReadGraphRun::action(const QString& id) const {
    if (!graph_) return nullptr;
    for (Graph::Node& node : graph_->nodes()) {
        if (node.id == id) return node.action.get();
    }
    return nullptr;
}
