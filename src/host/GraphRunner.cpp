#include "host/GraphRunner.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "host/MainUI.h"
#include "host/StagePlan.h"

namespace {
// Rows per batch crossing between two stages, and batches waiting per channel at most.
constexpr std::size_t kBatchRows = 256;
constexpr std::size_t kChannelBatches = 8;
// Plan weights: sources and sinks (actions without output pins) read, write or convert every
// value; the actions between them mostly hand pointers on, and so does a writer that passes
// its rows on (its own threads encode them). Copying a row to another thread costs about one
// such action.
constexpr int kEndWeight = 4;
constexpr int kMiddleWeight = 1;
constexpr int kCrossingWeight = 1;
// How often the calling thread looks at the running state and the progress of the stages.
constexpr std::chrono::milliseconds kWatchEvery(50);
}  // namespace

GraphRunner::GraphRunner(Graph& graph, GlobalParameters& gp, bool fullResult)
    : graph_(graph), gp_(gp), fullResult_(fullResult), stats_(graph.nodes().size()) {}

GraphRunner::~GraphRunner() = default;

void GraphRunner::plan() {
    const std::vector<Graph::Node>& nodes = graph_.nodes();
    const int n = static_cast<int>(nodes.size());
    std::vector<StagePlan::Edge> edges;
    for (int i = 0; i < n; ++i)
        for (const Graph::Input& input : nodes[static_cast<std::size_t>(i)].inputs)
            edges.push_back({input.producer, i});
    // A preview reads a few rows: threads would only read ahead.
    const int threads = fullResult_ ? std::max(1, gp_.defaultThreadCount()) : 1;
    stageOf_.assign(nodes.size(), 0);
    std::vector<BatchChannel*> channels(edges.size(), nullptr);
    int stageCount = 1;
    if (threads > 1) {
        std::vector<int> weights(nodes.size(), kMiddleWeight);
        for (std::size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i].inputs.empty() || nodes[i].action->numberOfOutputPins() == 0)
                weights[i] = kEndWeight;
        const StagePlan plan(n, edges, weights, threads, kCrossingWeight);
        stageOf_ = plan.stageOf();
        stageCount = plan.stageCount();
        for (std::size_t e = 0; e < edges.size(); ++e) {
            if (!plan.cut()[e]) continue;
            channels_.push_back(std::make_unique<BatchChannel>(kBatchRows, kChannelBatches));
            channels[e] = channels_.back().get();
        }
    }
    // Threads the stages leave free go to actions' own helpers; the stages copy the setting.
    gp_.setSpareThreads(std::max(0, threads - stageCount));
    for (int s = 0; s < stageCount; ++s)
        stages_.push_back(std::make_unique<StageRunner>(graph_, gp_, fullResult_, stageOf_, s,
                                                        channels, stageCount > 1));
}

bool GraphRunner::run() {
    // A stop requested before the run began still holds.
    if (gp_.runningState() != GlobalParameters::Stopping)
        gp_.setRunningState(GlobalParameters::Running);
    plan();
    const bool ok = stages_.size() == 1 ? runOnThisThread() : runStages();
    collectStats();
    ran_ = true;
    return ok;
}

bool GraphRunner::runOnThisThread() {
    // One scope for the whole run, re-tagged with the stepping action's id: no thread-local
    // lookup per step.
    static const QString kNoAction;
    ActionLogScope scope(kNoAction);
    StageRunner& stage = *stages_.front();
    stage.setLogScope(&scope);
    stage.setTrackProgress(static_cast<bool>(onProgress));
    stage.onProgress = onProgress;
    bool initFailed = false;
    for (int i : graph_.topologicalOrder()) {
        if (!stage.initNode(i)) {
            initFailed = true;
            break;
        }
    }
    if (!initFailed) stage.stepToEnd();

    // Writers look at the state when closed: a stopped run leaves their files incomplete.
    if (gp_.runningState() == GlobalParameters::Stopping) {
        cancelled_ = true;
        gp_.setRunningState(GlobalParameters::Stopped);
    }
    stage.closeAll();
    stage.setLogScope(nullptr);
    if (onProgress) onProgress();
    const bool ok = !cancelled_ && !initFailed && gp_.runningState() != GlobalParameters::Failed;
    if (ok) gp_.setRunningState(GlobalParameters::Stopped);
    return ok;
}

