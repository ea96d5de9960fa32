// GraphRunner: runs a Graph on the calling thread.
//
// Scheduling is pull-driven: the runner steps the sinks (actions whose output nobody reads);
// an action asking an input pin for a row that is not there yet steps the producer until it
// publishes one or finishes. A published row is handed on by pointer: the consumer sees a view
// of the producer's output row whose column pointers still point at the producer's (or its own
// producers') memory. That memory is only reused when an action upstream steps again, so
// before any action steps, every row still borrowed by an action that may lie downstream of it
// (one later in topological order) is copied onto its edge (RowCopy) and the view re-pointed at
// the copy. In a simple chain nothing is ever copied: a consumer has let go of its row when it
// asks for the next, so no row is borrowed when its producer steps.
//
// Nested stepping is bounded: beyond a fixed depth, a consumer's request is served by walking
// up the chain of starved single-input producers and stepping them from the top down in a
// loop, so a chain of any length runs in constant stack depth (at the price of copying the rows
// the chain's actions still hold). All bookkeeping is linear in the graph's size.
//
// Plain chains take a lean path. An edge is lean when its producer has no other consumer and
// is itself fed only by lean edges (back to the sources): such a producer is only ever stepped
// by its one consumer asking for a row, when that consumer has let go of the row before. Its
// published row is then handed straight to the consumer with no queue and no borrowed-row
// tracking. The first time anything could break that (an action ends, a pull nested too deep,
// a second row published in one step) every lean edge turns into an ordinary one, its held
// rows registered as borrowed, and the run goes on by the general rules above.
//
// Memory stays bounded whatever the number of rows: when a producer publishes rows for a
// consumer that is not asking (one pin of several, or one consumer of several), that consumer
// is stepped as soon as its backlog reaches a small limit, and queued rows are drained before
// more rows are pulled. An action is closed as soon as its step reports the end.
//
// A stop request (GlobalParameters::requestStop, e.g. from an interrupt) ends the run between
// two steps: the state becomes Stopped before the actions are closed, so writers mark what
// they were writing incomplete, and run() returns false with cancelled() true.
//
// Not thread-safe: one runner, one thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "host/ActionItem.h"
#include "host/Graph.h"
#include "host/RingQueue.h"
#include "host/RowCopy.h"

class ActionLogScope;

class GraphRunner : public RowExchange {
  public:
    // `fullResult` false tells actions that a preview is enough (mustComputeFull()).
    GraphRunner(Graph& graph, GlobalParameters& gp, bool fullResult = true);
    ~GraphRunner() override;

    // Runs the graph to its end. Returns true when every action ended well and the running
    // state is not failed.
    bool run();

    // The largest number of rows that waited on the edges at one time during the run.
    std::size_t peakQueuedRows() const { return peakQueued_; }

    // Whether the run ended on a stop request rather than by itself or a failure.
    bool cancelled() const { return cancelled_; }

    // What one action did: rows it was handed and rows it published (each counted once,
    // whatever the number of consumers), and the time from its init to its close.
    struct ActionStats {
        std::uint64_t rowsIn = 0;
        std::uint64_t rowsOut = 0;
        double seconds = 0;
    };
    // Per graph node, in the graph's node order; final once run() returned.
    const std::vector<ActionStats>& actionStats() const { return stats_; }
    // Rows published so far by the actions without an input pin.
    std::uint64_t sourceRows() const;

    // Called periodically while running (for progress display); may be empty.
    std::function<void()> onProgress;

    OneRow* nextInputRow(ActionItem& consumer, int pin) override;
    void publish(ActionItem& producer, int pin) override;
    int inputPinCount(const ActionItem& consumer) const override;
    const OneRow* inputPinProducerRow(const ActionItem& consumer, int pin) const override;
    bool mustComputeFull(const ActionItem& action) const override;

  private:
    // A row waiting on an edge: the producer's output row itself (copy null), or a private copy.
    struct Entry {
        const OneRow* row = nullptr;
        RowCopy* copy = nullptr;
    };
    struct Link {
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
    };
    struct State {
        std::vector<Link*> inputs;
        std::vector<std::vector<Link*>> consumers;  // per output pin
        Link* leanOut = nullptr;                    // the one consumer's link, when it is lean
        int order = 0;                              // position in topological order
        bool initialised = false;
        bool finished = false;
        bool stepping = false;
    };

    int indexOf(const ActionItem& action) const;
    void stepNode(int node);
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
    void endLeanPath();
    bool stopping() const;

    Graph& graph_;
    GlobalParameters& gp_;
    bool fullResult_;
    std::vector<State> states_;
    std::vector<ActionItem*> actions_;  // per node
    int nodeCount_ = 0;
    std::vector<Link> links_;
    std::vector<Link*> borrowed_;  // links whose view or newest queued row is borrowed
    int borrowedOrderBound_ = -1;  // no borrowed link has a consumer later than this
    std::vector<std::unique_ptr<RowCopy>> copies_;  // every copy ever made (owner)
    std::vector<RowCopy*> freeCopies_;
    ActionLogScope* scope_ = nullptr;  // the run's log scope, re-tagged per step
    int depth_ = 0;                    // nested steps on the stack
    std::size_t queued_ = 0;           // rows waiting on all edges
    std::size_t peakQueued_ = 0;
    bool initFailed_ = false;
    bool cancelled_ = false;
    std::vector<ActionStats> stats_;
    std::vector<std::chrono::steady_clock::time_point> openedAt_;  // per node, at init
    bool lean_ = false;  // some link still takes the lean path
};
