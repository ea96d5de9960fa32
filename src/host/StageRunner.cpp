#include "host/StageRunner.h"

#include <algorithm>

#include "host/BatchChannel.h"
#include "host/MainUI.h"

namespace {
// Rows a consumer may have waiting before the runner steps it out of turn.
constexpr std::size_t kBacklogLimit = 16;
// Nested steps before a request is served by the iterative walk up the chain.
constexpr int kMaxNesting = 48;
// Top-level steps between two progress calls.
constexpr std::size_t kProgressEvery = 0x3FFF;
}  // namespace

StageRunner::StageRunner(Graph& graph, GlobalParameters& gp, bool fullResult,
                         const std::vector<int>& stageOf, int stage,
                         const std::vector<BatchChannel*>& channels, bool ownState)
    : graph_(graph),
      gp_(&gp),
      fullResult_(fullResult),
      states_(graph.nodes().size()),
      stats_(graph.nodes().size()),
      openedAt_(graph.nodes().size()) {
    auto mine = [&](int node) { return stageOf[static_cast<std::size_t>(node)] == stage; };
    nodeCount_ = static_cast<int>(states_.size());
    std::size_t links = 0;
    std::size_t edge = 0;
    for (std::size_t i = 0; i < states_.size(); ++i) {
        Graph::Node& node = graph_.nodes()[i];
        actions_.push_back(node.action.get());
        states_[i].node = static_cast<int>(i);
        states_[i].stats = &stats_[i];
        if (mine(static_cast<int>(i))) {
            node.action->attach(this, static_cast<int>(i));
            states_[i].action = node.action.get();
            states_[i].id = &node.id;
            states_[i].consumers.resize(
                static_cast<std::size_t>(node.action->numberOfOutputPins()));
        }
        for (const Graph::Input& input : node.inputs) {
            const bool cut = channels[edge++] != nullptr;
            if (mine(static_cast<int>(i)) || (cut && mine(input.producer))) ++links;
        }
    }
    const std::vector<int>& order = graph_.topologicalOrder();
    for (std::size_t i = 0; i < order.size(); ++i) {
        states_[static_cast<std::size_t>(order[i])].order = static_cast<int>(i);
        if (mine(order[i])) order_.push_back(order[i]);
    }
    links_.resize(links);  // never resized again: states hold pointers into it
    std::size_t next = 0;
    edge = 0;
    for (std::size_t i = 0; i < states_.size(); ++i) {
        for (const Graph::Input& input : graph_.nodes()[i].inputs) {
            BatchChannel* channel = channels[edge++];
            const bool consumerHere = mine(static_cast<int>(i));
            if (!consumerHere && !(channel && mine(input.producer))) continue;
            Link& link = links_[next++];
            link.consumer = static_cast<int>(i);
            link.producer = input.producer;
            link.pin = input.pin;
            link.channel = channel;
            link.remoteIn = channel && consumerHere;
            link.producerState = &states_[static_cast<std::size_t>(input.producer)];
            link.consumerStats = &stats_[i];
            if (consumerHere) states_[i].inputs.push_back(&link);
            if (!mine(input.producer)) continue;
            State& producer = states_[static_cast<std::size_t>(input.producer)];
            producer.consumers[static_cast<std::size_t>(input.pin)].push_back(&link);
            if (channel) producer.remoteOut = &link;
        }
    }
    for (int i : order_) {
        bool readHere = false;
        for (const auto& pinConsumers : states_[static_cast<std::size_t>(i)].consumers)
            for (const Link* link : pinConsumers) readHere = readHere || !link->channel;
        if (!readHere) drivers_.push_back(i);
        if (graph_.nodes()[static_cast<std::size_t>(i)].inputs.empty()) sources_.push_back(i);
        for (const Link* link : states_[static_cast<std::size_t>(i)].inputs)
            if (link->remoteIn && (remoteConsumers_.empty() || remoteConsumers_.back() != i))
                remoteConsumers_.push_back(i);
    }
    feedsOneStage_ = drivers_.size() == 1 &&
                     states_[static_cast<std::size_t>(drivers_.front())].remoteOut != nullptr;
    if (ownState) {
        ownGp_ = std::make_unique<GlobalParameters>();
        ownGp_->copySettingsFrom(gp);
        ownGp_->setRunningState(gp.runningState());
        gp_ = ownGp_.get();
        savedGp_.resize(states_.size(), nullptr);
        for (int i : order_) {
            ActionItem& action = *actions_[static_cast<std::size_t>(i)];
            savedGp_[static_cast<std::size_t>(i)] = action.globalParameters();
            action.setGlobalParameters(gp_);
        }
    }
    completions_.reset(new std::atomic<float>[sources_.size()]);
    for (std::size_t i = 0; i < sources_.size(); ++i) completions_[i].store(-1.0f);
    markLeanLinks();
}

