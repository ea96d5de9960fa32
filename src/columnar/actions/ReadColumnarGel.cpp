/*
 * Reads CGel tables step by step. start() sets firstStep, which switches to rowStep and calls
 * first(); first() gathers the column list and file names, opens the first table and hands out its
 * first row. rowStep then hands out one row per step. When a table runs out, endOfFile() replaces
 * the reader, opens the next name (from files_ or from pin 0) and checks its first row against the
 * reference names and types. A step returns true to end the run. reader_ is swapped under mutex_,
 * so computeCompletion() on another thread never sees a half-replaced pointer.
 */
#include "columnar/actions/ReadColumnarGel.h"

#include <QDir>
#include <QFileInfo>
#include <chrono>
#include <thread>

#include "host/MainUI.h"

// Input pins: two when column names come from pin 1, one when file names come from pin 0,
// otherwise none. Both filters get this action as their owner.
ReadColumnarGel::ReadColumnarGel(XMLNode node, GlobalParameters* gp) : ActionItem(node, gp) {
    setNumberOfOutputPins(1);
    settings_.readFromXml(node);
    settings_.filter.owner = this;
    settings_.rowFilter.owner = this;
    // Column names come on pin 1 (pin 0 then carries file names, or nothing is read there).
    if (settings_.columnSelection == ReadColumnarGelSettings::kColumnsFromPin) {
        declareInputPins(2, 2);
    } else {
        declareInputPins(settings_.fileNameFromPin ? 1 : 0, settings_.fileNameFromPin ? 1 : 0);
    }
}

// Taking the lock lets a concurrent computeCompletion() finish before the reader is destroyed.
ReadColumnarGel::~ReadColumnarGel() {
    std::lock_guard<std::mutex> lock(mutex_);
    reader_.reset();
}

void ReadColumnarGel::save(QTextStream& out) {
    // The higher version is written only when a timeOut is set; configurations without one keep
    // kVersion.
    saveAI(out, getTypeName(), settings_.timeOut != 0 ? kVersionWithTimeOut : kVersion);
    GlobalParameters* gp = globalParameters();
    // The host contracts the saved file name when global parameters exist.
    settings_.writeXml(out, gp ? gp->contractFile(settings_.fileName) : settings_.fileName);
}

bool ReadColumnarGel::init() {
    setFiles({});
    prefix_.clear();
    index_ = 0;
    haveReference_ = false;
    oneAtATime_ = false;
    // Names read one at a time from pin 0 give no file count, so completion is reported as unknown
    // (-1).
    completionUnknown_ = settings_.fileNameFromPin && !settings_.accurateProgressBar;
    ActionItem::init();
    // Each run starts with a fresh reader for its first table.
    replaceReader();
    return false;
}

bool ReadColumnarGel::close() {
    haveReference_ = false;
    referenceNames_.clear();
    referenceMetas_.clear();
    setFiles({});
    index_ = 0;
    ActionItem::close();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        reader_.reset();
    }
    pinColumns_.clear();
    return false;
}

float ReadColumnarGel::computeCompletion() {
    std::lock_guard<std::mutex> lock(mutex_);
    // No reader (before init, after close, or after the last file) reports complete.
    if (!reader_) return 1.0f;
    if (completionUnknown_) return -1.0f;
    const int files = fileCount_;
    if (files == 0) return 0.0f;
    // Example: 4 files, index_ 1 and the current reader at 0.5 give (1 + 0.5) / 4 = 0.375.
    return (float(index_) + reader_->completion()) / float(files);
}

bool ReadColumnarGel::fullTableRequiredToComputeMetas(int pin, bool* out) {
    // *out is true for any pin above 0 and false for pin 0; the call itself returns false.
    if (out) *out = pin > 0;
    return false;
}

void ReadColumnarGel::replaceReader(bool another) {
    // With another false the pointer becomes null, so computeCompletion() then reports 1.
    auto reader = another ? std::make_unique<ColumnarHDReader>(&outMeta_) : nullptr;
    std::unique_ptr<ColumnarHDReader> old;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        old = std::move(reader_);
        reader_ = std::move(reader);
    }
    // The old reader's threads are joined outside the lock.
    old.reset();
}

