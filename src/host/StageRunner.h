// StageRunner: runs the actions of one stage of a graph on one thread.
//
// A stage is the whole graph in a single-threaded run, or one part of it in a threaded run
// (see StagePlan); GraphRunner creates the stages, drives their init, runs each on its thread
// and joins them. Rows cross between stages through BatchChannels, one per cut edge.
//
// Scheduling is pull-driven: the runner steps the stage's drivers (actions whose output no
// action of the stage reads); an action asking an input pin for a row that is not there yet
// steps the producer until it publishes one or finishes. A published row is handed on by
// pointer: the consumer sees a view of the producer's output row whose column pointers still
// point at the producer's (or its own producers') memory. That memory is only reused when an
// action upstream steps again, so before any action steps, every row still borrowed by an
// action that may lie downstream of it (one later in topological order) is copied onto its
// edge (RowCopy) and the view re-pointed at the copy. In a simple chain nothing is ever
// copied: a consumer has let go of its row when it asks for the next, so no row is borrowed
// when its producer steps.
//
// Nested stepping is bounded: beyond a fixed depth, a consumer's request is served by walking
// up the chain of starved single-input producers and stepping them from the top down in a
// loop, so a chain of any length runs in constant stack depth (at the price of copying the rows
// the chain's actions still hold). All bookkeeping is linear in the graph's size.
//
// Plain chains take a lean path. An edge is lean when its producer has no other consumer and
// is itself fed only by lean edges (back to the sources or to rows from another stage): such a
// producer is only ever stepped by its one consumer asking for a row, when that consumer has
// let go of the row before. Its published row is then handed straight to the consumer with no
// queue and no borrowed-row tracking. The first time anything could break that (an action
// ends, a pull nested too deep, a second row published in one step) every lean edge turns into
// an ordinary one, its held rows registered as borrowed, and the run goes on by the general
// rules above.
//
// A stop request ends every stage at once. A failure ends a stage once the rows other stages
// had sent it before they stopped are consumed, so that everything downstream of the failure
// sees the rows it would have seen on one thread.
//
// Rows from another stage are read batch by batch from the edge's channel; a batch is handed
// back when its consumer asks for the row after its last, which the consumer's step does, so
// rows of later actions still pointing into it are copied first by the rule above. Rows for
// another stage are copied into the channel as they are published.
//
// Memory stays bounded whatever the number of rows: when a producer publishes rows for a
// consumer that is not asking (one pin of several, or one consumer of several), that consumer
// is stepped as soon as its backlog reaches a small limit, and queued rows are drained before
// more rows are pulled. An action is closed as soon as its step reports the end.
//
// Threads: every call but the progress figures happens on the stage's thread (init on the
// thread that starts the run, before the stage's thread exists). The progress figures
// (sourceRows, addCompletions) may be read from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "host/ActionItem.h"
#include "host/Graph.h"
#include "host/MainUI.h"
#include "host/RingQueue.h"
#include "host/RowCopy.h"

class ActionLogScope;
class BatchChannel;
class RowBatch;

class StageRunner : public RowExchange, private LogDiverter {
  public:
    // The nodes with stageOf[node] == stage; `channels` per edge of the graph (in node order,
    // then input order), null for an edge inside one stage. `fullResult` false tells actions
    // that a preview is enough (mustComputeFull()). With `ownState` the stage's actions see a
    // GlobalParameters of the stage's own (the settings of `gp`, a running state of its own)
    // until the runner is destroyed; else they see `gp`.
    StageRunner(Graph& graph, GlobalParameters& gp, bool fullResult,
                const std::vector<int>& stageOf, int stage,
                const std::vector<BatchChannel*>& channels, bool ownState);
    ~StageRunner() override;
    StageRunner(const StageRunner&) = delete;
    StageRunner& operator=(const StageRunner&) = delete;

