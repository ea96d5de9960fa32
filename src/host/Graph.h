// Graph: the actions of a graph file, their connections and their global parameters.
//
// load() reads a <Graph> element: <Parameter name value text> children become global
// parameters; every other child is one action, its element name the action type, `id` its
// name, `in` its input pins in order ("ID" or "ID:PIN", comma-separated). Actions are created
// by the given factory. load() checks everything that can be checked before running: unknown
// types, missing or duplicate ids, inputs naming no action or pin, cycles, and input pins an
// action would never read or needs but lacks. The graph owns its actions. Not thread-safe.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "host/ActionItem.h"

class Graph {
  public:
    // Creates the action of `type` from its element; null when the type is unknown.
    using ActionFactory = std::function<std::unique_ptr<ActionItem>(
        const QString& type, const XMLNode& element, GlobalParameters* gp)>;

    struct Input {
        int producer = 0;  // index into actions()
        int pin = 0;       // output pin of the producer
    };

    struct Node {
        QString id;
        std::unique_ptr<ActionItem> action;
        std::vector<Input> inputs;
    };

    // Parameters already set in `gp` (from the command line) win over the graph's own.
    // On failure returns null and sets `error` to a message naming the file and line.
    static std::unique_ptr<Graph> load(const XMLNode& root, const QString& fileName,
                                       GlobalParameters& gp, const ActionFactory& factory,
                                       QString* error);

    std::vector<Node>& nodes() { return nodes_; }
    const std::vector<Node>& nodes() const { return nodes_; }
    // Node indices with every producer before its consumers.
    const std::vector<int>& topologicalOrder() const { return order_; }

    // The graph as the actions write it back: the parameters given in the file, then each
    // action's own XML.
    QString save() const;

  private:
    struct FileParameter {
        QString name;
        QString value;
        bool isText = false;
    };

    QString resolveInputs(const QString& fileName, const std::vector<int>& lines);
    QString sortTopologically();
    // An action wired to more input pins than it reads, or to fewer than it needs.
    QString checkInputPinCounts(const QString& fileName, const std::vector<int>& lines) const;

    std::vector<Node> nodes_;
    std::vector<int> order_;
    std::vector<FileParameter> fileParameters_;
};