void StageRunner::markLeanLinks() {
    // A node is chain-fed when every input comes from a chain-fed producer with no other
    // consumer; sources are chain-fed. The edges out of chain-fed producers with a single
    // consumer are lean.
    // A channel from another stage feeds like a source.
    std::vector<char> chainFed(states_.size(), 0);
    for (int i : order_) {
        const State& state = states_[static_cast<std::size_t>(i)];
        bool fed = true;
        for (const Link* link : state.inputs)
            fed = fed && (link->remoteIn ||
                          (chainFed[static_cast<std::size_t>(link->producer)] &&
                           states_[static_cast<std::size_t>(link->producer)].leanOut == link));
        chainFed[static_cast<std::size_t>(i)] = fed;
        // Mark the node's single outgoing link, if it has exactly one.
        Link* only = nullptr;
        std::size_t outgoing = 0;
        for (const auto& pinConsumers : state.consumers) {
            outgoing += pinConsumers.size();
            if (!pinConsumers.empty()) only = pinConsumers.front();
        }
        if (fed && outgoing == 1 && !only->channel) {
            only->lean = true;
            states_[static_cast<std::size_t>(i)].leanOut = only;
            lean_ = true;
        }
    }
}

void StageRunner::endLeanPath() {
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

StageRunner::~StageRunner() {
    for (int i : order_) {
        ActionItem& action = *actions_[static_cast<std::size_t>(i)];
        action.attach(nullptr, -1);
        if (ownGp_) action.setGlobalParameters(savedGp_[static_cast<std::size_t>(i)]);
    }
}

void StageRunner::divert(int level, const QString& actionId, const QString& text) {
    Link& out = *states_[static_cast<std::size_t>(drivers_.front())].remoteOut;
    if (out.channel->addNote(RowBatch::Note{0, level, actionId, text, closing_})) return;
    scope_->setDiverter(nullptr);
    MainUI::addLogFrom(level, actionId, text);
    scope_->setDiverter(this);
}

int StageRunner::indexOf(const ActionItem& action) const {
    // An action reaches the runner through the exchange it was attached to, which gave it its
    // slot: only a detached action (slot -1) has none.
    const int slot = action.exchangeSlot();
    return static_cast<unsigned>(slot) < static_cast<unsigned>(nodeCount_) ? slot : -1;
}

bool StageRunner::stoppingIn(GlobalParameters::RunningState state) const {
    // Stopping (a stop request), Stopped and Failed all end the run. After a failure a stage
    // first takes every row that reached it from another stage, as it would have on one
    // thread, where an upstream row is always consumed before the next one is made.
    if (state != GlobalParameters::Failed) return true;
    for (int node : remoteConsumers_) {
        if (states_[static_cast<std::size_t>(node)].finished) continue;
        for (const Link* link : states_[static_cast<std::size_t>(node)].inputs)
            if (link->remoteIn && !link->remoteEnded) return false;
    }
    return true;
}

void StageRunner::addCompletions(double& sum, int& count) const {
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        const float c = completions_[i].load(std::memory_order_relaxed);
        if (c >= 0) sum += c, ++count;
    }
}

