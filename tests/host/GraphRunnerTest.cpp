#include <gtest/gtest.h>

#include <memory>

#include "host/Graph.h"
#include "host/GraphRunner.h"
#include "host/MainUI.h"
#include "host/RowBuffer.h"

namespace {

// Test actions. Each records what happened to it in a shared journal.
struct Journal {
    std::vector<QString> closed;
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
        journal_.closed.push_back(hostId());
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

// Hands every input row on unchanged (by pointer).
class Pass : public TestAction {
  public:
    using TestAction::TestAction;
    bool stepOnce() override {
        const OneRow* in = getNextRowFromInPin(0);
        if (!in) return true;
        getOutputRowForOutputPin(0)->copyFrom(*in);
        setRowReadyForOutput(0);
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
    GlobalParameters gp;
    std::unique_ptr<Graph> graph;

    explicit Fixture(const char* xml) {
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
