#include "host/GraphRunner.h"

#include <algorithm>

#include "host/MainUI.h"

namespace {
// Rows a consumer may have waiting before the runner steps it out of turn.
constexpr std::size_t kBacklogLimit = 16;
}  // namespace

GraphRunner::GraphRunner(Graph& graph, GlobalParameters& gp, bool fullResult)
    : graph_(graph), gp_(gp), fullResult_(fullResult), states_(graph.nodes().size()) {
    for (std::size_t i = 0; i < states_.size(); ++i) {
        Graph::Node& node = graph_.nodes()[i];
        node.action->attach(this, static_cast<int>(i));
        states_[i].consumers.resize(static_cast<std::size_t>(node.action->numberOfOutputPins()));
    }
    for (std::size_t i = 0; i < states_.size(); ++i) {
        for (const Graph::Input& input : graph_.nodes()[i].inputs) {
            auto link = std::make_unique<Link>();
            link->consumer = static_cast<int>(i);
            link->producer = input.producer;
            link->pin = input.pin;
            states_[static_cast<std::size_t>(input.producer)]
                .consumers[static_cast<std::size_t>(input.pin)]
                .push_back(link.get());
            states_[i].inputs.push_back(std::move(link));
        }
    }
    for (std::size_t i = 0; i < states_.size(); ++i) {
        std::vector<char> seen(states_.size(), 0);
        collectDownstream(static_cast<int>(i), seen, states_[i].downstream);
    }
}

GraphRunner::~GraphRunner() {
    for (Graph::Node& node : graph_.nodes()) node.action->attach(nullptr, -1);
}

void GraphRunner::collectDownstream(int node, std::vector<char>& seen,
                                    std::vector<Link*>& out) const {
    for (const auto& pinConsumers : states_[static_cast<std::size_t>(node)].consumers) {
        for (Link* link : pinConsumers) {
            out.push_back(link);
            if (!seen[static_cast<std::size_t>(link->consumer)]) {
                seen[static_cast<std::size_t>(link->consumer)] = 1;
                collectDownstream(link->consumer, seen, out);
            }
        }
    }
}

int GraphRunner::indexOf(const ActionItem& action) const {
    const int slot = action.exchangeSlot();
    const bool ours = slot >= 0 && slot < static_cast<int>(states_.size()) &&
                      graph_.nodes()[static_cast<std::size_t>(slot)].action.get() == &action;
    return ours ? slot : -1;
}

bool GraphRunner::failed() const {
    return initFailed_ || gp_.runningState() == GlobalParameters::Failed;
}

bool GraphRunner::run() {
    gp_.setRunningState(GlobalParameters::Running);
    for (int i : graph_.topologicalOrder()) {
        Graph::Node& node = graph_.nodes()[static_cast<std::size_t>(i)];
        ActionLogScope scope(node.id);
        states_[static_cast<std::size_t>(i)].initialised = true;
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
    while (!failed()) {
        if (queued_ > 0 && drainQueues()) continue;
        bool anySinkLeft = false;
        for (int sink : sinks) {
            if (states_[static_cast<std::size_t>(sink)].finished) continue;
            anySinkLeft = true;
            stepNode(sink);
            if (failed()) break;
        }
        if (!anySinkLeft) break;
        if (onProgress && (++steps & 0x3FFF) == 0) onProgress();
    }

    // Close what is still open, upstream first, even after a failure.
    for (int i : graph_.topologicalOrder())
        if (states_[static_cast<std::size_t>(i)].initialised) finish(i);
    if (onProgress) onProgress();
    const bool ok = !failed();
    if (ok) gp_.setRunningState(GlobalParameters::Stopped);
    return ok;
}

bool GraphRunner::canStepNow(int node) const {
    const State& state = states_[static_cast<std::size_t>(node)];
    if (state.finished || state.stepping) return false;
    // A consumer whose other producer is mid-step could not get that producer's rows now.
    for (const auto& link : state.inputs)
        if (states_[static_cast<std::size_t>(link->producer)].stepping) return false;
    return true;
}

bool GraphRunner::drainQueues() {
    // Deepest consumer first, so a row it publishes is taken by its own consumer at once.
    const std::vector<int>& order = graph_.topologicalOrder();
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        State& state = states_[static_cast<std::size_t>(*it)];
        for (const auto& link : state.inputs) {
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
            while (link->queue.size() >= kBacklogLimit && canStepNow(link->consumer) && !failed())
                stepNode(link->consumer);
            if (states_[static_cast<std::size_t>(link->consumer)].finished) discardQueue(*link);
        }
    }
}

