/*
 * Runs a small host graph inside a sandbox folder and reads back what it left behind, for tests of
 * writeColumnarGel. run writes in.csv and builds a graph in which CsvRead 'src' feeds the caller's
 * action elements and then CsvWrite 'pass', which reads from 'out'. makeAction turns each element
 * name into its action, including DeclareSort, which forwards rows under a sort declaration of its
 * own. A LogCapture is the process log sink only while the graph runs, and its messages are moved
 * into log and logActions. Afterwards writtenFiles lists the outputs and readTable parses the
 * header of a written file.
 */
#include "WriteGraphRun.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include "TestThreads.h"
#include "columnar/actions/WriteColumnarGel.h"
#include "host/CsvRead.h"
#include "host/CsvWrite.h"
#include "host/Graph.h"
#include "host/GraphRunner.h"
#include "host/MainUI.h"

namespace {

// Passes its rows on declaring them sorted ascending on the column named by `column`, whatever
// their order: a source whose declaration is wrong.
class DeclareSort : public ActionItem {
  public:
    DeclareSort(XMLNode node, GlobalParameters* gp)
        : ActionItem(node, gp), column_(node.getAttribute(QStringLiteral("column"))) {}

    QString getTypeName() const override { return QStringLiteral("DeclareSort"); }
    void save(QTextStream&) override {}
    // stepOnce returns false after forwarding one row and true once the input pin yields no row.
    void start() override { stepFunction = &DeclareSort::stepOnce; }
    ActionItem* newInstance(XMLNode node, GlobalParameters* gp) const override {
        return new DeclareSort(node, gp);
    }

  private:
    static bool stepOnce(ActionItem* action) {
        auto& self = *static_cast<DeclareSort*>(action);
        const OneRow* row = self.getNextRowFromInPin(0);
        if (!row) return true;
        // The layout is built from the first row only, so the column index is looked up once and
        // every later output row shares that same layout object.
        if (!self.layout_) {
            auto layout = std::make_shared<RowLayout>(*row->layout());
            // Any sort keys copied from the input layout are replaced by this single key, whether
            // or not the rows are really ordered on that column.
            layout->sortInfos.keys = {SortInfos::Key{row->getIndexOfColumn(self.column_)}};
            self.layout_ = layout;
        }
        OneRow& out = *self.getOutputRowForOutputPin(0);
        out.copyFrom(*row);
        // setLayout comes after copyFrom, so whatever layout the copy leaves on the row is
        // replaced by the declared one.
        out.setLayout(self.layout_);
        self.setRowReadyForOutput(0);
        return false;
    }

    QString column_;
    std::shared_ptr<const RowLayout> layout_;
};

// Graph::load receives this as its factory; an element name not matched here, with exact case,
// gets nullptr.
std::unique_ptr<ActionItem> makeAction(const QString& type, const XMLNode& element,
                                       GlobalParameters* gp) {
    if (type == QLatin1String("CsvRead")) return std::make_unique<CsvRead>(element, gp);
    if (type == QLatin1String("CsvWrite")) return std::make_unique<CsvWrite>(element, gp);
    if (type == QLatin1String("writeColumnarGel"))
        return std::make_unique<WriteColumnarGel>(element, gp);
    if (type == QLatin1String("DeclareSort")) return std::make_unique<DeclareSort>(element, gp);
    return nullptr;
}

}  // namespace

LogCapture::LogCapture() {
    // The sink is process-wide and the destructor resets it to null rather than to a previous
    // sink, so captures must not overlap.
    MainUI::setLogSink(this);
}

LogCapture::~LogCapture() {
    MainUI::setLogSink(nullptr);
}

// log and actions grow together, so index i of one matches index i of the other.
void LogCapture::write(int level, const QString& actionId, const QString& text) {
    log.push_back({level, text});
    actions.push_back(actionId);
}

QStringList WriteGraphRun::writtenFiles() const {
    // These are the three files run writes for itself, so they are left out of the list of
    // outputs.
    static const QStringList kOwn = {QStringLiteral("in.csv"), QStringLiteral("pass.csv"),
                                     QStringLiteral("g.xml")};
    QStringList files;
    // Hidden files and subfolders are walked too, so stray outputs anywhere under the root show
    // up.
    QDirIterator it(files_.root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = QDir(files_.root()).relativeFilePath(it.next());
        if (!kOwn.contains(relative)) files << relative;
    }
    files.sort();
    return files;
}

bool WriteGraphRun::run(const QByteArray& csv, const QString& types, const QString& sort,
                        const QString& actions) {
    if (!write(QStringLiteral("in.csv"), csv)) return false;
    // This must be set before Graph::load, so that file='in.csv' and file='pass.csv' resolve
    // inside the sandbox.
    gp.setGraphFile(path(QStringLiteral("g.xml")));  // relative files resolve against it
    const QString xml = QStringLiteral(
                            "<Graph><CsvRead id='src' file='in.csv' types='%1' sort='%2'/>%3"
                            "<CsvWrite id='pass' in='out' file='pass.csv'/></Graph>")
                            .arg(types, sort, actions);
    QString error;
    const XMLNode root = XMLNode::parseString(xml, &error);
    if (root.isEmpty()) {
        ADD_FAILURE() << error.toStdString();
        return false;
    }
    std::unique_ptr<Graph> graph =
        Graph::load(root, path(QStringLiteral("g.xml")), gp, &makeAction, &error);
    if (!graph) {
        ADD_FAILURE() << error.toStdString();
        return false;
    }
    // Created after the graph loads, so only messages from the run itself are captured.
    LogCapture capture;
    bool ok = false;
    {
        gp.setDefaultThreadCount(testsupport::testThreadCount());
        GraphRunner runner(*graph, gp);
        ok = runner.run();
    }
    graph.reset();
    log = std::move(capture.log);
    logActions = std::move(capture.actions);
    return ok;
}

std::vector<LoggedMessage> WriteGraphRun::messagesOf(const QString& actionId) const {
    std::vector<LoggedMessage> messages;
    // Relies on log and logActions having the same length, which run guarantees by moving both
    // from one capture.
    for (std::size_t i = 0; i < log.size(); ++i)
        if (logActions[i] == actionId) messages.push_back(log[i]);
    return messages;
}

QString writerElement(const QString& attributes, const QString& children) {
    // With no children, the element is written self-closing.
    if (children.isEmpty())
        return QStringLiteral("<writeColumnarGel id='out' in='src' %1/>").arg(attributes);
    return QStringLiteral("<writeColumnarGel id='out' in='src' %1>%2</writeColumnarGel>")
        .arg(attributes, children);
}

std::vector<QStringList> WrittenTable::setColumns() const {
    std::vector<QStringList> sets;
    for (const cgel::ColumnSet& set : header.sets) {
        QStringList names;
        for (const cgel::ColumnEntry& column : set.columns)
            names << QString::fromStdU16String(column.name);
        sets.push_back(names);
    }
    return sets;
}

WrittenTable readTable(const QString& mainFile) {
    WrittenTable table;
    QFile file(mainFile);
    if (!file.open(QIODevice::ReadOnly)) return table;
    const QByteArray bytes = file.readAll();
    // A file shorter than 5 bytes has no byte 4, so both flags stay false.
    if (bytes.size() < 5) return table;
    // Only the exact value 1 counts as complete; any other byte leaves the flag false.
    table.complete = bytes[4] == 1;
    table.readable = cgel::parseHeader(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                       static_cast<std::size_t>(bytes.size()),
                                       table.header) == cgel::CgelStatus::kOk;
    return table;
}
