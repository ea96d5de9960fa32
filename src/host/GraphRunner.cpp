#include "host/GraphRunner.h"

#include <algorithm>

#include "host/MainUI.h"

namespace {
// Rows a consumer may have waiting before the runner steps it out of turn.
constexpr std::size_t kBacklogLimit = 16;
// Nested steps before a request is served by the iterative walk up the chain.
constexpr int kMaxNesting = 48;
// Top-level steps between two progress calls.
constexpr std::size_t kProgressEvery = 0x3FFF;
}  // namespace

GraphRunner::GraphRunner(Graph& graph, GlobalParameters& gp, bool fullResult)
    : graph_(graph),
      gp_(gp),
      fullResult_(fullResult),
      states_(graph.nodes().size()),
      stats_(graph.nodes().size()),
      openedAt_(graph.nodes().size()) {
    std::size_t edges = 0;
    nodeCount_ = static_cast<int>(states_.size());
    for (std::size_t i = 0; i < states_.size(); ++i) {
        Graph::Node& node = graph_.nodes()[i];
        actions_.push_back(node.action.get());
        node.action->attach(this, static_cast<int>(i));
        states_[i].consumers.resize(static_cast<std::size_t>(node.action->numberOfOutputPins()));
        edges += node.inputs.size();
    }
    const std::vector<int>& order = graph_.topologicalOrder();
    for (std::size_t i = 0; i < order.size(); ++i)
        states_[static_cast<std::size_t>(order[i])].order = static_cast<int>(i);
    links_.resize(edges);  // never resized again: states hold pointers into it
    std::size_t next = 0;
    for (std::size_t i = 0; i < states_.size(); ++i) {
        for (const Graph::Input& input : graph_.nodes()[i].inputs) {
            Link& link = links_[next++];
            link.consumer = static_cast<int>(i);
            link.producer = input.producer;
            link.pin = input.pin;
            states_[static_cast<std::size_t>(input.producer)]
                .consumers[static_cast<std::size_t>(input.pin)]
                .push_back(&link);
            states_[i].inputs.push_back(&link);
        }
    }
    markLeanLinks();
}

void GraphRunner::markLeanLinks() {
    // A node is chain-fed when every input comes from a chain-fed producer with no other
    // consumer; sources are chain-fed. The edges out of chain-fed producers with a single
    // consumer are lean.
    std::vector<char> chainFed(states_.size(), 0);
    for (int i : graph_.topologicalOrder()) {
        const State& state = states_[static_cast<std::size_t>(i)];
        bool fed = true;
        for (const Link* link : state.inputs)
            fed = fed && chainFed[static_cast<std::size_t>(link->producer)] &&
                  states_[static_cast<std::size_t>(link->producer)].leanOut == link;
        chainFed[static_cast<std::size_t>(i)] = fed;
        // Mark the node's single outgoing link, if it has exactly one.
        Link* only = nullptr;
        std::size_t outgoing = 0;
        for (const auto& pinConsumers : state.consumers) {
            outgoing += pinConsumers.size();
            if (!pinConsumers.empty()) only = pinConsumers.front();
        }
        if (fed && outgoing == 1) {
            only->lean = true;
            states_[static_cast<std::size_t>(i)].leanOut = only;
            lean_ = true;
        }
    }
}

void GraphRunner::endLeanPath() {
    lean_ = false;
    for (Link& link : links_) {
        if (!link.lean) continue;
        link.lean = false;
        states_[static_cast<std::size_t>(link.producer)].leanOut = nullptr;
        if (link.arrived) {
            link.queue.push_back(Entry{link.arrived, nullptr});
            link.arrived = nullptr;
            if (++queued_ > peakQueued_) peakQueued_ = queued_;
        }
        updateBorrowed(link);
    }
}

GraphRunner::~GraphRunner() {
    for (Graph::Node& node : graph_.nodes()) node.action->attach(nullptr, -1);
}

int GraphRunner::indexOf(const ActionItem& action) const {
    const int slot = action.exchangeSlot();
    const bool ours = static_cast<unsigned>(slot) < static_cast<unsigned>(nodeCount_) &&
                      actions_[static_cast<std::size_t>(slot)] == &action;
    return ours ? slot : -1;
}

bool GraphRunner::stopping() const {
    // Stopping (a stop request), Stopped and Failed all end the run.
    return initFailed_ || gp_.runningState() >= GlobalParameters::Stopping;
}

std::uint64_t GraphRunner::sourceRows() const {
    std::uint64_t rows = 0;
    for (std::size_t i = 0; i < states_.size(); ++i)
        if (states_[i].inputs.empty()) rows += stats_[i].rowsOut;
    return rows;
}

