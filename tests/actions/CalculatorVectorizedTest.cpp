/*
 * Tests CalculatorVectorized by running it against in-memory tables with no host. Pin 0 carries
 * data rows. Pin 1 carries alias/variable-name pairs that group data columns into vector elements.
 * MemoryExchange serves rows from Table objects and records every published row and its column
 * names, and run drives one action from init to close on the calling thread. The fixture installs
 * CapturedLog as the log sink and marks the run as Running before each test, then removes the sink
 * afterwards. Tests check element naming and values, errors that stop the run before any row, and
 * two copies of an action sharing one read of the variable table.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "actions/CalculatorVectorized.h"
#include "host/MainUI.h"
#include "host/RowBuffer.h"

namespace {

// Rows kept in memory, with their column layout.
struct Table {
    // Every row added gets this same layout through setLayout, so all columns must be declared in
    // the constructor before the first add.
    std::shared_ptr<RowLayout> layout = std::make_shared<RowLayout>();
    // Supplies the bytes each column is set from; it lives as long as the table, so rows never
    // outlive it.
    RowBuffer values;
    // A deque keeps references to existing rows valid when more rows are added, so pointers
    // already returned by nextInputRow stay usable.
    std::deque<OneRow> rows;

    // Columns are given in order as a name and a meta letter, e.g. {"x1", 'F'} for a number column
    // or {"AliasName", 'U'} for a text column.
    Table(std::initializer_list<std::pair<const char*, char>> columns) {
        for (const auto& [name, meta] : columns) {
            layout->names.append(QString::fromLatin1(name));
            layout->metas.emplace_back(meta);
        }
    }
    void add(std::initializer_list<QString> fields) {
        OneRow& row = rows.emplace_back();
        row.setLayout(layout);
        int i = 0;
        for (const QString& field : fields) {
            const bool number = layout->metas[static_cast<std::size_t>(i)].isNumber();
            row.setCol(i++, number ? values.bytesFromNumber(field.toDouble())
                                   : values.bytesFromQString(field));
        }
    }
};

// Feeds one action from tables and records what it publishes, as an isolated host would
// when it runs copies of an action on threads of their own.
class MemoryExchange : public RowExchange {
  public:
    // Indexed by pin; a pin at or past its size has no table.
    std::vector<Table*> inputs;
    // Index of the next row to hand out on each pin, starting at 0.
    std::vector<std::size_t> next;
    std::vector<QStringList> output;
    // Overwritten on each publish, so it holds the names of the last published row.
    QStringList outputNames;
    // Reading the first row of pin 1 waits for this while set.
    std::function<void()> beforeVariableTable;
    // Counts only rows actually handed out on pin 1, so an empty or absent table leaves it at 0.
    std::atomic<int> variableRowsRead{0};

    explicit MemoryExchange(std::vector<Table*> in)
        : inputs(std::move(in)), next(inputs.size(), 0) {}

    // Returns nullptr at the end of a table, and for a pin with no table. The hook runs before the
    // first pin-1 read even when the table is empty.
    OneRow* nextInputRow(ActionItem&, int pin) override {
        const auto p = static_cast<std::size_t>(pin);
        if (p >= inputs.size()) return nullptr;
        if (pin == 1) {
            if (next[p] == 0 && beforeVariableTable) beforeVariableTable();
            if (next[p] < inputs[p]->rows.size()) ++variableRowsRead;
        }
        return next[p] < inputs[p]->rows.size() ? &inputs[p]->rows[next[p]++] : nullptr;
    }
    // Each published row is turned into text at once, in column order, so later changes to the
    // producer's row cannot alter what was recorded.
    void publish(ActionItem& producer, int pin) override {
        const OneRow& row = *producer.getOutputRowForOutputPin(pin);
        outputNames = row.colNames();
        QStringList values;
        for (int i = 0; i < row.numberOfColumns(); ++i) values.append(row.colAsQString(i));
        output.push_back(values);
    }
    // With only the data table this reports a single pin, which is how the tests give an action no
    // variable table at all.
    int inputPinCount(const ActionItem&) const override { return static_cast<int>(inputs.size()); }
    const OneRow* inputPinProducerRow(const ActionItem&, int) const override { return nullptr; }
    bool mustComputeFull(const ActionItem&) const override { return true; }
};

// Runs an action to its end on the calling thread.
bool run(ActionItem& action, MemoryExchange& exchange) {
    action.attach(&exchange, 0);
    // A true result from init is treated as failure, so nothing is started or published.
    if (action.init()) return false;
    action.start();
    // step returns true once the action is done; until then it is called again.
    while (!action.step()) {
    }
    action.close();
    // The outcome is the action's error flag, so an error raised during step still makes run
    // return false after close.
    return !action.errorFlag;
}

// Parse errors are discarded; a malformed string yields whatever node parseString returns.
XMLNode parse(const char* xml) {
    QString error;
    return XMLNode::parseString(QString::fromLatin1(xml), &error);
}

// Each message becomes "level text" and the second argument is dropped, so tests compare whole
// lines such as "1 Error: ..." or "2 Warning: ...".
struct CapturedLog : LogSink {
    std::mutex mutex;
    QStringList lines;
    void write(int level, const QString&, const QString& text) override {
        lines.append(QString::number(level) + QLatin1Char(' ') + text);
    }
};

class CalculatorVectorizedTest : public ::testing::Test {
  protected:
    void SetUp() override {
        MainUI::setLogSink(&log);
        // The wait test later switches this to Failed to stop a copy that is waiting for the
        // variable table.
        gp.setRunningState(GlobalParameters::Running);
        data.add(
            {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("10")});
        data.add(
            {QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("20")});
        // Maps x1, x2 and x3 to x and y to y, which gives three elements: element i binds x to
        // column x(i+1) and y to the single y column.
        for (const char* alias : {"x1", "x2", "x3"})
            vars.add({QString::fromLatin1(alias), QStringLiteral("x")});
        vars.add({QStringLiteral("y"), QStringLiteral("y")});
    }
    // Unsets the sink so no later logging reaches a CapturedLog that is being destroyed.
    void TearDown() override { MainUI::setLogSink(nullptr); }

    CapturedLog log;
    GlobalParameters gp;
    Table data{{"x1", 'F'}, {"x2", 'F'}, {"x3", 'F'}, {"y", 'F'}};
    Table vars{{"AliasName", 'U'}, {"VarName", 'U'}};
};

// Worked example for the second row (4,5,6,20): element 0 gives s_x1 = 4+20 = 24 and t_0 = 4*2 =
// 8, and elements 1 and 2 give 25,10 and 26,12. Columns are appended element by element after the
// four input columns. In a name, x yields the alias and _n yields the element index.
TEST_F(CalculatorVectorizedTest, EachElementGetsItsColumnsAndItsName) {
    CalculatorVectorized action(parse("<CalculatorVectorized><OutputVars>"
                                      "<OutputVar name='\"s_\"//x'>x + y</OutputVar>"
                                      "<OutputVar name='\"t_\"//_n' meta='U'>x * 2</OutputVar>"
                                      "</OutputVars></CalculatorVectorized>"),
                                &gp);
    MemoryExchange exchange({&data, &vars});
    ASSERT_TRUE(run(action, exchange)) << log.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(action.vectorSize(), 3);
    EXPECT_EQ(exchange.outputNames.join(QLatin1Char(',')),
              QStringLiteral("x1,x2,x3,y,s_x1,t_0,s_x2,t_1,s_x3,t_2"));
    ASSERT_EQ(exchange.output.size(), 2u);
    EXPECT_EQ(exchange.output[1].join(QLatin1Char(',')),
              QStringLiteral("4,5,6,20,24,8,25,10,26,12"));
}

TEST_F(CalculatorVectorizedTest, DefaultNameNumbersTheElements) {
    CalculatorVectorized action(XMLNode::emptyNode(), &gp);
    MemoryExchange exchange({&data, &vars});
    ASSERT_TRUE(run(action, exchange)) << log.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(exchange.outputNames.mid(4).join(QLatin1Char(',')),
              QStringLiteral("NewVar_0,NewVar_1,NewVar_2"));
}

// A name expression must give text, so the numeric 1 + 2 stops the run before any row is
// published.
TEST_F(CalculatorVectorizedTest, NameThatIsNotATextStopsTheRun) {
    CalculatorVectorized action(parse("<CalculatorVectorized><OutputVars>"
                                      "<OutputVar name='1 + 2'>x</OutputVar>"
                                      "</OutputVars></CalculatorVectorized>"),
                                &gp);
    MemoryExchange exchange({&data, &vars});
    EXPECT_FALSE(run(action, exchange));
    EXPECT_TRUE(exchange.output.empty());
    EXPECT_EQ(log.lines.value(0),
              QStringLiteral("1 Math Parser Error in expression '1 + 2':\nResult is not a string"));
}

// A vector of one element still gives every output variable its own column and result slot,
// whatever its type.
TEST_F(CalculatorVectorizedTest, AVectorOfOneElementGivesEachOutputItsColumn) {
    // A single pair (x2 → x) binds x to column x2: the first row gives 2*2=4, 2*3=6 and 2+1=3, and
    // the second row gives 10, 15 and 6.
    Table one{{"AliasName", 'U'}, {"VarName", 'U'}};
    one.add({QStringLiteral("x2"), QStringLiteral("x")});
    CalculatorVectorized action(parse("<CalculatorVectorized><OutputVars>"
                                      "<OutputVar name='\"n\"//_n'>x * 2</OutputVar>"
                                      "<OutputVar name='\"t\"//_n' meta='U'>x * 3</OutputVar>"
                                      "<OutputVar name='\"k\"//_n' meta='K'>x + 1</OutputVar>"
                                      "</OutputVars></CalculatorVectorized>"),
                                &gp);
    MemoryExchange exchange({&data, &one});
    ASSERT_TRUE(run(action, exchange)) << log.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(action.vectorSize(), 1);
    EXPECT_EQ(exchange.outputNames.join(QLatin1Char(',')), QStringLiteral("x1,x2,x3,y,n0,t0,k0"));
    ASSERT_EQ(exchange.output.size(), 2u);
    EXPECT_EQ(exchange.output[0].join(QLatin1Char(',')), QStringLiteral("1,2,3,10,4,6,3"));
    EXPECT_EQ(exchange.output[1].join(QLatin1Char(',')), QStringLiteral("4,5,6,20,10,15,6"));
}

// Without any variable (an empty table, or no table at all) the run warns and goes on: the
// outputs are computed once, named with `_n` = "0".
TEST_F(CalculatorVectorizedTest, WithoutVariablesTheOutputsAreComputedOnce) {
    Table empty{{"AliasName", 'U'}, {"VarName", 'U'}};
    // A null entry stands for no variable table; the exchange then gets only the data table.
    for (Table* table : {&empty, static_cast<Table*>(nullptr)}) {
        SCOPED_TRACE(table ? "empty table" : "no table");
        log.lines.clear();
        CalculatorVectorized action(parse("<CalculatorVectorized><OutputVars>"
                                          "<OutputVar name='\"s\"//_n'>_n + 1</OutputVar>"
                                          "<OutputVar name='\"c\"//_n' meta='U'>\"c\"</OutputVar>"
                                          "</OutputVars></CalculatorVectorized>"),
                                    &gp);
        MemoryExchange exchange(table ? std::vector<Table*>{&data, table}
                                      : std::vector<Table*>{&data});
        EXPECT_TRUE(run(action, exchange)) << log.lines.join(QLatin1Char('\n')).toStdString();
        // Exactly one line is logged, a level-2 warning, and the run still succeeds.
        EXPECT_EQ(log.lines, QStringList{QStringLiteral("2 Warning: No vector as input?")});
        EXPECT_EQ(exchange.outputNames.mid(4).join(QLatin1Char(',')), QStringLiteral("s0,c0"));
        ASSERT_EQ(exchange.output.size(), 2u);
        EXPECT_EQ(exchange.output[1].mid(4).join(QLatin1Char(',')), QStringLiteral("2,c"));
    }
}

struct LayoutErrorCase {
    const char* name;
    const char* outputVars;
    const char* message;
};

// Each output column has a name of its own: an update (which would add columns all the same)
// and a name given twice stop the run before any row.
const LayoutErrorCase kLayoutErrorCases[] = {
    {"UpdateIsRefused", "<OutputVar name='x' update='1'>x * 2</OutputVar>",
     "1 Error: The output variable 'x' cannot update a column: every output variable of a "
     "CalculatorVectorized adds one new column per vector element (remove update='1')."},
    {"TwoNameExpressionsGivingOneName",
     "<OutputVar name='\"s\"//_n'>x</OutputVar><OutputVar name='\"s\"//x'>x</OutputVar>",
     "1 Error: Updating/Creating the column 's1' several times."},
    {"ANameThatIgnoresTheElement", "<OutputVar name='\"s\"'>x</OutputVar>",
     "1 Error: Updating/Creating the column 's' several times."},
    {"TernaryWithANonBooleanCondition", "<OutputVar name='1 ? \"a\" : \"b\"'>x</OutputVar>",
     "1 Math Parser Error in name expression '1 ? \"a\" : \"b\"':\nInvalid Syntax at position 2: "
     "Most certainly your boolean expression 'x' (inside a 'x?y:z' operator) is erroneous.\nAt "
     "position 2."},
};

class CalculatorVectorizedLayoutError : public CalculatorVectorizedTest,
                                        public ::testing::WithParamInterface<LayoutErrorCase> {};

TEST_P(CalculatorVectorizedLayoutError, StopsBeforeAnyRowWithOneMessage) {
    // Aliases "1","2","3" make "s"//x give s1,s2,s3 while "s"//_n gives s0,s1,s2, so the two name
    // expressions collide on s1.
    Table named{{"AliasName", 'U'}, {"VarName", 'U'}};
    for (const char* alias : {"1", "2", "3"})
        named.add({QString::fromLatin1(alias), QStringLiteral("x")});
    // Data column names match the aliases so that every element finds its column.
    Table data3{{"1", 'F'}, {"2", 'F'}, {"3", 'F'}};
    data3.add({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    CalculatorVectorized action(
        parse((QByteArray("<CalculatorVectorized><OutputVars>") + GetParam().outputVars +
               "</OutputVars></CalculatorVectorized>")
                  .constData()),
        &gp);
    MemoryExchange exchange({&data3, &named});
    EXPECT_FALSE(run(action, exchange));
    EXPECT_TRUE(exchange.output.empty());
    // Exactly one log line is expected, with no further messages after the failure.
    EXPECT_EQ(log.lines, QStringList{QString::fromUtf8(GetParam().message)});
}

// Each test is named after the case's name field, so those names must be unique valid identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, CalculatorVectorizedLayoutError,
                         ::testing::ValuesIn(kLayoutErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CalculatorVectorizedTest, ParallelCopiesReadTheTableOnceAndShareItsSize) {
    const XMLNode node = parse(
        "<CalculatorVectorized><OutputVars>"
        "<OutputVar name='\"s_\"//_n'>x + y</OutputVar>"
        "</OutputVars></CalculatorVectorized>");
    CalculatorVectorized original(node, &gp);
    // The clone gets its own exchange but reads the same Table objects, each with its own read
    // position.
    std::unique_ptr<ActionItem> copy(original.clone());
    ASSERT_NE(copy, nullptr);
    MemoryExchange first({&data, &vars});
    MemoryExchange second({&data, &vars});
    // Written by the threads and read only after join, which orders the writes before the reads.
    bool firstOk = false, secondOk = false;
    std::thread a([&] { firstOk = run(original, first); });
    std::thread b([&] { secondOk = run(*copy, second); });
    a.join();
    b.join();
    EXPECT_TRUE(firstOk && secondOk) << log.lines.join(QLatin1Char('\n')).toStdString();
    // The variable table has four rows, so a total of 4 shows it was read by one copy only and not
    // once per copy.
    EXPECT_EQ(first.variableRowsRead + second.variableRowsRead, 4);
    // The copy reports the three-element size even if it was not the copy that read the table.
    EXPECT_EQ(static_cast<CalculatorVectorized&>(*copy).vectorSize(), 3);
    EXPECT_EQ(first.output, second.output);
}

TEST_F(CalculatorVectorizedTest, ACopyWaitingForTheTableReturnsWhenTheRunStops) {
    CalculatorVectorized original(XMLNode::emptyNode(), &gp);
    std::unique_ptr<ActionItem> copy(original.clone());
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    MemoryExchange reader({&data, &vars});
    std::atomic<bool> readingTable{false};
    // Blocks the first copy inside its first pin-1 read until release is set, so the shared table
    // stays unread while the second copy waits for it.
    reader.beforeVariableTable = [&] {
        readingTable = true;
        std::unique_lock<std::mutex> lock(mutex);
        released.wait(lock, [&] { return release; });
    };
    std::thread a([&] { run(original, reader); });
    // Let the first copy start reading (and block) before the second one starts.
    while (!readingTable) std::this_thread::yield();

    MemoryExchange waiter({&data, &vars});
    std::thread b([&] { run(*copy, waiter); });
    // Gives the copy time to reach its wait for the table before the running state changes.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    gp.setRunningState(GlobalParameters::Failed);
    b.join();  // returns although the table was never read
    EXPECT_TRUE(waiter.output.empty());
    // The waiting copy never took a row from pin 1.
    EXPECT_EQ(waiter.variableRowsRead, 0);
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set under the mutex so the predicate in the blocked wait sees it when woken.
        release = true;
    }
    released.notify_all();
    // Joined last so the first copy is unblocked before the locals it refers to are destroyed.
    a.join();
}

}  // namespace
