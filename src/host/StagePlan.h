// StagePlan: how a graph's actions are grouped into stages, one thread per stage.
//
// The graph is cut at some of its edges; the actions left connected by the uncut edges form
// one stage, run on one thread, and every cut edge becomes a bounded queue between two
// threads. Only edges that can be cut without risking a deadlock of bounded queues are
// candidates: an edge whose producer feeds nothing else and whose removal splits the graph
// in two (a bridge of the undirected graph). Stages joined by such edges form a forest, so no
// two stages can wait on each other along two paths. A chain of actions is cut only between
// two of its actions, never inside one.
//
// Parts of the graph that share no edge are stages of their own, or share the threads when
// there are more of them than threads. Cuts are chosen greedily, each the candidate that leaves the
// heaviest stage lightest, as long as a cut does not make the heaviest stage heavier and there are
// fewer stages than the thread limit. A stage's weight is the sum of its actions' weights plus
// `crossingWeight` for each queue that feeds it (copying rows across threads costs time too).
//
// Plain data, computed once before a run; linear in the graph's size per cut and iterative
// (any chain length). Thread-compatible.
#pragma once

#include <vector>

class StagePlan {
  public:
    struct Edge {
        int producer = 0;
        int consumer = 0;
    };

    // `weights` per node; `edges` every connection (a producer pin read by a consumer pin).
    StagePlan(int nodes, const std::vector<Edge>& edges, const std::vector<int>& weights,
              int threadLimit, int crossingWeight);

    int stageCount() const { return stageCount_; }
    // The stage of each node, 0 .. stageCount() - 1.
    const std::vector<int>& stageOf() const { return stageOf_; }
    // Per edge (in the order given): whether it runs between two stages.
    const std::vector<char>& cut() const { return cut_; }

  private:
    std::vector<char> findCandidates(int nodes, const std::vector<Edge>& edges) const;
    // Labels the stages the uncut edges leave; returns their count.
    int labelStages(int nodes, const std::vector<Edge>& edges);
    // Puts the unconnected parts of the graph on `stages` threads.
    void mergeStages(const std::vector<int>& weights, int stages);

    std::vector<int> stageOf_;
    std::vector<char> cut_;
    int stageCount_ = 1;
};