void StageRunner::updateProgress() {
    std::uint64_t rows = 0;
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        const int node = sources_[i];
        rows += stats_[static_cast<std::size_t>(node)].rowsOut;
        completions_[i].store(actions_[static_cast<std::size_t>(node)]->computeCompletion(),
                              std::memory_order_relaxed);
    }
    sourceRows_.store(rows, std::memory_order_relaxed);
}

bool StageRunner::initNode(int node) {
    Graph::Node& graphNode = graph_.nodes()[static_cast<std::size_t>(node)];
    scope_->setActionId(graphNode.id);
    states_[static_cast<std::size_t>(node)].initialised = true;
    openedAt_[static_cast<std::size_t>(node)] = std::chrono::steady_clock::now();
    if (graphNode.action->init()) return false;
    graphNode.action->start();
    return true;
}

void StageRunner::stepToEnd() {
    stepping_ = true;
    if (feedsOneStage_ && ownGp_) scope_->setDiverter(this);
    std::size_t steps = 0;
    auto countStep = [&] {
        if ((++steps & kProgressEvery) == 0 && trackProgress_) {
            updateProgress();
            if (onProgress) onProgress();
        }
    };
    // A driver whose rows go to another stage is done when that consumer is.
    auto ended = [](const State& state) {
        return state.finished || (state.remoteOut && state.remoteOut->remoteGone);
    };
    if (drivers_.size() == 1) {
        // The common case (a chain, or a tree into one sink) without the loop over drivers.
        const int driver = drivers_.front();
        const State& state = states_[static_cast<std::size_t>(driver)];
        while (!stopping()) {
            if (queued_ > 0 && drainQueues()) continue;
            if (ended(state)) break;
            stepNode(driver);
            countStep();
        }
        return;
    }
    while (!stopping()) {
        if (queued_ > 0 && drainQueues()) continue;
        bool anyDriverLeft = false;
        for (int driver : drivers_) {
            if (ended(states_[static_cast<std::size_t>(driver)])) continue;
            anyDriverLeft = true;
            stepNode(driver);
            if (stopping()) break;
        }
        if (!anyDriverLeft) break;
        countStep();
    }
}

void StageRunner::closeAll() {
    closing_ = true;
    for (int i : order_) closeNode(i);
    if (trackProgress_) updateProgress();
    if (scope_) scope_->setDiverter(nullptr);
}

void StageRunner::closeNode(int node) {
    if (states_[static_cast<std::size_t>(node)].initialised) finish(node);
}

bool StageRunner::canStepNow(int node) const {
    const State& state = states_[static_cast<std::size_t>(node)];
    if (state.finished || state.stepping) return false;
    // A consumer whose other producer is mid-step could not get that producer's rows now.
    for (const Link* link : state.inputs)
        if (states_[static_cast<std::size_t>(link->producer)].stepping) return false;
    return true;
}

