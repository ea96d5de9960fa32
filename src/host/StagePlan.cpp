/*
 * Splits a graph of actions into stages, each meant to run on its own thread, by cutting edges
 * between producers and consumers. The constructor either merges unconnected parts when they
 * already meet the thread limit, or repeatedly cuts the candidate edge that most lowers the
 * heaviest stage's weight. Stages are always the connected parts of the graph once the cut edges
 * are removed; labelStages renumbers them after each cut, so stage indices are not stable across
 * cuts.
 */
#include "host/StagePlan.h"

#include <algorithm>
#include <cstddef>

namespace {

// One entry of an adjacency list: the node across an edge and that edge's index in the edge list.
struct Neighbour {
    int node;
    int edge;
};

// Builds adjacency lists that list each edge under both of its ends, leaving out edges whose
// `skip` flag is set; an empty `skip` keeps every edge.
std::vector<std::vector<Neighbour>> undirected(int nodes, const std::vector<StagePlan::Edge>& edges,
                                               const std::vector<char>& skip) {
    std::vector<std::vector<Neighbour>> adjacent(static_cast<std::size_t>(nodes));
    for (std::size_t e = 0; e < edges.size(); ++e) {
        if (!skip.empty() && skip[e]) continue;
        const int id = static_cast<int>(e);
        adjacent[static_cast<std::size_t>(edges[e].producer)].push_back({edges[e].consumer, id});
        adjacent[static_cast<std::size_t>(edges[e].consumer)].push_back({edges[e].producer, id});
    }
    return adjacent;
}

}  // namespace

