#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "host/Graph.h"
#include "host/GraphRunner.h"
#include "host/MainUI.h"
#include "host/RowBuffer.h"

namespace {

// Test actions. Each records what happened to it in a shared journal; actions of a threaded
// run close on their stages' threads.
struct Journal {
    std::mutex mutex;
    std::vector<QString> closed;
    // The running state each action saw when it closed.
    std::map<QString, GlobalParameters::RunningState> stateAtClose;
};

class TestAction : public ActionItem {
  public:
    TestAction(const XMLNode& node, Journal& journal)
        : ActionItem(node, nullptr), journal_(journal) {}
    QString getTypeName() const override { return getName(); }
    QString getName() const { return node().getName(); }
    void save(QTextStream& out) override {
        saveAI(out, getTypeName(), 1.0);
        out << "/>\n";
    }
    ActionItem* newInstance(XMLNode, GlobalParameters*) const override { return nullptr; }
    bool close() override {
        std::lock_guard<std::mutex> lock(journal_.mutex);
        journal_.closed.push_back(hostId());
        journal_.stateAtClose[hostId()] = globalParameters()->runningState();
        return false;
    }
    void start() override {
        stepFunction = [](ActionItem* self) { return static_cast<TestAction*>(self)->stepOnce(); };
    }
    virtual bool stepOnce() = 0;

  protected:
    int attr(const char* name, int def) const {
        return xmltoi(node().getAttribute(QString::fromLatin1(name)), def);
    }
    Journal& journal_;
};

// Emits keys 0..rows-1 with a text column "row<k>"; its text buffer is rewritten every row,
// so a consumer that kept a stale pointer would see another row's text.
class Source : public TestAction {
  public:
    Source(const XMLNode& node, Journal& journal) : TestAction(node, journal) {
        declareInputPins(0, 0);
    }
    bool init() override {
        OneRow* out = getOutputRowForOutputPin(0);
        out->setNumberOfColumns(2);
        out->setColName(0, QStringLiteral("k"));
        out->setMetaType(0, MetaInfo('K'));
        out->setColName(1, QStringLiteral("t"));
        out->setMetaType(1, MetaInfo('U'));
        return false;
    }
    bool stepOnce() override {
        if (next_ == attr("rows", 0)) return true;
        if (next_ == attr("failAt", -1)) {
            MainUI::addLog(1, QStringLiteral("source failed"));
            failRun();
            return true;
        }
        buffer_.reset();
        OneRow* out = getOutputRowForOutputPin(0);
        out->setCol(0, buffer_.bytesFromKey(static_cast<std::uint32_t>(next_)));
        out->setCol(1, buffer_.bytesFromQString(QStringLiteral("row%1").arg(next_)));
        ++next_;
        setRowReadyForOutput(0);
        return false;
    }

  private:
    int next_ = 0;
    RowBuffer buffer_;
};

// Sends rows whose key is a multiple of `every` to pin 0, the others to pin 1 (by pointer).
class Splitter : public TestAction {
  public:
    Splitter(const XMLNode& node, Journal& journal) : TestAction(node, journal) {
        setNumberOfOutputPins(2);
        declareInputPins(1, 1);
    }
    bool stepOnce() override {
        const OneRow* in = getNextRowFromInPin(0);
        if (!in) return true;
        const int pin = in->colAsKey(0) % static_cast<std::uint32_t>(attr("every", 2)) == 0 ? 0 : 1;
        getOutputRowForOutputPin(pin)->copyFrom(*in);
        setRowReadyForOutput(pin);
        return false;
    }
};

// Hands every input row on unchanged (by pointer); fails the run at row `failAt` if given.
class Pass : public TestAction {
  public:
    using TestAction::TestAction;
    bool stepOnce() override {
        const OneRow* in = getNextRowFromInPin(0);
        if (!in) return true;
        if (passed_++ == attr("failAt", -1)) return fail(QStringLiteral("pass failed"));
        getOutputRowForOutputPin(0)->copyFrom(*in);
        setRowReadyForOutput(0);
        return false;
    }

