// WriteColumnarGel: the writeColumnarGel action. Writes the rows of input pin 0 to CGel tables
// (ColumnarHDWriter) and passes every input row, unchanged and in order, to output pin 0 --
// also the rows it does not write and while the host suppresses file output.
//
// It writes one table, or one table per value of a split column (split 2; the value goes into
// the file name before the extension, or through the host's expandOutputFile with
// advancedNaming). An earlier file of the same name is removed first, waiting while it is
// locked (PreviousFileRemover). Columns go to column sets by columnStrategy: all in set 0, one
// set per column, or the sets of the <v n= i=/> list (unlisted columns and negative sets are
// not written). With writeAllRows false only rows whose testCol text equals testValue exactly
// are written. The test column, the split column and the column sets are resolved on the first
// row that is written. Every error is logged naming the file, fails the run and leaves the
// tables being written incomplete.
//
// Owns its tables from the first written row to close(); the host drives init, the step and
// close from one thread at a time (the writers run threads of their own).
#pragma once

#include <QHash>
#include <memory>

#include "columnar/actions/CellText.h"
#include "columnar/actions/OutputTable.h"
#include "columnar/actions/SplitWriters.h"
#include "columnar/actions/WriteColumnarGelSettings.h"
#include "host/ActionItem.h"

class WriteColumnarGel : public ActionItem {
  public:
    static constexpr double kVersion = 3.19;

    WriteColumnarGel(XMLNode node, GlobalParameters* gp);
    ~WriteColumnarGel() override;

    QString getTypeName() const override { return QStringLiteral("writeColumnarGel"); }
    void save(QTextStream& out) override;
    bool init() override;
    bool close() override;
    void start() override { stepFunction = &WriteColumnarGel::stepOnce; }
    ActionItem* newInstance(XMLNode node, GlobalParameters* gp) const override {
        return new WriteColumnarGel(node, gp);
    }

  private:
    static bool stepOnce(ActionItem* self);
    bool step();
    bool endOfInput();
    bool fileOutputSuppressed() const;
    bool passesTest(const OneRow& row);
    // Resolves the columns and opens the first table; false when the run is over.
    bool setUp(const OneRow& row);
    bool buildColumnGroups(const OneRow& row, std::vector<int>& written);
    bool startSplit(const OneRow& row);
    // The table for this row: null when the row is not written; `over` when the run ends.
    OutputTable* tableFor(const OneRow& row, bool& over);
    QString outputFileName(const QString& value) const;
    std::unique_ptr<OutputTable> openOutputFile(const QString& value);
    void resetRun();

    WriteColumnarGelSettings settings_;

    // Run state.
    bool firstRow_ = true;
    bool setUpDone_ = false;
    bool singleOpened_ = false;  // the single table was opened in this run
    int testColumn_ = -1;
    CellText testCell_;
    QHash<QString, int> columnGroups_;
    std::unique_ptr<OutputTable> single_;
    SplitWriters splits_;
};