// Ends with the stage label of every node in stageOf_ and a flag per edge in cut_ for the edges
// whose rows cross between stages.
StagePlan::StagePlan(int nodes, const std::vector<Edge>& edges, const std::vector<int>& weights,
                     int threadLimit, int crossingWeight)
    : stageOf_(static_cast<std::size_t>(nodes), 0), cut_(edges.size(), 0) {
    stageCount_ = labelStages(nodes, edges);
    // Enough unconnected parts already exist for every thread, so no edge is cut; a limit below
    // one is treated as one.
    if (stageCount_ >= threadLimit) {
        mergeStages(weights, std::max(threadLimit, 1));
        return;
    }
    // Only these edges are ever cut; each is a bridge, so one cut splits exactly one stage in two.
    const std::vector<char> candidate = findCandidates(nodes, edges);

    std::vector<long long> nodeWeight(static_cast<std::size_t>(nodes));
    std::vector<long long> subtree(static_cast<std::size_t>(nodes));
    std::vector<int> parentEdge(static_cast<std::size_t>(nodes));
    std::vector<int> order;
    // Every weight is recomputed from scratch each round, because the previous cut changed the
    // stages and queue costs.
    while (stageCount_ < threadLimit) {
        // Node weights with the queues feeding them; stage weights and the two heaviest.
        for (int v = 0; v < nodes; ++v) nodeWeight[static_cast<std::size_t>(v)] = weights[v];
        // A cut edge puts a queue in front of its consumer, and its cost is charged to the
        // consumer's stage.
        for (std::size_t e = 0; e < edges.size(); ++e)
            if (cut_[e]) nodeWeight[static_cast<std::size_t>(edges[e].consumer)] += crossingWeight;
        std::vector<long long> stageWeight(static_cast<std::size_t>(stageCount_), 0);
        for (int v = 0; v < nodes; ++v)
            stageWeight[static_cast<std::size_t>(stageOf_[static_cast<std::size_t>(v)])] +=
                nodeWeight[static_cast<std::size_t>(v)];
        // Ties keep the lowest stage index as the heaviest.
        int heaviest = 0;
        long long second = 0;
        for (int s = 1; s < stageCount_; ++s)
            if (stageWeight[static_cast<std::size_t>(s)] >
                stageWeight[static_cast<std::size_t>(heaviest)])
                heaviest = s;
        // `second` is the heaviest weight among the other stages, or 0 when there is only one
        // stage.
        for (int s = 0; s < stageCount_; ++s)
            if (s != heaviest) second = std::max(second, stageWeight[static_cast<std::size_t>(s)]);
        const long long worst = stageWeight[static_cast<std::size_t>(heaviest)];

        // A spanning forest of the uncut edges (every bridge is one of its edges) and the
        // weight below each node.
        const auto adjacent = undirected(nodes, edges, cut_);
        // Breadth-first search from the lowest unseen node; parentEdge stays -1 for each tree's
        // root.
        std::fill(parentEdge.begin(), parentEdge.end(), -1);
        std::vector<char> seen(static_cast<std::size_t>(nodes), 0);
        order.clear();
        for (int root = 0; root < nodes; ++root) {
            if (seen[static_cast<std::size_t>(root)]) continue;
            seen[static_cast<std::size_t>(root)] = 1;
            order.push_back(root);
            for (std::size_t i = order.size() - 1; i < order.size(); ++i) {
                for (const Neighbour& n : adjacent[static_cast<std::size_t>(order[i])]) {
                    if (seen[static_cast<std::size_t>(n.node)]) continue;
                    seen[static_cast<std::size_t>(n.node)] = 1;
                    parentEdge[static_cast<std::size_t>(n.node)] = n.edge;
                    order.push_back(n.node);
                }
            }
        }
        for (int v = 0; v < nodes; ++v)
            subtree[static_cast<std::size_t>(v)] = nodeWeight[static_cast<std::size_t>(v)];
        // Reverse breadth-first order visits every child before its parent, so each subtree total
        // is complete before it is added upward.
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            const int e = parentEdge[static_cast<std::size_t>(*it)];
            if (e < 0) continue;
            const Edge& edge = edges[static_cast<std::size_t>(e)];
            const int parent = edge.producer == *it ? edge.consumer : edge.producer;
            subtree[static_cast<std::size_t>(parent)] += subtree[static_cast<std::size_t>(*it)];
        }

        // The lightest heaviest stage; among equals, the most even split, then the most work
        // upstream of the cut: rows tend to thin out along a chain (a filter drops some), so a
        // later cut mostly hands fewer of them across.
        int best = -1;
        long long bestScore = 0;
        long long bestSplit = 0;
        long long bestUpstream = 0;
        for (std::size_t e = 0; e < edges.size(); ++e) {
            if (!candidate[e] || cut_[e]) continue;
            const Edge& edge = edges[e];
            // A bridge always lies in the forest, so whichever end has it as its parent edge is
            // the child, and the child's subtree is exactly one side of the split.
            const bool consumerBelow =
                parentEdge[static_cast<std::size_t>(edge.consumer)] == static_cast<int>(e);
            const int child = consumerBelow ? edge.consumer : edge.producer;
            const int stage = stageOf_[static_cast<std::size_t>(child)];
            long long below = subtree[static_cast<std::size_t>(child)];
            // For example, a stage of weight 10 with a subtree of 6 below the bridge gives 6 and
            // 4; with a crossing weight of 1 and the consumer below, the sides become 7 and 4.
            long long above = stageWeight[static_cast<std::size_t>(stage)] - below;
            (consumerBelow ? below : above) += crossingWeight;
            // A cut in a stage other than the heaviest leaves the heaviest in place, so its score
            // can never fall below worst.
            const long long others = stage == heaviest ? second : worst;
            const long long split = std::max(below, above);
            const long long score = std::max(split, others);
            const long long upstream = consumerBelow ? above : below;
            // Continuing the example with a second stage of weight 4, the score is max(7, 4) = 7
            // and is accepted, since it does not exceed 10; a cut elsewhere can at best tie at
            // worst.
            if (score <= worst &&
                (best < 0 || score < bestScore ||
                 (score == bestScore &&
                  (split < bestSplit || (split == bestSplit && upstream > bestUpstream))))) {
                best = static_cast<int>(e);
                bestScore = score;
                bestSplit = split;
                bestUpstream = upstream;
            }
        }
        // No candidate keeps the heaviest stage from growing, so fewer stages than threads remain.
        if (best < 0) break;
        // Cutting a bridge adds exactly one stage, so the loop ends after at most threadLimit
        // minus the starting count of rounds.
        cut_[static_cast<std::size_t>(best)] = 1;
        stageCount_ = labelStages(nodes, edges);
    }
}