void ReadColumnarGel::setFiles(QStringList files) {
    files_ = std::move(files);
    // The count is kept in an atomic, so computeCompletion() does not read the list itself.
    fileCount_ = files_.size();
}

bool ReadColumnarGel::readsSeveralFiles() const {
    // A pin-fed action counts as reading several files even when only one name arrives, so its
    // rows never carry sort infos.
    return files_.size() > 1 || settings_.fileNameFromPin;
}

bool ReadColumnarGel::firstStep(ActionItem* action) {
    auto& self = *static_cast<ReadColumnarGel*>(action);
    // Later steps go straight to rowStep, so first() runs once per run.
    self.stepFunction = &ReadColumnarGel::rowStep;
    return self.first();
}

bool ReadColumnarGel::rowStep(ActionItem* action) {
    auto& self = *static_cast<ReadColumnarGel*>(action);
    // A null row means the current table is exhausted or failed; endOfFile() decides what comes
    // next.
    OneRow* row = self.reader_->nextRow();
    return row ? self.handOut(row) : self.endOfFile();
}

// Returns true to end the run: no columns on pin 1, no name on pin 0, or an open that was stopped
// or failed.
bool ReadColumnarGel::first() {
    if (settings_.columnSelection == ReadColumnarGelSettings::kColumnsFromPin &&
        !readColumnsFromPin()) {
        return true;
    }
    QString name;
    if (settings_.fileNameFromPin) {
        if (!listFilesFromPin(name)) return true;
    } else {
        listFilesFromPattern();
        name = prefix_ + files_.value(0);
    }
    switch (prepareFile(name)) {
        case Prepared::kStop:
            return true;
        // A missing file that is only warned about moves on to the next name.
        case Prepared::kSkip:
            return endOfFile();
        case Prepared::kGoOn:
            break;
    }
    OneRow* row = reader_->nextRow();
    // The first table's first row sets the reference that later tables are checked against.
    if (row) return firstRowOfFile(row, true);
    // A table without rows still declares its columns; then the next table is tried.
    declareColumnsWithoutRows();
    return endOfFile();
}

void ReadColumnarGel::declareColumnsWithoutRows() {
    const OneRow* columns = reader_->columnsRow();
    // A table whose reading failed declares nothing: the run fails without a partial output.
    if (haveReference_ || !columns || reader_->status() > 2) return;
    OneRow* out = getOutputRowForOutputPin(0);
    out->setLayout(columns->layout());
    if (readsSeveralFiles()) out->setSortInfos(SortInfos());
}

bool ReadColumnarGel::readColumnsFromPin() {
    pinColumns_.clear();
    while (const OneRow* row = getNextRowFromInPin(1)) {
        // A row without columns adds an empty name, so the list keeps one entry per row.
        pinColumns_.append(row->numberOfColumns() > 0 ? row->colAsQString(0) : QString());
    }
    if (pinColumns_.isEmpty())
        return !fail(QStringLiteral("ERROR: No column to read on input pin 1??"));
    return true;
}

bool ReadColumnarGel::listFilesFromPin(QString& name) {
    const OneRow* row = getNextRowFromInPin(0);
    // No row, or a row without columns: an error with abortIfMissing, otherwise a warning; either
    // way nothing is read.
    if (!row || row->numberOfColumns() == 0) {
        if (settings_.abortIfMissing) {
            fail(
                QStringLiteral("ERROR: Cannot read the name of the Columnar Quindara CGel file "
                               "on input pin??"));
        } else {
            MainUI::addLog(2, QStringLiteral("Warning: Cannot read the name of the Columnar "
                                             "Quindara CGel file on input pin??"));
            warningFlag = true;
        }
        return false;
    }
    name = expandFile(row->colAsQString(0));
    prefix_.clear();
    // Without accurateProgressBar only the first name is taken now; endOfFile() reads the others
    // from pin 0 as each table ends.
    if (!settings_.accurateProgressBar) {
        oneAtATime_ = true;
        return true;
    }
    QStringList files(name);
    // Otherwise every name is drained from pin 0 up front, so files_ and the progress count are
    // complete.
    while (const OneRow* next = getNextRowFromInPin(0)) {
        files.append(expandFile(next->numberOfColumns() > 0 ? next->colAsQString(0) : QString()));
    }
    setFiles(files);
    return true;
}

