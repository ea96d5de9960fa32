// libFuzzer target of the graph reader: any bytes are parsed as a graph file (UTF-8) and,
// when they parse, loaded as a graph with its checks (types, ids, inputs, cycles, pin
// counts); a graph that loads is written back with save(). It stops on a crash, a hang, or a
// refused document or graph without a message.
//   build-fuzz/bin/graph_fuzz -dict=fuzz/host/graph.dict fuzz/host/corpus/graph
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "host/CsvRead.h"
#include "host/CsvWrite.h"
#include "host/Graph.h"
#include "support/CountingLog.h"

namespace {

// A stand-in for the plug-in's actions: it declares `min`..`max` input pins and one output.
class StandIn : public ActionItem {
  public:
    StandIn(XMLNode node, GlobalParameters* gp, QString type, int min, int max)
        : ActionItem(node, gp), type_(std::move(type)), min_(min), max_(max) {
        setNumberOfOutputPins(1);
        if (min >= 0) declareInputPins(min, max);
    }
    QString getTypeName() const override { return type_; }
    void save(QTextStream& out) override {
        saveAI(out, type_, 1.0);
        out << "/>\n";
    }
    void start() override {}
    ActionItem* newInstance(XMLNode node, GlobalParameters* gp) const override {
        return new StandIn(node, gp, type_, min_, max_);
    }

  private:
    QString type_;
    int min_;
    int max_;
};

std::unique_ptr<ActionItem> makeAction(const QString& type, const XMLNode& element,
                                       GlobalParameters* gp) {
    if (type == QLatin1String("CsvRead")) return std::make_unique<CsvRead>(element, gp);
    if (type == QLatin1String("CsvWrite")) return std::make_unique<CsvWrite>(element, gp);
    if (type == QLatin1String("Filter")) return std::make_unique<StandIn>(element, gp, type, 1, 1);
    if (type == QLatin1String("Join")) return std::make_unique<StandIn>(element, gp, type, 2, 2);
    if (type == QLatin1String("Any")) return std::make_unique<StandIn>(element, gp, type, -1, -1);
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CountingLog quiet;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    const XMLNode root = XMLNode::parseString(text, &error);
    if (root.isEmpty()) {
        if (error.isEmpty()) std::abort();
        return 0;
    }
    GlobalParameters gp;
    error.clear();
    const std::unique_ptr<Graph> graph =
        Graph::load(root, QStringLiteral("fuzz.xml"), gp, makeAction, &error);
    if (!graph) {
        if (error.isEmpty()) std::abort();
        return 0;
    }
    // Every action comes before its consumers.
    std::vector<int> position(graph->nodes().size());
    const std::vector<int>& order = graph->topologicalOrder();
    if (order.size() != position.size()) std::abort();
    for (std::size_t i = 0; i < order.size(); ++i) position[std::size_t(order[i])] = int(i);
    for (std::size_t n = 0; n < graph->nodes().size(); ++n) {
        for (const Graph::Input& input : graph->nodes()[n].inputs) {
            if (position[std::size_t(input.producer)] >= position[n]) std::abort();
        }
    }
    graph->save();
    return 0;
}