void GraphRunner::stepNode(int node) {
    State& state = states_[static_cast<std::size_t>(node)];
    if (state.finished) return;
    keepDownstreamRows(node);
    Graph::Node& graphNode = graph_.nodes()[static_cast<std::size_t>(node)];
    bool done;
    {
        ActionLogScope scope(graphNode.id);
        state.stepping = true;
        done = graphNode.action->step();
        state.stepping = false;
    }
    if (done) finish(node);
}

void GraphRunner::finish(int node) {
    State& state = states_[static_cast<std::size_t>(node)];
    if (state.finished) return;
    // Rows the action published last must survive its close.
    keepDownstreamRows(node);
    state.finished = true;
    for (const auto& link : state.inputs) {
        releaseView(*link);
        discardQueue(*link);
    }
    Graph::Node& graphNode = graph_.nodes()[static_cast<std::size_t>(node)];
    ActionLogScope scope(graphNode.id);
    if (graphNode.action->close()) graphNode.action->failRun();
}

void GraphRunner::keepDownstreamRows(int node) {
    for (Link* link : states_[static_cast<std::size_t>(node)].downstream) {
        if (link->viewBorrowed) {
            link->viewCopy = takeCopy();
            link->viewCopy->assign(link->view);
            link->view.copyFrom(link->viewCopy->row());
            link->viewBorrowed = false;
        }
        // A producer publishes at most one row per pin and step, and its earlier rows were kept
        // before it stepped again: only the newest queued row can still be borrowed.
        if (!link->queue.empty() && link->queue.back().borrowed) {
            Entry& entry = link->queue.back();
            entry.owned = takeCopy();
            entry.owned->assign(*entry.borrowed);
            entry.borrowed = nullptr;
        }
    }
}

std::unique_ptr<RowCopy> GraphRunner::takeCopy() {
    if (pool_.empty()) return std::make_unique<RowCopy>();
    std::unique_ptr<RowCopy> copy = std::move(pool_.back());
    pool_.pop_back();
    return copy;
}

void GraphRunner::giveBack(std::unique_ptr<RowCopy> copy) {
    if (copy) pool_.push_back(std::move(copy));
}

void GraphRunner::releaseView(Link& link) {
    link.viewBorrowed = false;
    giveBack(std::move(link.viewCopy));
}

void GraphRunner::discardQueue(Link& link) {
    queued_ -= link.queue.size();
    while (!link.queue.empty()) giveBack(std::move(link.queue.pop_front().owned));
}

OneRow* GraphRunner::nextInputRow(ActionItem& consumer, int pin) {
    const int node = indexOf(consumer);
    if (node < 0) return nullptr;
    State& state = states_[static_cast<std::size_t>(node)];
    if (pin < 0 || pin >= static_cast<int>(state.inputs.size())) return nullptr;
    Link& link = *state.inputs[static_cast<std::size_t>(pin)];
    releaseView(link);
    for (;;) {
        if (!link.queue.empty()) {
            Entry entry = link.queue.pop_front();
            --queued_;
            link.view.copyFrom(*entry.row());
            link.viewBorrowed = entry.owned == nullptr;
            link.viewCopy = std::move(entry.owned);
            return &link.view;
        }
        const State& producer = states_[static_cast<std::size_t>(link.producer)];
        if (producer.finished || producer.stepping || failed()) return nullptr;
        stepNode(link.producer);
        relieveBacklog(link.producer);
    }
}

void GraphRunner::publish(ActionItem& producer, int pin) {
    const int node = indexOf(producer);
    if (node < 0) return;
    State& state = states_[static_cast<std::size_t>(node)];
    if (pin < 0 || pin >= static_cast<int>(state.consumers.size())) return;
    const OneRow* row = producer.getOutputRowForOutputPin(pin);
    for (Link* link : state.consumers[static_cast<std::size_t>(pin)]) {
        if (states_[static_cast<std::size_t>(link->consumer)].finished) continue;
        Entry entry;
        entry.borrowed = row;
        link->queue.push_back(std::move(entry));
        peakQueued_ = std::max(peakQueued_, ++queued_);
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
