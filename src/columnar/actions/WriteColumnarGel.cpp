/*
 * Implements the action that copies each input row to output pin 0 and writes the rows that pass
 * the optional test to one CGel table, or to one table per split value. step() forwards the row
 * and resolves the test column on the first row. It then runs setUp() once to build the column
 * groups, check name collisions and open the single table or start SplitWriters, and writes
 * through tableFor(). endOfInput() and close() finish the tables, and resetRun() in init() clears
 * the state of a previous run.
 */
#include "columnar/actions/WriteColumnarGel.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "columnar/actions/PreviousFileRemover.h"
#include "host/MainUI.h"

WriteColumnarGel::WriteColumnarGel(XMLNode node, GlobalParameters* gp)
    : ActionItem(node, gp), settings_(WriteColumnarGelSettings::fromXml(node)) {}

// Tables still open here belong to a run that never reached close(): their writers close them
// as failed.
WriteColumnarGel::~WriteColumnarGel() = default;

void WriteColumnarGel::save(QTextStream& out) {
    saveAI(out, getTypeName(), kVersion);
    const GlobalParameters* gp = globalParameters();
    // The file is saved contracted through the global parameters when there are any, otherwise as
    // entered.
    settings_.writeXml(out, getTypeName(), gp ? gp->contractFile(settings_.file) : settings_.file);
}

bool WriteColumnarGel::fileOutputSuppressed() const {
    const GlobalParameters* gp = globalParameters();
    return gp && gp->fileOutputSuppressed();
}

void WriteColumnarGel::resetRun() {
    single_.reset();
    // Assigning a fresh SplitWriters drops the tables, opened values and opener of a previous run.
    splits_ = SplitWriters();
    columnGroups_.clear();
    firstRow_ = true;
    setUpDone_ = false;
    singleOpened_ = false;
    testColumn_ = -1;
}

bool WriteColumnarGel::init() {
    ActionItem::init();
    resetRun();
    if (fileOutputSuppressed()) return false;
    if (settings_.file.isEmpty()) return fail(QStringLiteral("No filename?"));
    return false;
}

bool WriteColumnarGel::close() {
    ActionItem::close();
    if (fileOutputSuppressed()) return false;
    columnGroups_.clear();
    // The single table is finished before the split tables. The column groups are cleared so the
    // next run builds them again.
    if (single_) single_->finish();
    single_.reset();
    splits_.finishAll();
    return false;
}

bool WriteColumnarGel::stepOnce(ActionItem* self) {
    return static_cast<WriteColumnarGel*>(self)->step();
}

bool WriteColumnarGel::step() {
    const OneRow* row = getNextRowFromInPin(0);
    // step() returns true to end the run (end of input, a stopped setup or routing, a failed
    // write) and false to go on with the next row.
    if (!row) return endOfInput();
    // The row is forwarded before any test or suppression check, so output pin 0 sees every input
    // row.
    getOutputRowForOutputPin(0)->copyFrom(*row);
    setRowReadyForOutput(0);
    if (fileOutputSuppressed()) return false;

    // Once the test column is known, rows that fail the test are neither written nor used for
    // setup.
    if (testColumn_ >= 0 && !passesTest(*row)) return false;
    if (firstRow_) {
        // The flag is cleared before the column is resolved, so resolution happens only once. The
        // check above skipped this row because testColumn_ was still -1, hence the test below.
        firstRow_ = false;
        if (!settings_.writeAllRows && testColumn_ < 0) {
            testColumn_ = row->getIndexOfColumn(settings_.testCol);
            if (testColumn_ < 0)
                return fail(QStringLiteral("\nERROR writing to CSV file '") +
                            expandFile(settings_.file) + QStringLiteral("': cannot find column '") +
                            settings_.testCol + QStringLiteral("' to test\n"));
            if (!passesTest(*row)) return false;
        }
    }
    // setUpDone_ turns true only after the column groups and the name check succeed, so setup runs
    // on the first row that passes the test.
    if (!setUpDone_ && !setUp(*row)) return true;

    bool over = false;
    OutputTable* table = tableFor(*row, over);
    // A null table with over still false means the split value was missing: the row is skipped and
    // the run goes on.
    if (!table) return over;
    return !table->write(*row);
}

bool WriteColumnarGel::endOfInput() {
    OneRow& out = *getOutputRowForOutputPin(0);
    if (out.numberOfColumns() == 0) {
        // No row came: the output still shows the input's columns.
        if (const OneRow* columns = inputPinColumns(0)) out.setLayout(columns->layout());
    }
    // A run without split that never opened its table still removes the earlier file when
    // alwaysDelete is set, so no stale file stays.
    if (settings_.alwaysDelete && settings_.split == WriteColumnarGelSettings::kNoSplit &&
        !singleOpened_)
        PreviousFileRemover(*this, settings_.deleteTimeOut).remove(expandFile(settings_.file));
    close();
    return true;
}

// The test column's text must equal the test value exactly; a missing value counts as the
// empty text.
bool WriteColumnarGel::passesTest(const OneRow& row) {
    bool missing = false;
    // The code units are compared exactly, so "Yes" and "yes" differ and no trimming happens.
    const std::u16string_view text = testCell_.read(row, testColumn_, missing);
    const QString& value = settings_.testValue;
    return text == std::u16string_view(reinterpret_cast<const char16_t*>(value.utf16()),
                                       static_cast<std::size_t>(value.size()));
}

