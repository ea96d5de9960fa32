// GraphRunner: runs a Graph, on the calling thread or on up to the host's thread count.
//
// The thread limit is the host's default thread count (GlobalParameters), which also sizes
// the CGel writer's thread rings. With one thread the whole graph is one stage run on the
// calling thread. With more, StagePlan groups the actions into stages, one thread each:
// rows cross between stages through bounded BatchChannels (one copy per value), so a reader,
// the expression actions and a writer overlap, and memory stays bounded by the channels'
// sizes whatever the row count. Threads left over when the graph has fewer stages than the
// limit are offered to the actions' own helpers (GlobalParameters::spareThreads). Every action is
// still driven by one thread: the stages' actions are initialised in topological order on the
// calling thread, then stepped and closed on their stage's thread. The rows each action receives,
// and so every output, are the same as with one thread; only the order of log messages from
// different stages may differ, and a producer may run up to a channel's size ahead of a consumer
// that stops early.
//
// A failure in any stage (the running state Failed) or a stop request (Stopping, e.g. from an
// interrupt) stops every stage: the calling thread watches the state and wakes every stage
// waiting on a channel. A stopped run leaves the state Stopped and run() returns false with
// cancelled() true; writers closing during a stop see a state that is not running and leave
// their files incomplete. Every stage thread is joined before run() returns.
//
// run(), the figures and onProgress belong to the calling thread; sourceRows() and
// sourceCompletion() may be called from onProgress while the stages run.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "host/BatchChannel.h"
#include "host/Graph.h"
#include "host/StageRunner.h"

class GraphRunner {
  public:
    // `fullResult` false tells actions that a preview is enough (mustComputeFull()).
    GraphRunner(Graph& graph, GlobalParameters& gp, bool fullResult = true);
    ~GraphRunner();
    GraphRunner(const GraphRunner&) = delete;
    GraphRunner& operator=(const GraphRunner&) = delete;

    // Runs the graph to its end. Returns true when every action ended well and the running
    // state is not failed.
    bool run();

    // How many threads run the actions (1 on the calling thread).
    int stageCount() const { return static_cast<int>(stages_.size()); }
    // The largest number of rows that waited on the edges at one time during the run: inside
    // each stage, plus in the channels between stages (at most channelBoundRows() each).
    std::size_t peakQueuedRows() const;
    std::size_t channelBoundRows() const;

    // Whether the run ended on a stop request rather than by itself or a failure.
    bool cancelled() const { return cancelled_; }

    using ActionStats = StageRunner::ActionStats;
    // What one action did: rows it was handed and rows it published (each counted once,
    // whatever the number of consumers), and the time from its init to its close. Per graph
    // node, in the graph's node order; final once run() returned.
    const std::vector<ActionStats>& actionStats() const { return stats_; }
    // Rows published so far by the actions without an input pin.
    std::uint64_t sourceRows() const;
    // How far the run is: the mean completion of the sources that report one (0 when none).
    double sourceCompletion() const;

    // Called periodically while running, on the thread that called run() (for progress
    // display); may be empty.
    std::function<void()> onProgress;

  private:
    void plan();
    bool runOnThisThread();
    bool runStages();
    void collectStats();
    // Carries stop requests and failures that count between the stages and the run.
    void watchStates(bool& aborted);
    StageRunner& stageOf(int node) const {
        return *stages_[static_cast<std::size_t>(stageOf_[static_cast<std::size_t>(node)])];
    }

    Graph& graph_;
    GlobalParameters& gp_;
    bool fullResult_;
    std::vector<std::unique_ptr<BatchChannel>> channels_;
    std::vector<std::unique_ptr<StageRunner>> stages_;
    std::vector<int> stageOf_;  // per node
    std::vector<ActionStats> stats_;
    bool cancelled_ = false;
    bool ran_ = false;
};