  private:
    int passed_ = 0;
};

// Emits keys 0, 1, 2, ... (`rows` of them, endless when -1): a fast producer.
class Counter : public TestAction {
  public:
    Counter(const XMLNode& node, Journal& journal) : TestAction(node, journal) {
        declareInputPins(0, 0);
    }
    bool init() override {
        OneRow* out = getOutputRowForOutputPin(0);
        out->setNumberOfColumns(1);
        out->setColName(0, QStringLiteral("k"));
        out->setMetaType(0, MetaInfo('K'));
        out->setCol(0, &key_);
        rows_ = attr("rows", -1);
        return false;
    }
    bool stepOnce() override {
        if (rows_ >= 0 && next_ == static_cast<std::uint32_t>(rows_)) return true;
        key_ = next_++;
        setRowReadyForOutput(0);
        return false;
    }

  private:
    std::uint32_t key_ = 0;
    std::uint32_t next_ = 0;
    int rows_ = -1;
};

// Counts rows and checks that their keys come 0, 1, 2, ...; naps 1 ms every `napEvery` rows
// (a slow consumer), fails the run at row `failAt` or asks it to stop (as an interrupt would)
// at row `stopAt`.
class Tally : public TestAction {
  public:
    using TestAction::TestAction;
    std::uint64_t rows = 0;
    bool inOrder = true;
    bool stepOnce() override {
        const OneRow* in = getNextRowFromInPin(0);
        if (!in) return true;
        inOrder = inOrder && in->colAsKey(0) == static_cast<std::uint32_t>(rows);
        const int at = static_cast<int>(rows++);
        if (at == attr("failAt", -1)) return fail(QStringLiteral("tally failed"));
        if (at == attr("stopAt", -1)) globalParameters()->requestStop();
        const int napEvery = attr("napEvery", 0);
        if (napEvery > 0 && at % napEvery == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return false;
    }
};

// Reads one row from each input pin in turn per step and records "key:text" of each.
class Collector : public TestAction {
  public:
    using TestAction::TestAction;
    std::vector<QString> seen;
    bool stepOnce() override {
        bool any = false;
        std::vector<const OneRow*> rows;
        for (int pin = 0; pin < numberOfInputPins(); ++pin)
            rows.push_back(getNextRowFromInPin(pin));
        // Read only after all pins were asked: earlier rows must still be intact.
        for (const OneRow* row : rows) {
            if (!row) continue;
            any = true;
            seen.push_back(QStringLiteral("%1:%2").arg(row->colAsKey(0)).arg(row->colAsQString(1)));
        }
        return !any;
    }
};

struct Fixture {
    Journal journal;
    std::map<QString, Collector*> collectors;
    std::map<QString, Tally*> tallies;
    GlobalParameters gp;
    std::unique_ptr<Graph> graph;