    // Messages of the stage's actions go through this scope, re-tagged per action.
    void setLogScope(ActionLogScope* scope) { scope_ = scope; }
    // The running state the stage's actions see (the run's own without `ownState`).
    GlobalParameters& state() { return *gp_; }
    // Whether the stage's only driver sends its rows to another stage: then everything the
    // stage does happens on behalf of that consumer, whose reading decides whether it counts.
    // Its failure travels with its rows (the consumer fails once it has read them all), and
    // its messages too (delivered in order with the rows, dropped if never reached).
    bool feedsOneStage() const { return feedsOneStage_; }
    // Inits and starts one node of the stage; false when its init failed.
    bool initNode(int node);
    // Steps the drivers until every one has ended or the run stops.
    void stepToEnd();
    // Closes what is still open, upstream first, even after a failure.
    void closeAll();
    // Closes one node of the stage if it was initialised and is still open.
    void closeNode(int node);

    // Called every few thousand steps with the progress figures just updated; may be empty.
    std::function<void()> onProgress;
    // Whether the progress figures are kept up to date while stepping.
    void setTrackProgress(bool track) { trackProgress_ = track; }

    // What a stage writes for every row (the per-action figures, the edges, the node states)
    // sits on cache lines of its own: these arrays are allocated on the thread that builds the
    // run, among the other stages' data, and sharing lines with data that another stage's
    // thread uses row after row (false sharing) cost a two-thread run 20 % more CPU time.
    static constexpr std::size_t kCacheLineSize = 64;

    struct alignas(kCacheLineSize) ActionStats {
        std::uint64_t rowsIn = 0;
        std::uint64_t rowsOut = 0;
        double seconds = 0;
    };
    // Per graph node (only this stage's are filled); final once the stage closed.
    const std::vector<ActionStats>& actionStats() const { return stats_; }
    std::size_t peakQueuedRows() const { return peakQueued_; }
    // Any thread: rows published by the stage's sources, and the completion of each source
    // that reports one added to `sum` and counted in `count`, as of the last update.
    std::uint64_t sourceRows() const { return sourceRows_.load(std::memory_order_relaxed); }
    void addCompletions(double& sum, int& count) const;

    OneRow* nextInputRow(ActionItem& consumer, int pin) override;
    void publish(ActionItem& producer, int pin) override;
    int inputPinCount(const ActionItem& consumer) const override;
    const OneRow* inputPinProducerRow(const ActionItem& consumer, int pin) const override;
    bool mustComputeFull(const ActionItem& action) const override;

  private:
    struct State;
    // A row waiting on an edge: the producer's output row itself (copy null), or a private copy.
    struct Entry {
        const OneRow* row = nullptr;
        RowCopy* copy = nullptr;
    };
    struct alignas(kCacheLineSize) Link {
        int consumer = 0;
        int producer = 0;
        int pin = 0;
        RingQueue<Entry> queue;
        OneRow view;                      // the row last handed to the consumer
        RowCopy* viewCopy = nullptr;      // holds the view's values when they had to be kept
        bool viewBorrowed = false;        // the view points into upstream memory
        int borrowedAt = -1;              // position in borrowed_, -1 when nothing is borrowed
        bool lean = false;                // rows pass straight through, see the class comment
        const OneRow* arrived = nullptr;  // lean: the row published for the pending request
        // At hand for every row, without an index into states_ or stats_.
        State* producerState = nullptr;
        ActionStats* consumerStats = nullptr;
        // An edge between two stages: the channel, and which end of it this stage holds.
        BatchChannel* channel = nullptr;
        bool remoteIn = false;      // the consumer is in this stage
        bool remoteGone = false;    // out: the consumer reads no more rows
        RowBatch* batch = nullptr;  // in: the batch being read
        std::size_t batchRow = 0;   // in: the view's row in it
        bool remoteEnded = false;   // in: the producer closed and every row was read
        OneRow remoteColumns;       // in: the producer's columns once it closed
    };
    struct alignas(kCacheLineSize) State {
        ActionItem* action = nullptr;  // the node's action and id, at hand for every step
        const QString* id = nullptr;
        ActionStats* stats = nullptr;  // the node's figures in stats_
        int node = 0;                  // its index in the graph
        std::vector<Link*> inputs;
        std::vector<std::vector<Link*>> consumers;  // per output pin
        Link* leanOut = nullptr;                    // the one consumer's link, when it is lean
        Link* remoteOut = nullptr;                  // the one consumer's link, in another stage
        int order = 0;                              // position in topological order
        bool initialised = false;
        bool finished = false;
        bool stepping = false;
    };