bool GraphRunner::runStages() {
    static const QString kNoAction;
    bool initFailed = false;
    {
        ActionLogScope scope(kNoAction);
        for (const auto& stage : stages_) {
            stage->setLogScope(&scope);
            stage->setTrackProgress(true);
        }
        for (int i : graph_.topologicalOrder()) {
            if (!stageOf(i).initNode(i)) {
                initFailed = true;
                break;
            }
        }
        if (initFailed) {
            // Nothing has crossed a channel yet: close everything here, upstream first.
            for (const auto& stage : stages_)
                if (stage->state().runningState() == GlobalParameters::Failed)
                    gp_.setRunningState(GlobalParameters::Failed);
            for (const auto& stage : stages_) stage->state().setRunningState(gp_.runningState());
            for (int i : graph_.topologicalOrder()) stageOf(i).closeNode(i);
            for (const auto& stage : stages_) stage->setLogScope(nullptr);
            return false;
        }
        for (const auto& stage : stages_) stage->setLogScope(nullptr);
    }

    std::mutex mutex;
    std::condition_variable ended;
    std::size_t running = stages_.size();
    std::vector<std::thread> threads;
    threads.reserve(stages_.size());
    auto stageThread = [this, &mutex, &ended, &running](StageRunner* stage) {
        ActionLogScope scope(kNoAction);
        stage->setLogScope(&scope);
        // No exception leaves the thread: it fails the run, and the stage still closes.
        auto guarded = [&](void (StageRunner::*work)()) {
            try {
                (stage->*work)();
            } catch (const std::exception& e) {
                MainUI::addLog(1, QStringLiteral("internal error: %1").arg(e.what()));
                stage->state().setRunningState(GlobalParameters::Failed);
                gp_.setRunningState(GlobalParameters::Failed);
            } catch (...) {
                MainUI::addLog(1, QStringLiteral("internal error"));
                stage->state().setRunningState(GlobalParameters::Failed);
                gp_.setRunningState(GlobalParameters::Failed);
            }
        };
        guarded(&StageRunner::stepToEnd);
        // A failure of a stage that does not only feed another one fails the run now.
        if (!stage->feedsOneStage() && stage->state().runningState() == GlobalParameters::Failed)
            gp_.setRunningState(GlobalParameters::Failed);
        guarded(&StageRunner::closeAll);
        stage->setLogScope(nullptr);
        std::lock_guard<std::mutex> lock(mutex);
        --running;
        ended.notify_all();
    };
    bool aborted = false;
    std::size_t started = 0;
    for (; started < stages_.size(); ++started) {
        try {
            threads.emplace_back(stageThread, stages_[started].get());
        } catch (const std::system_error& e) {
            // A stage without a thread never serves its channels: stop the others at once.
            MainUI::addLog(1, QStringLiteral("cannot start a thread for the run: %1")
                                  .arg(QString::fromLocal8Bit(e.what())));
            gp_.setRunningState(GlobalParameters::Failed);
            for (const auto& stage : stages_) stage->state().setRunningState(gp_.runningState());
            for (const auto& channel : channels_) channel->abort();
            aborted = true;
            std::lock_guard<std::mutex> lock(mutex);
            running -= stages_.size() - started;
            break;
        }
    }

    // Watch the stages' states and the run's: a stop request anywhere stops every stage and
    // wakes those that wait on a channel; a failure that counts (see StageRunner) fails every
    // stage, each of which first takes the rows that reached it.
    std::unique_lock<std::mutex> lock(mutex);
    while (running > 0) {
        ended.wait_for(lock, kWatchEvery);
        watchStates(aborted);
        if (onProgress && running > 0) {
            lock.unlock();
            onProgress();
            lock.lock();
        }
    }
    lock.unlock();
    for (std::thread& thread : threads) thread.join();
    watchStates(aborted);  // what the stages' closing did
    if (started < stages_.size()) {
        ActionLogScope scope(kNoAction);
        for (std::size_t i = started; i < stages_.size(); ++i) {
            stages_[i]->setLogScope(&scope);
            stages_[i]->closeAll();
            stages_[i]->setLogScope(nullptr);
        }
    }

    if (gp_.runningState() == GlobalParameters::Stopping) {
        cancelled_ = true;
        gp_.setRunningState(GlobalParameters::Stopped);
    }
    if (onProgress) onProgress();
    const bool ok = !cancelled_ && gp_.runningState() != GlobalParameters::Failed;
    if (ok) gp_.setRunningState(GlobalParameters::Stopped);
    return ok;
}

void GraphRunner::watchStates(bool& aborted) {
    for (const auto& stage : stages_) {
        const GlobalParameters::RunningState state = stage->state().runningState();
        if (state == GlobalParameters::Stopping) gp_.requestStop();
        if (state == GlobalParameters::Failed && !stage->feedsOneStage())
            gp_.setRunningState(GlobalParameters::Failed);
    }
    const GlobalParameters::RunningState run = gp_.runningState();
    if (run == GlobalParameters::Failed) {
        for (const auto& stage : stages_) stage->state().setRunningState(GlobalParameters::Failed);
    } else if (run >= GlobalParameters::Stopping) {
        for (const auto& stage : stages_) stage->state().requestStop();
        if (!aborted)
            for (const auto& channel : channels_) channel->abort();
        aborted = true;
    }
}

void GraphRunner::collectStats() {
    for (std::size_t i = 0; i < stats_.size(); ++i)
        stats_[i] = stageOf(static_cast<int>(i)).actionStats()[i];
}

std::size_t GraphRunner::peakQueuedRows() const {
    std::size_t rows = 0;
    for (const auto& stage : stages_) rows += stage->peakQueuedRows();
    for (const auto& channel : channels_) rows += channel->peakQueuedRows();
    return rows;
}

std::size_t GraphRunner::channelBoundRows() const {
    return kBatchRows * kChannelBatches;
}

std::uint64_t GraphRunner::sourceRows() const {
    std::uint64_t rows = 0;
    if (ran_) {
        for (std::size_t i = 0; i < stats_.size(); ++i)
            if (graph_.nodes()[i].inputs.empty()) rows += stats_[i].rowsOut;
        return rows;
    }
    for (const auto& stage : stages_) rows += stage->sourceRows();
    return rows;
}

double GraphRunner::sourceCompletion() const {
    double sum = 0;
    int count = 0;
    for (const auto& stage : stages_) stage->addCompletions(sum, count);
    return count ? sum / count : 0.0;
}