bool GraphRunner::run() {
    // A stop requested before the run began still holds.
    if (gp_.runningState() != GlobalParameters::Stopping)
        gp_.setRunningState(GlobalParameters::Running);
    // One scope for the whole run, re-tagged with the stepping action's id: no thread-local
    // lookup per step.
    static const QString kNoAction;
    ActionLogScope scope(kNoAction);
    scope_ = &scope;
    for (int i : graph_.topologicalOrder()) {
        Graph::Node& node = graph_.nodes()[static_cast<std::size_t>(i)];
        scope.setActionId(node.id);
        states_[static_cast<std::size_t>(i)].initialised = true;
        openedAt_[static_cast<std::size_t>(i)] = std::chrono::steady_clock::now();
        if (node.action->init()) {
            initFailed_ = true;
            break;
        }
        node.action->start();
    }

    std::vector<int> sinks;
    for (int i : graph_.topologicalOrder()) {
        bool consumed = false;
        for (const auto& pinConsumers : states_[static_cast<std::size_t>(i)].consumers)
            consumed = consumed || !pinConsumers.empty();
        if (!consumed) sinks.push_back(i);
    }

    std::size_t steps = 0;
    while (!stopping()) {
        if (queued_ > 0 && drainQueues()) continue;
        bool anySinkLeft = false;
        for (int sink : sinks) {
            if (states_[static_cast<std::size_t>(sink)].finished) continue;
            anySinkLeft = true;
            stepNode(sink);
            if (stopping()) break;
        }
        if (!anySinkLeft) break;
        if (onProgress && (++steps & kProgressEvery) == 0) onProgress();
    }

    // Writers look at the state when closed: a stopped run leaves their files incomplete.
    if (gp_.runningState() == GlobalParameters::Stopping) {
        cancelled_ = true;
        gp_.setRunningState(GlobalParameters::Stopped);
    }
    // Close what is still open, upstream first, even after a failure.
    for (int i : graph_.topologicalOrder())
        if (states_[static_cast<std::size_t>(i)].initialised) finish(i);
    scope_ = nullptr;
    if (onProgress) onProgress();
    const bool ok = !cancelled_ && !initFailed_ && gp_.runningState() != GlobalParameters::Failed;
    if (ok) gp_.setRunningState(GlobalParameters::Stopped);
    return ok;
}

bool GraphRunner::canStepNow(int node) const {
    const State& state = states_[static_cast<std::size_t>(node)];
    if (state.finished || state.stepping) return false;
    // A consumer whose other producer is mid-step could not get that producer's rows now.
    for (const Link* link : state.inputs)
        if (states_[static_cast<std::size_t>(link->producer)].stepping) return false;
    return true;
}

bool GraphRunner::drainQueues() {
    // Deepest consumer first, so a row it publishes is taken by its own consumer at once.
    const std::vector<int>& order = graph_.topologicalOrder();
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        State& state = states_[static_cast<std::size_t>(*it)];
        for (Link* link : state.inputs) {
            if (link->queue.empty()) continue;
            if (state.finished) {
                discardQueue(*link);
                continue;
            }
            if (!canStepNow(*it)) continue;
            stepNode(*it);
            return true;
        }
    }
    return false;
}

void GraphRunner::relieveBacklog(int producer) {
    if (queued_ < kBacklogLimit) return;  // no edge can hold that many
    for (const auto& pinConsumers : states_[static_cast<std::size_t>(producer)].consumers) {
        for (Link* link : pinConsumers) {
            while (link->queue.size() >= kBacklogLimit && canStepNow(link->consumer) && !stopping())
                stepNode(link->consumer);
            if (states_[static_cast<std::size_t>(link->consumer)].finished) discardQueue(*link);
        }
    }
}

void GraphRunner::stepNode(int node) {
    State& state = states_[static_cast<std::size_t>(node)];
    if (state.finished) return;
    if (!borrowed_.empty()) keepRowsBefore(node);
    Graph::Node& graphNode = graph_.nodes()[static_cast<std::size_t>(node)];
    const QString& previousId = scope_->actionId();
    scope_->setActionId(graphNode.id);
    state.stepping = true;
    ++depth_;
    const bool done = graphNode.action->step();
    --depth_;
    state.stepping = false;
    scope_->setActionId(previousId);
    if (done) finish(node);
}