bool WriteColumnarGel::setUp(const OneRow& row) {
    const int split = settings_.split;
    if (split != WriteColumnarGelSettings::kNoSplit &&
        split != WriteColumnarGelSettings::kSplitByValue)
        return !fail(QStringLiteral("Cannot write to file '%1': split='%2' is not supported "
                                    "(0 writes one file, 2 one file per value of splitVar).")
                         .arg(expandFile(settings_.file))
                         .arg(split));
    std::vector<int> written;
    if (!buildColumnGroups(row, written)) return false;
    // The name check sees only the columns that will be written. When it reports a collision, the
    // run is failed and setup stops.
    if (doCheckNameCollision(row, settings_.checkNameCollision, this, written, settings_.file)) {
        failRun();
        return false;
    }
    // Set before the table is opened, so a failing open is not retried on later rows.
    setUpDone_ = true;
    if (split == WriteColumnarGelSettings::kSplitByValue) return startSplit(row);
    singleOpened_ = true;
    single_ = openOutputFile(QString());
    return single_ != nullptr;
}

// Builds the column groups handed to the writers, and the columns that will be written.
bool WriteColumnarGel::buildColumnGroups(const OneRow& row, std::vector<int>& written) {
    columnGroups_.clear();
    const int n = row.numberOfColumns();
    // Except for the listed-sets strategy, every column is written. With one set per column, each
    // trimmed name maps to its own column index as its set; any other strategy leaves the groups
    // empty.
    if (settings_.columnStrategy != WriteColumnarGelSettings::kListedSets) {
        for (int i = 0; i < n; ++i) {
            written.push_back(i);
            // The writer looks columns up by their trimmed name.
            if (settings_.columnStrategy == WriteColumnarGelSettings::kSetPerColumn)
                columnGroups_.insert(myTrim(row.colName(i)), i);
        }
        return true;
    }
    const auto& entries = settings_.columnSets;
    std::vector<int> listed(entries.size());
    // Every listed name is resolved before any group is stored, so an unknown name leaves
    // columnGroups_ empty. Walking from the end, the name reported is the last unknown one in the
    // list.
    for (std::size_t k = entries.size(); k-- > 0;) {
        listed[k] = row.getIndexOfColumn(entries[k].name);
        if (listed[k] < 0) {
            fail(QStringLiteral("\nERROR writing to Quindara Columnar Gel file '") +
                 expandFile(settings_.file) + QStringLiteral("': cannot find column '") +
                 entries[k].name + QStringLiteral("'\n"));
            return false;
        }
    }
    // QHash::insert replaces an existing entry, so a name listed twice keeps its last set.
    for (const auto& entry : entries) columnGroups_.insert(myTrim(entry.name), entry.set);
    // Written columns follow the list order, each appears once, and only those whose set is not
    // negative are kept.
    for (const int column : listed) {
        const bool seen = std::find(written.begin(), written.end(), column) != written.end();
        if (!seen && columnGroups_.value(myTrim(row.colName(column))) >= 0)
            written.push_back(column);
    }
    return true;
}

bool WriteColumnarGel::startSplit(const OneRow& row) {
    const int column = row.getIndexOfColumn(settings_.splitVar);
    if (column < 0)
        return !fail(QStringLiteral("\nERROR writing to Quindara CGel file '") +
                     expandFile(settings_.file) + QStringLiteral("': cannot find column '") +
                     settings_.splitVar + QStringLiteral("' for split\n"));
    const SortInfos& sort = row.sortInfos();
    // Input counts as sorted only when its first sort key is the split column.
    const bool sorted = !sort.empty() && sort[0].column == column;
    if (!sorted) {
        MainUI::addLog(2,
                       QStringLiteral("WARNING writing to Quindara CGel file: The table to split "
                                      "is not sorted on the split variable: The number of "
                                      "splits (i.e. the number of files) is limited to the "
                                      "maximum number of simultaneous opened file allowed by "
                                      "the OS.\n"));
        warningFlag = true;
    }
    // Key-typed split columns are routed by key value and the others by cell text. Every table the
    // writers open goes through openOutputFile().
    splits_.start(column, row.getMetaType(column).isKey(), sorted,
                  [this](const QString& value) { return openOutputFile(value); });
    return true;
}

OutputTable* WriteColumnarGel::tableFor(const OneRow& row, bool& over) {
    if (settings_.split == WriteColumnarGelSettings::kNoSplit) return single_.get();
    OutputTable* table = nullptr;
    switch (splits_.route(row, table)) {
        case SplitWriters::Route::kWrite:
            return table;
        case SplitWriters::Route::kSkip:
            return nullptr;
        case SplitWriters::Route::kStop:
            break;
        case SplitWriters::Route::kValueAgain:
            // Reports the repeated value together with the file name it would overwrite; then,
            // like kStop, sets over.
            fail(QStringLiteral("Cannot write to file '%1': the input is declared sorted on '%2', "
                                "but the value %3 comes again after other values; its file is "
                                "already written and is not overwritten.")
                     .arg(outputFileName(splits_.repeatedValue()), settings_.splitVar,
                          splits_.repeatedValue()));
            break;
    }
    over = true;
    return nullptr;
}

QString WriteColumnarGel::outputFileName(const QString& value) const {
    if (settings_.split != WriteColumnarGelSettings::kSplitByValue)
        return expandFile(settings_.file);
    if (settings_.advancedNaming) return expandOutputFile(settings_.file, value);
    return GlobalParameters::insertBeforeExtension(expandFile(settings_.file), value);
}

std::unique_ptr<OutputTable> WriteColumnarGel::openOutputFile(const QString& value) {
    const QString name = outputFileName(value);
    if (settings_.createDir) QDir().mkpath(QFileInfo(name).absolutePath());
    // A previous file that cannot be removed gives null. SplitWriters turns that into kStop, and
    // setUp() into an ended run.
    if (!PreviousFileRemover(*this, settings_.deleteTimeOut).remove(name)) return nullptr;
    return OutputTable::open(*this, name, settings_.nRowsInBlock, columnGroups_, settings_.nThread);
}