void ReadColumnarGel::listFilesFromPattern() {
    const QString expanded = expandFile(settings_.fileName);
    const QFileInfo info(expanded);
    // The last path part is the wildcard: regular and hidden files of that folder, sorted by name.
    // Example: /data/t*.cgel with t2.cgel and t1.cgel there gives t1.cgel, then t2.cgel.
    QStringList files =
        QDir(info.absolutePath())
            .entryList(QStringList(info.fileName()), QDir::Files | QDir::Hidden, QDir::Name);
    prefix_ = info.absolutePath() + QLatin1Char('/');
    // No match: the expanded name is kept whole with no prefix, so prepareFile() reports it under
    // its own name.
    if (files.isEmpty()) {
        prefix_.clear();
        files.append(expanded);
    }
    setFiles(files);
}

bool ReadColumnarGel::openReader(const QString& name) {
    QStringList columns;
    // With kAllColumns the column list stays empty.
    if (settings_.columnSelection == ReadColumnarGelSettings::kListedColumns) {
        columns = settings_.columnsToRead;
    } else if (settings_.columnSelection == ReadColumnarGelSettings::kColumnsFromPin) {
        columns = pinColumns_;
    }
    // Blocks read ahead: nBlockForward only when the full table is computed, otherwise 2.
    const int ahead = mustComputeFull() ? settings_.nBlockForward : 2;
    return reader_->open(globalParameters(), name, columns,
                         settings_.filterRows ? &settings_.filter : nullptr, ahead,
                         settings_.readIncompleteFile, settings_.skipCorruptedBlocks,
                         settings_.rowFilter.isSet() ? &settings_.rowFilter : nullptr);
}

ReadColumnarGel::Prepared ReadColumnarGel::prepareFile(const QString& name) {
    // currentFile_ names the file in the mismatch errors of matchesReference().
    currentFile_ = name;
    if (openReader(name)) return Prepared::kGoOn;
    // With timeOut above 0 the open is retried after each one-second sleep, up to timeOut times.
    // The retries stop with kStop once the run is stopped. Example: timeOut 3 gives one open, then
    // at most three sleep-and-open rounds.
    if (settings_.timeOut > 0) {
        MainUI::addLog(2, QStringLiteral("Warning: cannot read Columnar file '%1': Waiting for "
                                         "the file...")
                              .arg(name));
        GlobalParameters* gp = globalParameters();
        for (int i = 0; i < settings_.timeOut; ++i) {
            if (gp && !gp->isRunning()) return Prepared::kStop;
            std::this_thread::sleep_for(std::chrono::seconds(1));
            if (openReader(name)) return Prepared::kGoOn;
        }
    }
    // Still not open: abortIfMissing fails the run; otherwise a warning is logged and the file is
    // skipped.
    if (settings_.abortIfMissing) {
        fail(QStringLiteral("Error: The Columnar file '%1' does not exists").arg(name));
        return Prepared::kStop;
    }
    MainUI::addLog(2, QStringLiteral("Warning: The Columnar file '%1' does not exists").arg(name));
    warningFlag = true;
    return Prepared::kSkip;
}

bool ReadColumnarGel::firstRowOfFile(OneRow* row, bool isReference) {
    // Rows of several tables share no order, so their sort infos are cleared.
    if (readsSeveralFiles()) row->setSortInfos(SortInfos());
    if (isReference) {
        haveReference_ = true;
        referenceNames_ = row->colNames();
        referenceMetas_.clear();
        for (int c = 0; c < row->numberOfColumns(); ++c) {
            referenceMetas_.push_back(row->getMetaType(c));
        }
    } else if (!matchesReference(*row)) {
        return true;
    }
    return handOut(row);
}

