// OutputTable: one CGel table that a writeColumnarGel action writes -- its ColumnarHDWriter and
// its file name -- with the writer's failures turned into the action's errors.
//
// Every failure (the file cannot be opened, a row cannot be stored, the writer failed while
// writing or closing) is logged once as an error naming the file and fails the owner's run, so
// that the table is closed with the failed running state and keeps complete flag 0.
// Owned by the action; used from the action's thread only (the writer has threads of its own).
#pragma once

#include <QHash>
#include <QString>
#include <memory>

#include "columnar/writer/ColumnarHDWriter.h"

class ActionItem;
class OneRow;

class OutputTable {
  public:
    // Opens the table's main file; null (after the error) when it cannot be opened.
    static std::unique_ptr<OutputTable> open(ActionItem& owner, const QString& fileName,
                                             int rowsPerBlock,
                                             const QHash<QString, int>& columnGroups, int nThreads);

    // Stores one row; false when the writer refused it (reported, run failed).
    bool write(const OneRow& row);
    // Closes the table with the running state of the moment; false when the writer failed at
    // any time (reported, run failed). Does nothing on a table already finished.
    bool finish();

    const QString& fileName() const { return fileName_; }

  private:
    OutputTable(ActionItem& owner, QString fileName);
    void reportFailure(const QString& message);

    ActionItem& owner_;
    QString fileName_;
    ColumnarHDWriter writer_;
    bool failed_ = false;
};