// Returns a flag per edge, set for bridges whose producer has exactly one outgoing edge.
std::vector<char> StagePlan::findCandidates(int nodes, const std::vector<Edge>& edges) const {
    // Bridges by depth-first search with low points, iteratively.
    const auto adjacent = undirected(nodes, edges, {});
    std::vector<char> bridge(edges.size(), 0);
    std::vector<int> entered(static_cast<std::size_t>(nodes), -1);
    std::vector<int> low(static_cast<std::size_t>(nodes), 0);
    struct Frame {
        int node;
        int parentEdge;
        std::size_t next;
    };
    std::vector<Frame> stack;
    int clock = 0;
    for (int root = 0; root < nodes; ++root) {
        if (entered[static_cast<std::size_t>(root)] >= 0) continue;
        // `entered` is the discovery time; -1 marks a node not reached yet, and low starts at the
        // node's own time.
        entered[static_cast<std::size_t>(root)] = low[static_cast<std::size_t>(root)] = clock++;
        stack.push_back({root, -1, 0});
        while (!stack.empty()) {
            Frame& top = stack.back();
            const auto& around = adjacent[static_cast<std::size_t>(top.node)];
            if (top.next < around.size()) {
                const Neighbour n = around[top.next++];
                // The parent is skipped by edge index rather than by node, so a second edge
                // between the same two nodes counts as a back edge and neither copy becomes a
                // bridge.
                if (n.edge == top.parentEdge) continue;
                if (entered[static_cast<std::size_t>(n.node)] < 0) {
                    entered[static_cast<std::size_t>(n.node)] =
                        low[static_cast<std::size_t>(n.node)] = clock++;
                    stack.push_back({n.node, n.edge, 0});  // `top` is not used after this
                } else {
                    low[static_cast<std::size_t>(top.node)] =
                        std::min(low[static_cast<std::size_t>(top.node)],
                                 entered[static_cast<std::size_t>(n.node)]);
                }
                continue;
            }
            // Copied before pop_back, because the reference `top` dangles once the frame is
            // removed.
            const Frame done = top;
            stack.pop_back();
            if (stack.empty()) continue;
            const int parent = stack.back().node;
            low[static_cast<std::size_t>(parent)] = std::min(
                low[static_cast<std::size_t>(parent)], low[static_cast<std::size_t>(done.node)]);
            // Nothing below the child reaches above the parent without this edge, so removing it
            // disconnects the graph.
            if (low[static_cast<std::size_t>(done.node)] >
                entered[static_cast<std::size_t>(parent)])
                bridge[static_cast<std::size_t>(done.parentEdge)] = 1;
        }
    }
    // Only a producer that feeds nothing else can hand its rows to another thread alone.
    std::vector<int> feeds(static_cast<std::size_t>(nodes), 0);
    // Counts outgoing edges per producer; any other count makes every edge leaving that producer
    // ineligible.
    for (const Edge& edge : edges) ++feeds[static_cast<std::size_t>(edge.producer)];
    for (std::size_t e = 0; e < edges.size(); ++e)
        if (feeds[static_cast<std::size_t>(edges[e].producer)] != 1) bridge[e] = 0;
    return bridge;
}

// Greedy packing: the parts are taken heaviest first, and each goes to the stage with the least
// load so far, the lowest index winning ties.
void StagePlan::mergeStages(const std::vector<int>& weights, int stages) {
    // Unconnected parts share nothing: the heaviest goes to the lightest thread so far.
    std::vector<long long> partWeight(static_cast<std::size_t>(stageCount_), 0);
    for (std::size_t v = 0; v < stageOf_.size(); ++v)
        partWeight[static_cast<std::size_t>(stageOf_[v])] += weights[v];
    std::vector<int> parts(static_cast<std::size_t>(stageCount_));
    for (int p = 0; p < stageCount_; ++p) parts[static_cast<std::size_t>(p)] = p;
    // stable_sort keeps parts of equal weight in index order, so the assignment is the same on
    // every run.
    std::stable_sort(parts.begin(), parts.end(), [&](int a, int b) {
        return partWeight[static_cast<std::size_t>(a)] > partWeight[static_cast<std::size_t>(b)];
    });
    std::vector<long long> load(static_cast<std::size_t>(stages), 0);
    std::vector<int> stageOfPart(static_cast<std::size_t>(stageCount_));
    for (int p : parts) {
        const auto lightest = std::min_element(load.begin(), load.end()) - load.begin();
        stageOfPart[static_cast<std::size_t>(p)] = static_cast<int>(lightest);
        load[static_cast<std::size_t>(lightest)] += partWeight[static_cast<std::size_t>(p)];
    }
    for (int& stage : stageOf_) stage = stageOfPart[static_cast<std::size_t>(stage)];
    // The count is capped at `stages`; stage labels are already below that cap.
    stageCount_ = std::min(stageCount_, stages);
}

// Labels the connected parts over the uncut edges in order of their lowest node and returns how
// many parts there are.
int StagePlan::labelStages(int nodes, const std::vector<Edge>& edges) {
    const auto adjacent = undirected(nodes, edges, cut_);
    std::fill(stageOf_.begin(), stageOf_.end(), -1);
    std::vector<int> queue;
    int stages = 0;
    for (int root = 0; root < nodes; ++root) {
        if (stageOf_[static_cast<std::size_t>(root)] >= 0) continue;
        stageOf_[static_cast<std::size_t>(root)] = stages;
        queue.assign(1, root);
        for (std::size_t i = 0; i < queue.size(); ++i) {
            for (const Neighbour& n : adjacent[static_cast<std::size_t>(queue[i])]) {
                if (stageOf_[static_cast<std::size_t>(n.node)] >= 0) continue;
                stageOf_[static_cast<std::size_t>(n.node)] = stages;
                queue.push_back(n.node);
            }
        }
        ++stages;
    }
    return stages;
}
