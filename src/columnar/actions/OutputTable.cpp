/*
 * Wraps one ColumnarHDWriter: open() makes it open the file, write() forwards each row, and
 * finish() closes it with the host's running state. Every failure goes through reportFailure(),
 * which fails the owner's run once, so later failures of the same table add no second message.
 */
#include "columnar/actions/OutputTable.h"

#include "host/ActionItem.h"

OutputTable::OutputTable(ActionItem& owner, QString fileName)
    : owner_(owner), fileName_(std::move(fileName)) {}

std::unique_ptr<OutputTable> OutputTable::open(ActionItem& owner, const QString& fileName,
                                               int rowsPerBlock,
                                               const QHash<QString, int>& columnGroups,
                                               int nThreads) {
    std::unique_ptr<OutputTable> table(new OutputTable(owner, fileName));
    if (!table->writer_.openHD(fileName, rowsPerBlock, columnGroups, owner.globalParameters(),
                               nThreads)) {
        owner.fail(QStringLiteral("Cannot open file '%1' for write.").arg(fileName));
        return nullptr;
    }
    return table;
}

void OutputTable::reportFailure(const QString& message) {
    // failed_ keeps the error to one message per table, whatever the number of failing writes or
    // close steps.
    if (failed_) return;
    failed_ = true;
    owner_.fail(message);
}

bool OutputTable::write(const OneRow& row) {
    if (writer_.writeToHD(&row)) return true;
    reportFailure(QStringLiteral("Cannot write to file '%1'.").arg(fileName_));
    return false;
}

bool OutputTable::finish() {
    // A writer that is not open is not closed again; the result only reflects failures already
    // reported.
    if (!writer_.isOpen()) return !failed_;
    const QString incomplete = QStringLiteral("Writing file '%1' failed: it is left incomplete.");
    // A failure known before closing fails the run first, so the file is closed incomplete.
    if (writer_.hasFailed()) reportFailure(incomplete.arg(fileName_));
    const GlobalParameters* gp = owner_.globalParameters();
    // Without global parameters the table is closed as if the run were still going.
    writer_.closeHD(gp ? gp->runningState() : GlobalParameters::Running);
    if (writer_.hasFailed()) reportFailure(incomplete.arg(fileName_));
    return !failed_;
}
