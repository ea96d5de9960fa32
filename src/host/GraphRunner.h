// GraphRunner: runs a Graph on the calling thread.
//
// Scheduling is pull-driven: the runner steps the sinks (actions whose output nobody reads);
// an action asking an input pin for a row that is not there yet steps the producer until it
// publishes one or finishes. A published row is handed on by pointer and stays valid until the
// consumer asks for its next row. Only when a producer must be stepped again while some
// consumer still holds or awaits one of its rows (several consumers of one pin, or one consumer
// of several pins) is that row copied onto the edge (RowCopy). Queued rows are drained before
// more rows are pulled, so memory stays bounded by what one step can publish, whatever the
// number of rows. An action is closed as soon as its step reports the end.
//
// Not thread-safe: one runner, one thread.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "host/ActionItem.h"
#include "host/Graph.h"
#include "host/RowCopy.h"

class GraphRunner : public RowExchange {
public:
    // `fullResult` false tells actions that a preview is enough (mustComputeFull()).
    GraphRunner(Graph& graph, GlobalParameters& gp, bool fullResult = true);
    ~GraphRunner() override;

    // Runs the graph to its end. Returns true when every action ended well and the running
    // state is not failed.
    bool run();

    // Called periodically while running (for progress display); may be empty.
    std::function<void()> onProgress;

    OneRow* nextInputRow(ActionItem& consumer, int pin) override;
    void publish(ActionItem& producer, int pin) override;
    int inputPinCount(const ActionItem& consumer) const override;
    bool mustComputeFull(const ActionItem& action) const override;

private:
    struct Entry {
        const OneRow* borrowed = nullptr;  // the producer's output row, valid until it steps
        std::unique_ptr<RowCopy> owned;    // a private copy
        const OneRow* row() const { return owned ? &owned->row() : borrowed; }
    };
    struct Link {
        int producer = 0;
        int pin = 0;
        std::deque<Entry> queue;
        Entry current;  // the row last handed to the consumer
    };
    struct State {
        std::vector<Link> inputs;
        std::vector<std::vector<std::pair<int, int>>> consumers;  // per output pin: (node, link)
        bool initialised = false;
        bool finished = false;
        bool stepping = false;
    };

    int indexOf(const ActionItem& action) const;
    void stepNode(int node);
    void finish(int node);
    void materialiseOutputs(int producer);
    void materialise(Entry& entry);
    void release(Entry& entry);
    bool drainQueues();
    bool failed() const;

    Graph& graph_;
    GlobalParameters& gp_;
    bool fullResult_;
    std::vector<State> states_;
    std::vector<std::unique_ptr<RowCopy>> pool_;
    std::size_t queued_ = 0;  // rows waiting on all edges
    bool initFailed_ = false;
};
