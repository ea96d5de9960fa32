// CsvWrite: the host's sink action writing its input rows as CSV (first line: column names).
//
// Attributes: `file` ("-" is standard output; expanded with the host variables), `delimiter`
// (default ","). Numbers are written in their shortest exact form (nan, inf, -inf), keys in
// decimal, missing values as empty fields; a text is quoted when it is empty or holds the
// delimiter, a quote, CR or LF. Output is UTF-8, buffered, into a temporary file that replaces
// the target at close (so a graph may rewrite the file it reads). When the run fails, the rows
// already written still replace the file and a warning says that it is incomplete.
// An input without rows still gives the header line. No output pin.
#pragma once

#include <QFile>
#include <QSaveFile>
#include <memory>
#include <string>

#include "host/ActionItem.h"
#include "host/CsvRecordReader.h"

class CsvWrite : public ActionItem {
  public:
    CsvWrite(XMLNode node, GlobalParameters* gp);

    QString getTypeName() const override { return QStringLiteral("CsvWrite"); }
    void save(QTextStream& out) override;
    bool init() override;
    bool close() override;
    void start() override { stepFunction = &CsvWrite::stepOnce; }
    ActionItem* newInstance(XMLNode node, GlobalParameters* gp) const override {
        return new CsvWrite(node, gp);
    }

  private:
    static bool stepOnce(ActionItem* self);
    bool step();
    void appendText(const char16_t* units, std::size_t count);
    void appendField(const OneRow& row, int column);
    void appendHeader(const OneRow& row);
    bool flush();

    QString file_;
    QString delimiter_;
    char delimiterChar_ = ',';
    QString outputName_;
    std::unique_ptr<QFileDevice> output_;
    std::string buffer_;
    std::string scratch_;
    bool headerWritten_ = false;
    long long rows_ = 0;
};
