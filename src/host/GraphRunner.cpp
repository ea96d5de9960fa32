#include "host/GraphRunner.h"

#include "host/MainUI.h"

GraphRunner::GraphRunner(Graph& graph, GlobalParameters& gp, bool fullResult)
    : graph_(graph), gp_(gp), fullResult_(fullResult), states_(graph.nodes().size()) {
    for (std::size_t i = 0; i < states_.size(); ++i) {
        Graph::Node& node = graph_.nodes()[i];
        node.action->attach(this, static_cast<int>(i));
        states_[i].consumers.resize(static_cast<std::size_t>(node.action->numberOfOutputPins()));
    }
    for (std::size_t i = 0; i < states_.size(); ++i) {
        for (const Graph::Input& input : graph_.nodes()[i].inputs) {
            Link link;
            link.producer = input.producer;
            link.pin = input.pin;
            states_[static_cast<std::size_t>(input.producer)]
                .consumers[static_cast<std::size_t>(input.pin)]
                .emplace_back(static_cast<int>(i), static_cast<int>(states_[i].inputs.size()));
            states_[i].inputs.push_back(std::move(link));
        }
    }
}

GraphRunner::~GraphRunner() {
    for (Graph::Node& node : graph_.nodes()) node.action->attach(nullptr, -1);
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

bool GraphRunner::drainQueues() {
    // Deepest consumer first, so a row it publishes is taken by its own consumer at once.
    const std::vector<int>& order = graph_.topologicalOrder();
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        State& state = states_[static_cast<std::size_t>(*it)];
        if (state.stepping) continue;
        for (Link& link : state.inputs) {
            if (link.queue.empty()) continue;
            if (state.finished) {
                queued_ -= link.queue.size();
                for (Entry& entry : link.queue) release(entry);
                link.queue.clear();
                continue;
            }
            stepNode(*it);
            return true;
        }
    }
    return false;
}

void GraphRunner::stepNode(int node) {
    State& state = states_[static_cast<std::size_t>(node)];
    if (state.finished) return;
    materialiseOutputs(node);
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
    materialiseOutputs(node);
    state.finished = true;
    for (Link& link : state.inputs) release(link.current);
    Graph::Node& graphNode = graph_.nodes()[static_cast<std::size_t>(node)];
    ActionLogScope scope(graphNode.id);
    if (graphNode.action->close()) graphNode.action->failRun();
}

void GraphRunner::materialiseOutputs(int producer) {
    for (const auto& pinConsumers : states_[static_cast<std::size_t>(producer)].consumers) {
        for (const auto& [consumer, linkIndex] : pinConsumers) {
            Link& link = states_[static_cast<std::size_t>(consumer)]
                             .inputs[static_cast<std::size_t>(linkIndex)];
            materialise(link.current);
            for (Entry& entry : link.queue) materialise(entry);
        }
    }
}

void GraphRunner::materialise(Entry& entry) {
    if (!entry.borrowed) return;
    if (pool_.empty()) {
        entry.owned = std::make_unique<RowCopy>();
    } else {
        entry.owned = std::move(pool_.back());
        pool_.pop_back();
    }
    entry.owned->assign(*entry.borrowed);
    entry.borrowed = nullptr;
}

void GraphRunner::release(Entry& entry) {
    entry.borrowed = nullptr;
    if (entry.owned) pool_.push_back(std::move(entry.owned));
}

OneRow* GraphRunner::nextInputRow(ActionItem& consumer, int pin) {
    const int node = indexOf(consumer);
    if (node < 0) return nullptr;
    State& state = states_[static_cast<std::size_t>(node)];
    if (pin < 0 || pin >= static_cast<int>(state.inputs.size())) return nullptr;
    Link& link = state.inputs[static_cast<std::size_t>(pin)];
    release(link.current);
    for (;;) {
        if (!link.queue.empty()) {
            link.current = std::move(link.queue.front());
            link.queue.pop_front();
            --queued_;
            return const_cast<OneRow*>(link.current.row());
        }
        const State& producer = states_[static_cast<std::size_t>(link.producer)];
        if (producer.finished || producer.stepping || failed()) return nullptr;
        stepNode(link.producer);
    }
}

void GraphRunner::publish(ActionItem& producer, int pin) {
    const int node = indexOf(producer);
    if (node < 0) return;
    State& state = states_[static_cast<std::size_t>(node)];
    if (pin < 0 || pin >= static_cast<int>(state.consumers.size())) return;
    const OneRow* row = producer.getOutputRowForOutputPin(pin);
    for (const auto& [consumer, linkIndex] : state.consumers[static_cast<std::size_t>(pin)]) {
        State& consumerState = states_[static_cast<std::size_t>(consumer)];
        if (consumerState.finished) continue;
        Entry entry;
        entry.borrowed = row;
        consumerState.inputs[static_cast<std::size_t>(linkIndex)].queue.push_back(std::move(entry));
        ++queued_;
    }
}

int GraphRunner::inputPinCount(const ActionItem& consumer) const {
    const int node = indexOf(consumer);
    return node < 0 ? 0 : static_cast<int>(states_[static_cast<std::size_t>(node)].inputs.size());
}

bool GraphRunner::mustComputeFull(const ActionItem&) const { return fullResult_; }