bool ReadColumnarGel::matchesReference(const OneRow& row) {
    const int count = row.numberOfColumns();
    // The count is checked first, so the loop below indexes referenceNames_ and referenceMetas_ in
    // range.
    if (count != referenceNames_.size()) {
        fail(QStringLiteral("Error: The HD cache file '%3' does not have the right number of "
                            "columns (%1!=%2)")
                 .arg(count)
                 .arg(referenceNames_.size())
                 .arg(currentFile_));
        return false;
    }
    const QString intro =
        QStringLiteral("An error occurred while initializing the 'ReadGel' Action \n");
    // Columns are checked from last to first; the first mismatch found fails the run.
    for (int c = count - 1; c >= 0; --c) {
        const QString& reference = referenceNames_[c];
        if (row.colName(c) != reference) {
            fail(intro +
                 QStringLiteral("The name of the column %1 do not match in first file and file '")
                     .arg(c) +
                 currentFile_ + QStringLiteral("' ('") + reference + QStringLiteral("'!='") +
                 row.colName(c) + QStringLiteral("'"));
            return false;
        }
        // Only the type letter of each meta is compared.
        const char type = row.getMetaType(c).type;
        const char referenceType = referenceMetas_[std::size_t(c)].type;
        if (type != referenceType) {
            fail(intro + QStringLiteral("The Meta-type of the column '") + reference +
                 QStringLiteral("' do not match in first file and file '") + currentFile_ +
                 QStringLiteral("' (type: %1!=%2)")
                     .arg(QChar::fromLatin1(type))
                     .arg(QChar::fromLatin1(referenceType)));
            return false;
        }
    }
    return true;
}

bool ReadColumnarGel::handOut(OneRow* row) {
    // The row is copied into the output row, so the reader's own row is not handed on.
    getOutputRowForOutputPin(0)->copyFrom(*row);
    setRowReadyForOutput(0);
    // Any non-zero reader status sets the action's warning flag, then clearWarning() is called on
    // the reader.
    if (reader_->status() != 0) {
        warningFlag = true;
        reader_->clearWarning();
    }
    // false keeps the run going with another step.
    return false;
}

bool ReadColumnarGel::endOfFile() {
    // Loops until a table delivers a row, the names run out, or the run stops or fails; skipped
    // tables and tables without rows go round again.
    for (;;) {
        const int status = reader_->status();
        // A status above 2 is a read failure and ends the run failed; statuses 1 and 2 only set
        // the warning flag.
        if (status > 2) {
            failRun();
            return true;
        }
        if (status != 0) warningFlag = true;
        GlobalParameters* gp = globalParameters();
        if (gp && !gp->isRunning()) return true;

        QString name;
        if (oneAtATime_) {
            const OneRow* row = getNextRowFromInPin(0);
            // No further row on pin 0 ends the names: the reader is dropped and the run ends.
            replaceReader(row != nullptr);
            if (!row) return true;
            name = expandFile(row->numberOfColumns() > 0 ? row->colAsQString(0) : QString());
        } else {
            // On the last file the reader is dropped and index_ stays put, so computeCompletion()
            // reports 1.
            const bool more = index_ + 1 < files_.size();
            replaceReader(more);
            if (!more) return true;
            name = prefix_ + files_[++index_];
        }
        const Prepared prepared = prepareFile(name);
        if (prepared == Prepared::kStop) return true;
        if (prepared == Prepared::kSkip) continue;
        OneRow* row = reader_->nextRow();
        // The first table that delivers a row becomes the reference when no earlier table did;
        // tables that delivered none are never checked.
        if (row) return firstRowOfFile(row, !haveReference_);
        declareColumnsWithoutRows();
        if (reader_->status() > 2) continue;  // reported at the top of the loop
        if (reader_->status() != 0) warningFlag = true;
        // A table whose rows the row filter all rejected was read well: nothing to report.
        if (settings_.rowFilter.isSet() && reader_->tableOpened()) continue;
        // Any other table without rows (no row filter, or never opened) is warned about as
        // unreadable, and the loop tries the next name.
        MainUI::addLog(
            2, QStringLiteral("Warning: cannot open Columnar file '%1' for read\n").arg(name));
        warningFlag = true;
    }
}