    // The runner uses up to `threads` threads.
    explicit Fixture(const char* xml, int threads = 1) {
        gp.setDefaultThreadCount(threads);
        QString error;
        const XMLNode root = XMLNode::parseString(QString::fromLatin1(xml), &error);
        graph = Graph::load(
            root, QStringLiteral("test.xml"), gp,
            [this](const QString& type, const XMLNode& element, GlobalParameters*) {
                std::unique_ptr<ActionItem> action;
                if (type == QLatin1String("Source"))
                    action = std::make_unique<Source>(element, journal);
                if (type == QLatin1String("Splitter"))
                    action = std::make_unique<Splitter>(element, journal);
                if (type == QLatin1String("Pass"))
                    action = std::make_unique<Pass>(element, journal);
                if (type == QLatin1String("Counter"))
                    action = std::make_unique<Counter>(element, journal);
                if (type == QLatin1String("Tally")) {
                    auto tally = std::make_unique<Tally>(element, journal);
                    tallies[element.getAttribute(QStringLiteral("id"))] = tally.get();
                    action = std::move(tally);
                }
                if (type == QLatin1String("Collector")) {
                    auto collector = std::make_unique<Collector>(element, journal);
                    collectors[element.getAttribute(QStringLiteral("id"))] = collector.get();
                    action = std::move(collector);
                }
                return action;
            },
            &error);
        EXPECT_TRUE(graph) << error.toStdString();
    }
};

std::vector<QString> expectedRows(int from, int to, int step) {
    std::vector<QString> rows;
    for (int k = from; k < to; k += step) rows.push_back(QStringLiteral("%1:row%1").arg(k));
    return rows;
}

TEST(GraphRunnerTest, LinearChainHandsRowsOnWithoutQueueing) {
    Fixture f("<Graph><Source id='s' rows='1000'/><Collector id='c' in='s'/></Graph>");
    GraphRunner runner(*f.graph, f.gp);
    EXPECT_TRUE(runner.run());
    EXPECT_EQ(f.collectors["c"]->seen, expectedRows(0, 1000, 1));
    EXPECT_LE(runner.peakQueuedRows(), 1u);
    EXPECT_EQ(f.journal.closed, (std::vector<QString>{QStringLiteral("s"), QStringLiteral("c")}));
}

TEST(GraphRunnerTest, RowsHeldByAConsumerSurviveTheProducersNextStep) {
    // The collector holds its pin-0 row while asking pin 1, which steps the same splitter.
    Fixture f(
        "<Graph><Source id='s' rows='100'/><Splitter id='p' in='s'/>"
        "<Collector id='c' in='p:0,p:1'/></Graph>");
    GraphRunner runner(*f.graph, f.gp);
    EXPECT_TRUE(runner.run());
    std::vector<QString> expected;
    for (int k = 0; k < 100; k += 2) {
        expected.push_back(QStringLiteral("%1:row%1").arg(k));
        expected.push_back(QStringLiteral("%1:row%1").arg(k + 1));
    }
    EXPECT_EQ(f.collectors["c"]->seen, expected);
}

TEST(GraphRunnerTest, ChainsOfUnequalLengthIntoOneActionKeepTheirHeldRows) {
    // Two plain chains: the collector holds its pin-0 row while pin 1's chain steps, and the
    // shorter chain ends while a row of the longer one is held.
    Fixture f(
        "<Graph><Source id='a' rows='30'/><Pass id='pa' in='a'/>"
        "<Source id='b' rows='50'/><Pass id='pb' in='b'/><Pass id='pb2' in='pb'/>"
        "<Collector id='c' in='pa,pb2'/></Graph>");
    GraphRunner runner(*f.graph, f.gp);
    EXPECT_TRUE(runner.run());
    std::vector<QString> expected;
    for (int k = 0; k < 50; ++k) {
        if (k < 30) expected.push_back(QStringLiteral("%1:row%1").arg(k));
        expected.push_back(QStringLiteral("%1:row%1").arg(k));
    }
    EXPECT_EQ(f.collectors["c"]->seen, expected);
    EXPECT_EQ(f.journal.closed.size(), 6u);
}

TEST(GraphRunnerTest, FanOutAndSkewedPinsKeepEveryRowWithBoundedQueues) {
    Fixture f(
        "<Graph><Source id='s' rows='100000'/><Splitter id='p' in='s' every='1000'/>"
        "<Collector id='rare' in='p:0'/><Collector id='most' in='p:1'/>"
        "<Collector id='all' in='s'/></Graph>");
    GraphRunner runner(*f.graph, f.gp);
    EXPECT_TRUE(runner.run());
    EXPECT_EQ(f.collectors["rare"]->seen, expectedRows(0, 100000, 1000));
    EXPECT_EQ(f.collectors["most"]->seen.size(), 99900u);
    EXPECT_EQ(f.collectors["all"]->seen, expectedRows(0, 100000, 1));
    // A small constant per edge, not a share of the 100,000 rows.
    EXPECT_LE(runner.peakQueuedRows(), 64u);
}

TEST(GraphRunnerTest, AVeryLongChainRunsInBoundedStackAndMemory) {
    // Far deeper than the stack could hold one nested step per action.
    constexpr int kChain = 20000;
    QByteArray xml = "<Graph><Source id='s' rows='50'/>";
    for (int i = 0; i < kChain; ++i)
        xml += "<Pass id='p" + QByteArray::number(i) + "' in='" +
               (i == 0 ? QByteArray("s") : "p" + QByteArray::number(i - 1)) + "'/>";
    xml += "<Collector id='c' in='p" + QByteArray::number(kChain - 1) + "'/></Graph>";
    Fixture f(xml.constData());
    GraphRunner runner(*f.graph, f.gp);
    EXPECT_TRUE(runner.run());
    EXPECT_EQ(f.collectors["c"]->seen, expectedRows(0, 50, 1));
    EXPECT_LE(runner.peakQueuedRows(), 64u);
}

TEST(GraphRunnerTest, AFailureStopsTheRunAndClosesEveryAction) {
    Fixture f("<Graph><Source id='s' rows='100' failAt='10'/><Collector id='c' in='s'/></Graph>");
    GraphRunner runner(*f.graph, f.gp);
    EXPECT_FALSE(runner.run());
    EXPECT_EQ(f.gp.runningState(), GlobalParameters::Failed);
    EXPECT_EQ(f.collectors["c"]->seen, expectedRows(0, 10, 1));
    EXPECT_EQ(f.journal.closed.size(), 2u);
}

// The same graphs on more threads: every collector sees the rows of the single-threaded run,
// in the same order and with the same values, and rows wait only in bounded queues.
struct ThreadedCase {
    const char* name;
    const char* xml;
    int threads;
    bool split;  // the graph has an edge the runner can run between two threads
};

class ThreadedRunTest : public ::testing::TestWithParam<ThreadedCase> {};

std::string longChain(int length) {
    std::string xml = "<Graph><Source id='s' rows='300'/>";
    for (int i = 0; i < length; ++i)
        xml += "<Pass id='p" + std::to_string(i) + "' in='" +
               (i == 0 ? std::string("s") : "p" + std::to_string(i - 1)) + "'/>";
    return xml + "<Collector id='c' in='p" + std::to_string(length - 1) + "'/></Graph>";
}

TEST_P(ThreadedRunTest, GivesTheRowsOfTheSingleThreadedRun) {
    const ThreadedCase& c = GetParam();
    Fixture single(c.xml, 1);
    GraphRunner singleRunner(*single.graph, single.gp);
    ASSERT_TRUE(singleRunner.run());

    Fixture f(c.xml, c.threads);
    GraphRunner runner(*f.graph, f.gp);
    EXPECT_TRUE(runner.run());
    EXPECT_EQ(runner.stageCount() > 1, c.split);
    EXPECT_LE(runner.stageCount(), c.threads);
    // Threads the stages leave over are offered to the actions' own helpers.
    EXPECT_EQ(single.gp.spareThreads(), 0);
    EXPECT_EQ(f.gp.spareThreads(), c.threads - runner.stageCount());
    for (const auto& [id, collector] : single.collectors)
        EXPECT_EQ(f.collectors[id]->seen, collector->seen) << id.toStdString();
    EXPECT_EQ(f.journal.closed.size(), single.journal.closed.size());
    for (std::size_t i = 0; i < f.graph->nodes().size(); ++i) {
        EXPECT_EQ(runner.actionStats()[i].rowsIn, singleRunner.actionStats()[i].rowsIn);
        EXPECT_EQ(runner.actionStats()[i].rowsOut, singleRunner.actionStats()[i].rowsOut);
    }
    EXPECT_LE(runner.peakQueuedRows(),
              64u + static_cast<std::size_t>(runner.stageCount() - 1) * runner.channelBoundRows());
    EXPECT_EQ(f.gp.runningState(), GlobalParameters::Stopped);
}

const std::string kLongChain = longChain(2000);

INSTANTIATE_TEST_SUITE_P(
    Graphs, ThreadedRunTest,
    ::testing::Values(
        ThreadedCase{"Chain2",
                     "<Graph><Source id='s' rows='5000'/><Pass id='p' in='s'/>"
                     "<Pass id='q' in='p'/><Collector id='c' in='q'/></Graph>",
                     2, true},
        ThreadedCase{"Chain4",
                     "<Graph><Source id='s' rows='5000'/><Pass id='p' in='s'/>"
                     "<Pass id='q' in='p'/><Collector id='c' in='q'/></Graph>",
                     4, true},
        // The collector holds its pin-0 row while asking pin 1: rows from another thread too.
        ThreadedCase{"HeldRowsFromAnotherThread",
                     "<Graph><Source id='s' rows='3000'/><Splitter id='p' in='s'/>"
                     "<Collector id='c' in='p:0,p:1'/></Graph>",
                     4, true},
        ThreadedCase{"ChainsOfUnequalLength",
                     "<Graph><Source id='a' rows='3000'/><Pass id='pa' in='a'/>"
                     "<Source id='b' rows='5000'/><Pass id='pb' in='b'/><Pass id='pb2' in='pb'/>"
                     "<Collector id='c' in='pa,pb2'/></Graph>",
                     4, true},
        // Every edge leaves a producer with two consumers: nothing can be cut.
        ThreadedCase{"FanOutStaysOnOneThread",
                     "<Graph><Source id='s' rows='20000'/><Splitter id='p' in='s' every='100'/>"
                     "<Collector id='rare' in='p:0'/><Collector id='most' in='p:1'/>"
                     "<Collector id='all' in='s'/></Graph>",
                     4, false},
        // Two graphs in one file share the threads.
        ThreadedCase{"UnconnectedParts",
                     "<Graph><Source id='a' rows='3000'/><Collector id='ca' in='a'/>"
                     "<Source id='b' rows='4000'/><Pass id='pb' in='b'/>"
                     "<Collector id='cb' in='pb'/><Source id='d' rows='10'/>"
                     "<Collector id='cd' in='d'/></Graph>",
                     2, true},
        ThreadedCase{"LongChain", kLongChain.c_str(), 4, true}),
    [](const ::testing::TestParamInfo<ThreadedCase>& info) { return info.param.name; });

TEST(ThreadedRunnerTest, ASlowConsumerHoldsAFastProducerAtTheQueueBound) {
    Fixture f(
        "<Graph><Counter id='s' rows='1000000'/><Tally id='t' in='s' napEvery='4096'/>"
        "</Graph>",
        2);
    GraphRunner runner(*f.graph, f.gp);
    EXPECT_TRUE(runner.run());
    ASSERT_EQ(runner.stageCount(), 2);
    EXPECT_EQ(f.tallies["t"]->rows, 1000000u);
    EXPECT_TRUE(f.tallies["t"]->inOrder);
    // The producer filled the queue while the consumer napped, and never went past it.
    EXPECT_EQ(runner.peakQueuedRows(), runner.channelBoundRows());
}

// A failure anywhere stops every stage, including an endless part of the graph that shares
// nothing with the failing one; every action is closed once and the run reports the failure.
struct FailureCase {
    const char* name;
    const char* failing;  // the chain's actions, one of which fails at its 3000th row
};

class ThreadedFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ThreadedFailureTest, StopsEveryStage) {
    const std::string xml = std::string("<Graph>") + GetParam().failing +
                            "<Counter id='endless'/><Tally id='drain' in='endless'/></Graph>";
    Fixture f(xml.c_str(), 4);
    GraphRunner runner(*f.graph, f.gp);
    EXPECT_FALSE(runner.run());
    EXPECT_GT(runner.stageCount(), 2);
    EXPECT_FALSE(runner.cancelled());
    EXPECT_EQ(f.gp.runningState(), GlobalParameters::Failed);
    EXPECT_EQ(f.journal.closed.size(), f.graph->nodes().size());
}

INSTANTIATE_TEST_SUITE_P(
    Stages, ThreadedFailureTest,
    ::testing::Values(
        FailureCase{"Source",
                    "<Source id='s' rows='100000' failAt='3000'/><Pass id='p' in='s'/>"
                    "<Tally id='t' in='p'/>"},
        FailureCase{"Middle",
                    "<Counter id='s'/><Pass id='p' in='s' failAt='3000'/>"
                    "<Tally id='t' in='p'/>"},
        FailureCase{"Sink",
                    "<Counter id='s'/><Pass id='p' in='s'/>"
                    "<Tally id='t' in='p' failAt='3000'/>"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST(ThreadedRunnerTest, AStopRequestEndsEveryStageAndLeavesTheRunStopped) {
    // An interrupt calls requestStop() from whatever thread it lands on; here the consumer's.
    Fixture f(
        "<Graph><Counter id='s'/><Pass id='p' in='s'/><Tally id='t' in='p' stopAt='5000'/>"
        "<Counter id='other'/><Tally id='drain' in='other'/></Graph>",
        4);
    GraphRunner runner(*f.graph, f.gp);
    EXPECT_FALSE(runner.run());
    EXPECT_TRUE(runner.cancelled());
    EXPECT_EQ(f.gp.runningState(), GlobalParameters::Stopped);
    ASSERT_EQ(f.journal.closed.size(), f.graph->nodes().size());
    // No action closed as if the run had ended well: files being written stay incomplete.
    for (const auto& [id, state] : f.journal.stateAtClose)
        EXPECT_TRUE(state == GlobalParameters::Stopping || state == GlobalParameters::Stopped)
            << id.toStdString();
}

TEST(GraphLoadTest, RejectsBrokenGraphsNamingTheFault) {
    struct Case {
        const char* xml;
        const char* message;
    };
    const Case cases[] = {
        {"<Pipeline/>", "the root element must be <Graph>"},
        {"<Graph>\n<Source rows='1'/></Graph>", "test.xml:2: the action <Source> has no id"},
        {"<Graph><Source id='a'/>\n<Source id='a'/></Graph>",
         "test.xml:2: the id 'a' is used twice"},
        {"<Graph><Nope id='a'/></Graph>", "unknown action type 'Nope' (action 'a')"},
        {"<Graph><Collector id='c' in='x'/></Graph>", "action 'c': input 'x' names no action"},
        {"<Graph><Source id='s'/><Collector id='c' in='s:1'/></Graph>",
         "action 'c': input 's:1' names no output pin ('s' has 1)"},
        {"<Graph><Source id='s'/><Collector id='c' in='s:x'/></Graph>", "is not a valid input"},
        {"<Graph><Splitter id='a' in='b'/><Splitter id='b' in='a'/></Graph>",
         "the inputs form a cycle through the actions a, b"},
        // Pins an action would never read (their rows would pile up) or needs but lacks.
        {"<Graph><Source id='s'/>\n<Splitter id='p' in='s, s'/></Graph>",
         "test.xml:2: action 'p': input pin 1 ('s') is never read (a Splitter reads 1 input pin)"},
        {"<Graph><Source id='s'/><Source id='t' in='s'/></Graph>",
         "action 't': input pin 0 ('s') is never read (a Source reads 0 input pins)"},
        {"<Graph><Source id='s'/><Splitter id='p'/></Graph>",
         "action 'p': input pin 0 is not connected (a Splitter reads 1 input pin)"},
        // Plug-in actions, known by type name and configuration.
        {"<Graph><Source id='s'/><Calculator id='c'/></Graph>",
         "action 'c': input pin 0 is not connected (a Calculator reads 1 to 2 input pins)"},
        {"<Graph><Source id='s'/><FilterRows id='f' in='s,s,s'/></Graph>",
         "action 'f': input pin 2 ('s') is never read (a FilterRows reads 1 to 2 input pins)"},
        {"<Graph><Source id='s'/><ReadColumnarGel id='r' in='s'/></Graph>",
         "action 'r': input pin 0 ('s') is never read (a ReadColumnarGel reads 0 input pins)"},
        {"<Graph><Source id='s'/><ReadColumnarGel id='r' columnSelection='2' in='s'/></Graph>",
         "action 'r': input pin 1 is not connected (a ReadColumnarGel reads 2 input pins)"},
    };
    for (const Case& c : cases) {
        Journal journal;
        GlobalParameters gp;
        QString error;
        const XMLNode root = XMLNode::parseString(QString::fromLatin1(c.xml), &error);
        const auto graph = Graph::load(
            root, QStringLiteral("test.xml"), gp,
            [&](const QString& type, const XMLNode& element, GlobalParameters*) {
                std::unique_ptr<ActionItem> action;
                if (type == QLatin1String("Source"))
                    action = std::make_unique<Source>(element, journal);
                if (type == QLatin1String("Splitter"))
                    action = std::make_unique<Splitter>(element, journal);
                // Undeclared pins: the host's rules for the plug-in's types apply.
                if (type == QLatin1String("Collector") || type == QLatin1String("Calculator") ||
                    type == QLatin1String("FilterRows") || type == QLatin1String("ReadColumnarGel"))
                    action = std::make_unique<Collector>(element, journal);
                return action;
            },
            &error);
        EXPECT_FALSE(graph) << c.xml;
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.message))) << error.toStdString();
    }
}

}  // namespace
