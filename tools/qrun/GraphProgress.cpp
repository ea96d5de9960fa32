/*
 * Averages computeCompletion over nodes with no inputs, skipping negative reports; returns 0 when
 * none report.
 */
#include "GraphProgress.h"

#include "host/Graph.h"

double sourceCompletion(Graph& graph) {
    double sum = 0;
    int n = 0;
    for (Graph::Node& node : graph.nodes()) {
        if (!node.inputs.empty()) continue;
        const float c = node.action->computeCompletion();
        if (c >= 0) sum += c, ++n;
    }
    return n ? sum / n : 0.0;
}
