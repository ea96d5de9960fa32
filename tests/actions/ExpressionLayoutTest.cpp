// What qrun's files do not show, seen in-process through the host's GraphRunner: the declared
// sort order of the rows that Calculator and FilterRows hand on, and FilterRows when the host
// asks for a preview only.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <stdexcept>

#include "CaseName.h"
#include "TestThreads.h"
#include "actions/Calculator.h"
#include "actions/FilterRows.h"
#include "host/CsvRead.h"
#include "host/Graph.h"
#include "host/GraphRunner.h"

namespace {

// A sink that keeps the column names, the sort order of the first row of its input pin 0 and
// the number of rows.
class LayoutRecorder : public ActionItem {
  public:
    LayoutRecorder(XMLNode node, GlobalParameters* gp) : ActionItem(std::move(node), gp) {
        setNumberOfOutputPins(0);
    }

    QString getTypeName() const override { return QStringLiteral("LayoutRecorder"); }
    void save(QTextStream&) override {}
    void start() override { stepFunction = &LayoutRecorder::stepOnce; }
    ActionItem* newInstance(XMLNode node, GlobalParameters* gp) const override {
        return new LayoutRecorder(node, gp);
    }

    int rows = 0;
    // The sort keys as "name" (ascending) or "-name" (descending), comma-separated.
    QString sort;

  private:
    static bool stepOnce(ActionItem* action) {
        auto& self = *static_cast<LayoutRecorder*>(action);
        const OneRow* row = self.getNextRowFromInPin(0);
        if (!row) return true;
        if (self.rows++ == 0) {
            QStringList keys;
            for (const SortInfos::Key& key : row->sortInfos().keys)
                keys << (key.order == SortInfos::kDescending ? QStringLiteral("-") : QString()) +
                            row->colName(key.column);
            self.sort = keys.join(QLatin1Char(','));
        }
        return false;
    }
};

std::unique_ptr<ActionItem> makeAction(const QString& type, const XMLNode& element,
                                       GlobalParameters* gp) {
    if (type == QLatin1String("CsvRead")) return std::make_unique<CsvRead>(element, gp);
    if (type == QLatin1String("Calculator")) return std::make_unique<Calculator>(element, gp);
    if (type == QLatin1String("FilterRows")) return std::make_unique<FilterRows>(element, gp);
    if (type == QLatin1String("LayoutRecorder"))
        return std::make_unique<LayoutRecorder>(element, gp);
    return nullptr;
}

// A graph and the run of it; the input file lives in a temporary folder.
class LayoutRun {
  public:
    bool writeInput(const QByteArray& csv) {
        QFile file(dir_.filePath(QStringLiteral("in.csv")));
        return dir_.isValid() && file.open(QIODevice::WriteOnly) && file.write(csv) == csv.size();
    }

    // Runs `body` (the actions after <CsvRead id='src'>); false when the run failed.
    bool run(const QString& sort, const QString& types, const QString& body, bool fullResult) {
        const QString xml =
            QStringLiteral(
                "<Graph><CsvRead id='src' file='%1' types='%2' "
                "sort='%3'/>%4</Graph>")
                .arg(ToXMLStringTool().toXML(dir_.filePath(QStringLiteral("in.csv"))), types, sort,
                     body);
        QString error;
        const XMLNode root = XMLNode::parseString(xml, &error);
        graph_ =
            Graph::load(root, dir_.filePath(QStringLiteral("g.xml")), gp_, &makeAction, &error);
        if (!graph_) {
            ADD_FAILURE() << error.toStdString();
            return false;
        }
        gp_.setDefaultThreadCount(testsupport::testThreadCount());
        GraphRunner runner(*graph_, gp_, fullResult);
        return runner.run();
    }

    const LayoutRecorder& recorder(const QString& id) const {
        for (const Graph::Node& node : graph_->nodes())
            if (node.id == id) return static_cast<const LayoutRecorder&>(*node.action);
        throw std::runtime_error("no such recorder");
    }