void GraphRunner::finish(int node) {
    State& state = states_[static_cast<std::size_t>(node)];
    if (state.finished) return;
    if (lean_) endLeanPath();
    // Rows the action published last must survive its close.
    keepRowsBefore(node);
    state.finished = true;
    for (Link* link : state.inputs) {
        releaseView(*link);
        discardQueue(*link);
    }
    Graph::Node& graphNode = graph_.nodes()[static_cast<std::size_t>(node)];
    const QString& previousId = scope_->actionId();
    scope_->setActionId(graphNode.id);
    if (graphNode.action->close()) graphNode.action->failRun();
    scope_->setActionId(previousId);
    stats_[static_cast<std::size_t>(node)].seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                      openedAt_[static_cast<std::size_t>(node)])
            .count();
}

void GraphRunner::keepRowsBefore(int node) {
    // Only an action after `node` in topological order can hold rows that `node`'s step
    // overwrites; the rows of its own inputs and of unrelated earlier actions stay borrowed.
    // borrowedOrderBound_ is at least the latest such position, so most steps skip the scan.
    const int order = states_[static_cast<std::size_t>(node)].order;
    if (order >= borrowedOrderBound_) return;
    int bound = -1;
    for (std::size_t i = 0; i < borrowed_.size();) {
        Link& link = *borrowed_[i];
        const int consumerOrder = states_[static_cast<std::size_t>(link.consumer)].order;
        if (consumerOrder <= order) {
            bound = std::max(bound, consumerOrder);
            ++i;
            continue;
        }
        keepLink(link);  // removes borrowed_[i]
    }
    borrowedOrderBound_ = bound;
}

void GraphRunner::keepLink(Link& link) {
    if (link.viewBorrowed) {
        link.viewCopy = takeCopy();
        link.viewCopy->assign(link.view);
        link.view.copyFrom(link.viewCopy->row());
        link.viewBorrowed = false;
    }
    // A producer publishes at most one row per pin and step, and its earlier rows were kept
    // before it stepped again: only the newest queued row can still be borrowed.
    if (!link.queue.empty() && !link.queue.back().copy) {
        Entry& entry = link.queue.back();
        entry.copy = takeCopy();
        entry.copy->assign(*entry.row);
        entry.row = &entry.copy->row();
    }
    updateBorrowed(link);
}

inline void GraphRunner::updateBorrowed(Link& link) {
    const bool borrowed = link.viewBorrowed || (!link.queue.empty() && !link.queue.back().copy);
    if (borrowed != (link.borrowedAt >= 0)) toggleBorrowed(link, borrowed);
}

void GraphRunner::toggleBorrowed(Link& link, bool borrowed) {
    if (borrowed) {
        borrowedOrderBound_ =
            std::max(borrowedOrderBound_, states_[static_cast<std::size_t>(link.consumer)].order);
        link.borrowedAt = static_cast<int>(borrowed_.size());
        borrowed_.push_back(&link);
        return;
    }
    Link* last = borrowed_.back();
    borrowed_[static_cast<std::size_t>(link.borrowedAt)] = last;
    last->borrowedAt = link.borrowedAt;
    borrowed_.pop_back();
    link.borrowedAt = -1;
}

RowCopy* GraphRunner::takeCopy() {
    if (freeCopies_.empty()) {
        copies_.push_back(std::make_unique<RowCopy>());
        return copies_.back().get();
    }
    RowCopy* copy = freeCopies_.back();
    freeCopies_.pop_back();
    return copy;
}

void GraphRunner::releaseView(Link& link) {
    if (link.viewCopy) {
        freeCopies_.push_back(link.viewCopy);
        link.viewCopy = nullptr;
    }
    if (link.viewBorrowed) {
        link.viewBorrowed = false;
        updateBorrowed(link);
    }
}

void GraphRunner::discardQueue(Link& link) {
    queued_ -= link.queue.size();
    while (!link.queue.empty()) {
        const Entry entry = link.queue.pop_front();
        if (entry.copy) freeCopies_.push_back(entry.copy);
    }
    updateBorrowed(link);
}

void GraphRunner::climbAndStep(Link& link) {
    // Steps the chain above `link` from its top down until `link` has a row or its producer
    // ends: path holds the producer, its producer, and so on up to the first one that can
    // make progress without asking further up. The walk steps producers whose consumers are
    // not asking, which the lean path does not allow for.
    if (lean_) endLeanPath();
    std::vector<int> path{link.producer};
    while (link.queue.empty() && !stopping()) {
        const int top = path.back();
        const State& state = states_[static_cast<std::size_t>(top)];
        if (state.finished || state.stepping) {
            path.pop_back();
            if (path.empty()) return;
            continue;
        }
        if (state.inputs.size() == 1) {
            const Link& in = *state.inputs.front();
            const State& above = states_[static_cast<std::size_t>(in.producer)];
            if (in.queue.empty() && !above.finished && !above.stepping) {
                path.push_back(in.producer);
                continue;
            }
        }
        stepNode(top);
        relieveBacklog(top);
        if (path.size() > 1 &&
            (state.finished || !states_[static_cast<std::size_t>(path[path.size() - 2])]
                                    .inputs.front()
                                    ->queue.empty()))
            path.pop_back();
    }
}

