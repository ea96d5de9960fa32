// ReadColumnarGel: the ReadColumnarGel action, a source that reads CGel tables with
// ColumnarHDReader and hands their rows, one per step, to output pin 0.
//
// The tables are the files matching `fileName` as a wildcard over one folder (in name
// order), or the names in column 0 of the rows of input pin 0, read all at once
// (accurateProgressBar) or one at a time. It reads all columns, the listed ones, or those
// named in column 0 of the rows of input pin 1; it can hand the reader its block filter
// (CFilterRows) and its row filter (CRowFilter: only the rows for which the expression holds
// come out, and blocks that cannot hold one are not read), wait `timeOut` seconds for a missing
// file, and skip or refuse missing files.
// Every table after the first that delivers a row must have the same column names and types,
// in the same order; rows of several tables carry no sort order.
//
// Owns its reader (one per table) from init() to close(); the host drives the steps from one
// thread while computeCompletion() may come from another: both take the action's mutex
// around the reader pointer.
#pragma once

#include <QStringList>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "columnar/actions/ReadColumnarGelSettings.h"
#include "columnar/reader/ColumnarHDReader.h"
#include "host/ActionItem.h"

class ReadColumnarGel : public ActionItem {
  public:
    static constexpr double kVersion = 2.08;
    static constexpr double kVersionWithTimeOut = 2.3;

    ReadColumnarGel(XMLNode node, GlobalParameters* gp);
    ~ReadColumnarGel() override;

    QString getTypeName() const override { return QStringLiteral("ReadColumnarGel"); }
    void save(QTextStream& out) override;
    bool init() override;
    bool close() override;
    void start() override { stepFunction = &ReadColumnarGel::firstStep; }
    float computeCompletion() override;
    bool fullTableRequiredToComputeMetas(int pin, bool* out) override;
    ActionItem* newInstance(XMLNode node, GlobalParameters* gp) const override {
        return new ReadColumnarGel(node, gp);
    }

  private:
    enum class Prepared { kGoOn, kSkip, kStop };

    static bool firstStep(ActionItem* self);
    static bool rowStep(ActionItem* self);
    bool first();
    bool readColumnsFromPin();
    bool listFilesFromPin(QString& name);
    void listFilesFromPattern();
    Prepared prepareFile(const QString& name);
    bool openReader(const QString& name);
    // The file's first row is read: the reference, or checked against it; then handed out.
    bool firstRowOfFile(OneRow* row, bool isReference);
    // A table that delivers no row (every block filtered out, or no row at all) still shows its
    // columns on the output pin while no earlier table did, so a consumer can write them.
    void declareColumnsWithoutRows();
    bool endOfFile();
    bool handOut(OneRow* row);
    bool matchesReference(const OneRow& row);
    // Destroys the reader and, with `another`, makes a new one for the next file.
    void replaceReader(bool another = true);
    bool readsSeveralFiles() const;
    void setFiles(QStringList files);

    ReadColumnarGelSettings settings_;
    PinOutMetaData outMeta_;

    // Run state.
    QStringList files_;
    QString prefix_;
    // The current file and the length of the list, also read by computeCompletion().
    std::atomic<int> index_{0};
    std::atomic<int> fileCount_{0};
    QString currentFile_;
    bool oneAtATime_ = false;  // names taken from pin 0 as the files are read
    bool completionUnknown_ = false;
    bool haveReference_ = false;
    QStringList referenceNames_;
    std::vector<MetaInfo> referenceMetas_;
    QStringList pinColumns_;
    std::mutex mutex_;  // guards reader_ against computeCompletion()
    std::unique_ptr<ColumnarHDReader> reader_;
};