    int indexOf(const ActionItem& action) const;
    void stepNode(int node);
    void stepUnfinished(State& state);
    void finish(int node);
    void keepRowsBefore(int node);
    void keepLink(Link& link);
    void updateBorrowed(Link& link);
    void toggleBorrowed(Link& link, bool borrowed);
    RowCopy* takeCopy();
    void releaseView(Link& link);
    void discardQueue(Link& link);
    bool canStepNow(int node) const;
    void relieveBacklog(int producer);
    bool drainQueues();
    bool fill(Link& link);
    void climbAndStep(Link& link);
    void markLeanLinks();
    OneRow* nextLeanRow(Link& link);
    OneRow* nextRemoteRow(Link& link);
    // The out-of-line parts of nextInputRow and publish, for rows that do not take the lean
    // path: they keep the lean path's code short.
    OneRow* nextQueuedRow(Link& link);
    void publishQueued(State& state, const OneRow* row, int pin);
    void endLeanPath();
    // Whether the stage must stop stepping; the common answer (running) costs one load.
    bool stopping() const {
        const GlobalParameters::RunningState state = gp_->runningState();
        return state >= GlobalParameters::Stopping && stoppingIn(state);
    }
    bool stoppingIn(GlobalParameters::RunningState state) const;
    void updateProgress();
    void divert(int level, const QString& actionId, const QString& text) override;

    Graph& graph_;
    std::unique_ptr<GlobalParameters> ownGp_;  // the stage's own view, with `ownState`
    GlobalParameters* gp_;                     // what the stage's actions see
    std::vector<GlobalParameters*> savedGp_;   // per node: what they saw before, with `ownState`
    bool fullResult_;
    std::vector<State> states_;         // per graph node; only the stage's are used
    std::vector<ActionItem*> actions_;  // per graph node
    std::vector<int> order_;            // the stage's nodes in topological order
    std::vector<int> drivers_;          // the stage's nodes no action of the stage reads
    std::vector<int> sources_;          // the stage's nodes without input pins
    std::vector<int> remoteConsumers_;  // the stage's nodes reading rows from another stage
    int nodeCount_ = 0;
    std::vector<Link> links_;
    std::vector<Link*> borrowed_;  // links whose view or newest queued row is borrowed
    int borrowedOrderBound_ = -1;  // no borrowed link has a consumer later than this
    std::vector<std::unique_ptr<RowCopy>> copies_;  // every copy ever made (owner)
    std::vector<RowCopy*> freeCopies_;
    ActionLogScope* scope_ = nullptr;  // the stage's log scope, re-tagged per step
    int depth_ = 0;                    // nested steps on the stack
    std::size_t queued_ = 0;           // rows waiting on the stage's edges
    std::size_t peakQueued_ = 0;
    bool stepping_ = false;  // stepToEnd() runs: other stages may be running too
    bool closing_ = false;   // closeAll() runs: messages now are sticky notes
    bool feedsOneStage_ = false;
    bool trackProgress_ = false;
    std::vector<ActionStats> stats_;
    std::vector<std::chrono::steady_clock::time_point> openedAt_;  // per node, at init
    bool lean_ = false;  // some link still takes the lean path
    std::atomic<std::uint64_t> sourceRows_{0};
    std::unique_ptr<std::atomic<float>[]> completions_;  // per source
};