OneRow* GraphRunner::nextInputRow(ActionItem& consumer, int pin) {
    const int node = indexOf(consumer);
    if (node < 0) return nullptr;
    State& state = states_[static_cast<std::size_t>(node)];
    if (static_cast<unsigned>(pin) >= state.inputs.size()) return nullptr;
    Link& link = *state.inputs[static_cast<std::size_t>(pin)];
    if (link.lean) {
        if (OneRow* row = nextLeanRow(link)) return row;
        if (link.lean) return nullptr;
        // The lean path ended during this request: what arrived is queued now.
    }
    if (link.viewCopy) {
        freeCopies_.push_back(link.viewCopy);
        link.viewCopy = nullptr;
    }
    link.viewBorrowed = false;
    if (link.queue.empty() && !fill(link)) {
        updateBorrowed(link);
        return nullptr;
    }
    const Entry entry = link.queue.pop_front();
    --queued_;
    link.view.copyFrom(*entry.row);
    ++stats_[static_cast<std::size_t>(node)].rowsIn;
    link.viewCopy = entry.copy;
    link.viewBorrowed = entry.copy == nullptr;
    updateBorrowed(link);
    return &link.view;
}

OneRow* GraphRunner::nextLeanRow(Link& link) {
    link.viewBorrowed = false;  // the consumer let go of its row
    const State& producer = states_[static_cast<std::size_t>(link.producer)];
    while (!link.arrived) {
        if (producer.finished || producer.stepping || stopping()) return nullptr;
        if (depth_ >= kMaxNesting) {
            endLeanPath();
            return nullptr;
        }
        stepNode(link.producer);
        if (!link.lean) return nullptr;
    }
    link.view.copyFrom(*link.arrived);
    link.arrived = nullptr;
    ++stats_[static_cast<std::size_t>(link.consumer)].rowsIn;
    link.viewBorrowed = true;  // only tracked once the lean path ends
    return &link.view;
}

bool GraphRunner::fill(Link& link) {
    updateBorrowed(link);  // the consumer let go of its view
    while (link.queue.empty()) {
        const State& producer = states_[static_cast<std::size_t>(link.producer)];
        if (producer.finished || producer.stepping || stopping()) return false;
        if (depth_ < kMaxNesting) {
            stepNode(link.producer);
            relieveBacklog(link.producer);
        } else {
            climbAndStep(link);
        }
    }
    return true;
}

void GraphRunner::publish(ActionItem& producer, int pin) {
    const int node = indexOf(producer);
    if (node < 0) return;
    State& state = states_[static_cast<std::size_t>(node)];
    if (static_cast<unsigned>(pin) >= state.consumers.size()) return;
    const OneRow* row = producer.getOutputRowForOutputPin(pin);
    ++stats_[static_cast<std::size_t>(node)].rowsOut;
    if (Link* lean = state.leanOut) {
        if (lean->pin != pin) return;  // nobody reads that pin
        if (!lean->arrived) {
            lean->arrived = row;
            return;
        }
        endLeanPath();  // a second row in one step: queue them
    }
    for (Link* link : state.consumers[static_cast<std::size_t>(pin)]) {
        if (states_[static_cast<std::size_t>(link->consumer)].finished) continue;
        link->queue.push_back(Entry{row, nullptr});
        if (link->borrowedAt < 0) toggleBorrowed(*link, true);
        if (++queued_ > peakQueued_) peakQueued_ = queued_;
    }
}

int GraphRunner::inputPinCount(const ActionItem& consumer) const {
    const int node = indexOf(consumer);
    return node < 0 ? 0 : static_cast<int>(states_[static_cast<std::size_t>(node)].inputs.size());
}

const OneRow* GraphRunner::inputPinProducerRow(const ActionItem& consumer, int pin) const {
    const int node = indexOf(consumer);
    if (node < 0) return nullptr;
    const State& state = states_[static_cast<std::size_t>(node)];
    if (pin < 0 || pin >= static_cast<int>(state.inputs.size())) return nullptr;
    const Link& link = *state.inputs[static_cast<std::size_t>(pin)];
    return graph_.nodes()[static_cast<std::size_t>(link.producer)].action->getOutputRowForOutputPin(
        link.pin);
}

bool GraphRunner::mustComputeFull(const ActionItem&) const {
    return fullResult_;
}