bool StageRunner::drainQueues() {
    // Deepest consumer first, so a row it publishes is taken by its own consumer at once.
    for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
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

void StageRunner::relieveBacklog(int producer) {
    if (queued_ < kBacklogLimit) return;  // no edge can hold that many
    for (const auto& pinConsumers : states_[static_cast<std::size_t>(producer)].consumers) {
        for (Link* link : pinConsumers) {
            while (link->queue.size() >= kBacklogLimit && canStepNow(link->consumer) && !stopping())
                stepNode(link->consumer);
            if (states_[static_cast<std::size_t>(link->consumer)].finished) discardQueue(*link);
        }
    }
}

inline void StageRunner::stepNode(int node) {
    State& state = states_[static_cast<std::size_t>(node)];
    if (!state.finished) stepUnfinished(state);
}

inline void StageRunner::stepUnfinished(State& state) {
    if (!borrowed_.empty()) keepRowsBefore(state.node);
    const QString& previousId = scope_->actionId();
    scope_->setActionId(*state.id);
    state.stepping = true;
    ++depth_;
    const bool done = state.action->step();
    --depth_;
    state.stepping = false;
    scope_->setActionId(previousId);
    if (done) finish(state.node);
}

void StageRunner::finish(int node) {
    State& state = states_[static_cast<std::size_t>(node)];
    if (state.finished) return;
    if (lean_) endLeanPath();
    // Rows the action published last must survive its close.
    keepRowsBefore(node);
    state.finished = true;
    for (Link* link : state.inputs) {
        if (link->remoteIn) {
            link->channel->leave(link->batch, gp_->runningState());
            link->batch = nullptr;
            continue;
        }
        releaseView(*link);
        discardQueue(*link);
    }
    if (Link* out = state.remoteOut)
        out->channel->close(
            *actions_[static_cast<std::size_t>(node)]->getOutputRowForOutputPin(out->pin),
            gp_->runningState() == GlobalParameters::Failed);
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

void StageRunner::keepRowsBefore(int node) {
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

void StageRunner::keepLink(Link& link) {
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

inline void StageRunner::updateBorrowed(Link& link) {
    const bool borrowed = link.viewBorrowed || (!link.queue.empty() && !link.queue.back().copy);
    if (borrowed != (link.borrowedAt >= 0)) toggleBorrowed(link, borrowed);
}

void StageRunner::toggleBorrowed(Link& link, bool borrowed) {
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

RowCopy* StageRunner::takeCopy() {
    if (freeCopies_.empty()) {
        copies_.push_back(std::make_unique<RowCopy>());
        return copies_.back().get();
    }
    RowCopy* copy = freeCopies_.back();
    freeCopies_.pop_back();
    return copy;
}

void StageRunner::releaseView(Link& link) {
    if (link.viewCopy) {
        freeCopies_.push_back(link.viewCopy);
        link.viewCopy = nullptr;
    }
    if (link.viewBorrowed) {
        link.viewBorrowed = false;
        updateBorrowed(link);
    }
}

void StageRunner::discardQueue(Link& link) {
    queued_ -= link.queue.size();
    while (!link.queue.empty()) {
        const Entry entry = link.queue.pop_front();
        if (entry.copy) freeCopies_.push_back(entry.copy);
    }
    updateBorrowed(link);
}

void StageRunner::climbAndStep(Link& link) {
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
        if (state.inputs.size() == 1 && !state.inputs.front()->remoteIn) {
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

OneRow* StageRunner::nextInputRow(ActionItem& consumer, int pin) {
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
    return nextQueuedRow(link);
}

OneRow* StageRunner::nextQueuedRow(Link& link) {
    if (link.remoteIn) return nextRemoteRow(link);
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
    ++link.consumerStats->rowsIn;
    link.viewCopy = entry.copy;
    link.viewBorrowed = entry.copy == nullptr;
    updateBorrowed(link);
    return &link.view;
}

inline OneRow* StageRunner::nextLeanRow(Link& link) {
    link.viewBorrowed = false;  // the consumer let go of its row
    State& producer = *link.producerState;
    while (!link.arrived) {
        if (producer.finished || producer.stepping || stopping()) return nullptr;
        if (depth_ >= kMaxNesting) {
            endLeanPath();
            return nullptr;
        }
        stepUnfinished(producer);
        if (!link.lean) return nullptr;
    }
    link.view.copyFrom(*link.arrived);
    link.arrived = nullptr;
    ++link.consumerStats->rowsIn;
    link.viewBorrowed = true;  // only tracked once the lean path ends
    return &link.view;
}

OneRow* StageRunner::nextRemoteRow(Link& link) {
    // The batch goes back once its consumer asks past its last row: this happens within the
    // consumer's step, before which later actions' rows pointing into it were kept.
    if (link.batch) ++link.batchRow;
    // A batch may hold notes and no rows (what was logged after the last row).
    while (!link.batch || link.batchRow >= link.batch->size()) {
        if (link.remoteEnded) return nullptr;
        if (link.batch && link.batch->hasNotes()) link.batch->deliverNotes(link.batch->size());
        link.batch = link.channel->receive(link.batch);
        link.batchRow = 0;
        if (!link.batch) {
            if (std::shared_ptr<const RowLayout> layout = link.channel->closingLayout()) {
                link.remoteEnded = true;
                link.remoteColumns.setLayout(std::move(layout));
                // The producer's failure reaches this stage now, after its last row.
                if (link.channel->endedInFailure()) gp_->setRunningState(GlobalParameters::Failed);
            }
            return nullptr;
        }
    }
    if (link.batch->hasNotes()) link.batch->deliverNotes(link.batchRow);
    link.batch->show(link.batchRow, link.view);
    ++link.consumerStats->rowsIn;
    return &link.view;
}

bool StageRunner::fill(Link& link) {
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

void StageRunner::publish(ActionItem& producer, int pin) {
    const int node = indexOf(producer);
    if (node < 0) return;
    State& state = states_[static_cast<std::size_t>(node)];
    if (static_cast<unsigned>(pin) >= state.consumers.size()) return;
    ++state.stats->rowsOut;
    Link* lean = state.leanOut;
    if (lean && lean->pin == pin && !lean->arrived) {
        lean->arrived = producer.getOutputRowForOutputPin(pin);
        return;
    }
    publishQueued(state, producer.getOutputRowForOutputPin(pin), pin);
}

void StageRunner::publishQueued(State& state, const OneRow* row, int pin) {
    if (const Link* lean = state.leanOut) {
        if (lean->pin != pin) return;  // nobody reads that pin
        endLeanPath();                 // a second row in one step: queue them
    }
    if (Link* remote = state.remoteOut) {
        if (remote->pin == pin && !remote->remoteGone && !remote->channel->append(*row)) {
            remote->remoteGone = true;
            // A consumer that left because its part of the run stopped or failed takes this
            // stage along, as one thread would have.
            const GlobalParameters::RunningState left = remote->channel->consumerLeftIn();
            if (left == GlobalParameters::Failed) gp_->setRunningState(left);
            if (left == GlobalParameters::Stopping) gp_->requestStop();
        }
        return;
    }
    for (Link* link : state.consumers[static_cast<std::size_t>(pin)]) {
        if (states_[static_cast<std::size_t>(link->consumer)].finished) continue;
        link->queue.push_back(Entry{row, nullptr});
        if (link->borrowedAt < 0) toggleBorrowed(*link, true);
        if (++queued_ > peakQueued_) peakQueued_ = queued_;
    }
}

int StageRunner::inputPinCount(const ActionItem& consumer) const {
    const int node = indexOf(consumer);
    return node < 0 ? 0 : static_cast<int>(states_[static_cast<std::size_t>(node)].inputs.size());
}

const OneRow* StageRunner::inputPinProducerRow(const ActionItem& consumer, int pin) const {
    const int node = indexOf(consumer);
    if (node < 0) return nullptr;
    const State& state = states_[static_cast<std::size_t>(node)];
    if (pin < 0 || pin >= static_cast<int>(state.inputs.size())) return nullptr;
    const Link& link = *state.inputs[static_cast<std::size_t>(pin)];
    // While the stages run, a producer in another stage changes its row on its own thread:
    // show the columns it closed with, else those of the last row that came.
    if (link.remoteIn && stepping_) return link.remoteEnded ? &link.remoteColumns : &link.view;
    return actions_[static_cast<std::size_t>(link.producer)]->getOutputRowForOutputPin(link.pin);
}

bool StageRunner::mustComputeFull(const ActionItem&) const {
    return fullResult_;
}