  private:
    QTemporaryDir dir_;
    GlobalParameters gp_;
    std::unique_ptr<Graph> graph_;
};

struct SortCase {
    const char* name;
    const char* outputVars;
    const char* sort;  // the sort order handed on
};

const SortCase kSortCases[] = {
    {"NewColumnsKeepTheOrder", "<OutputVar name='x'>a + b</OutputVar>", "id,a,-t"},
    {"UpdateOfAnotherColumnKeepsTheOrder", "<OutputVar name='b' update='1'>b * 2</OutputVar>",
     "id,a,-t"},
    {"UpdateOfTheSecondKeyKeepsTheFirst", "<OutputVar name='a' update='1'>a * 2</OutputVar>", "id"},
    {"UpdateOfTheFirstKeyKeepsNone",
     "<OutputVar name='x'>a</OutputVar><OutputVar name='id' meta='K' update='1'>id</OutputVar>",
     ""},
    // Rows are no longer known to be sorted on a text column whose values were replaced.
    {"UpdateOfATextKeyKeepsTheKeysBeforeIt",
     "<OutputVar name='t' meta='U' update='1'>\"x\"</OutputVar>", "id,a"},
};

class CalculatorSortOrder : public ::testing::TestWithParam<SortCase> {};

TEST_P(CalculatorSortOrder, KeysBeforeTheFirstUpdatedColumnAreKept) {
    const SortCase& c = GetParam();
    for (const bool jit : {true, false}) {
        SCOPED_TRACE(jit ? "useJIT='1'" : "useJIT='0'");
        LayoutRun run;
        ASSERT_TRUE(run.writeInput("id,a,t,b\n1,1,z,5\n1,2,y,4\n2,0,x,3\n"));
        ASSERT_TRUE(run.run(QStringLiteral("id,a,-t"), QStringLiteral("K,F,U,F"),
                            QStringLiteral("<Calculator id='calc' in='src' useJIT='%1'>"
                                           "<InputVars><InputVar column='id' meta='K'/>"
                                           "<InputVar column='a' meta='F'/>"
                                           "<InputVar column='b' meta='F'/></InputVars>"
                                           "<OutputVars>%2</OutputVars></Calculator>"
                                           "<LayoutRecorder id='rec' in='calc'/>")
                                .arg(jit ? 1 : 0)
                                .arg(QString::fromUtf8(c.outputVars)),
                            true));
        EXPECT_EQ(run.recorder(QStringLiteral("rec")).sort.toStdString(), std::string(c.sort));
        EXPECT_EQ(run.recorder(QStringLiteral("rec")).rows, 3);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CalculatorSortOrder, ::testing::ValuesIn(kSortCases), CaseName());

const char kFilterToTwoRecorders[] =
    "<FilterRows id='flt' in='src' Expression='a'>"
    "<InputVars><InputVar column='a' meta='F'/></InputVars></FilterRows>"
    "<LayoutRecorder id='pass' in='flt:0'/><LayoutRecorder id='fail' in='flt:1'/>";

TEST(FilterRowsSortOrder, BothPinsKeepTheInputsOrder) {
    LayoutRun run;
    ASSERT_TRUE(run.writeInput("id,a\n1,1\n2,0\n3,2\n"));
    ASSERT_TRUE(run.run(QStringLiteral("id,-a"), QStringLiteral("K,F"),
                        QString::fromLatin1(kFilterToTwoRecorders), true));
    EXPECT_EQ(run.recorder(QStringLiteral("pass")).sort, QStringLiteral("id,-a"));
    EXPECT_EQ(run.recorder(QStringLiteral("fail")).sort, QStringLiteral("id,-a"));
    EXPECT_EQ(run.recorder(QStringLiteral("pass")).rows, 2);
    EXPECT_EQ(run.recorder(QStringLiteral("fail")).rows, 1);
}

// A preview shows the first row on both pins and reads nothing else: the second row, which
// breaks the declared order, would fail the run.
TEST(FilterRowsPreview, TheFirstRowGoesToBothPinsAndNothingElseIsRead) {
    LayoutRun run;
    ASSERT_TRUE(run.writeInput("id,a\n2,0\n1,1\n"));
    ASSERT_TRUE(run.run(QStringLiteral("id"), QStringLiteral("K,F"),
                        QString::fromLatin1(kFilterToTwoRecorders), false));
    EXPECT_EQ(run.recorder(QStringLiteral("pass")).rows, 1);
    EXPECT_EQ(run.recorder(QStringLiteral("fail")).rows, 1);
}

}  // namespace
