// CsvWrite: the host's sink action writing its input rows as CSV (first line: column names).
//
// Attributes: `file` ("-" is standard output; expanded with the host variables), `delimiter`
// (default ","). Numbers are written in their shortest exact form (nan, inf, -inf), keys in
// decimal, missing values as empty fields; a text is quoted when it is empty or holds the
// delimiter, a quote, CR or LF. Output is UTF-8, buffered, into `<file>.incomplete`, which
// replaces the target at close when all went well (so a graph may rewrite the file it reads).
// A failed run (a write that fails, or a failure upstream) never replaces the target: the rows
// written so far stay in `<file>.incomplete` and the message says so and how many they are.
// The side file is locked while it is written: a second writer of the same target (another
// action of the graph, or another run) fails at init and leaves it alone.
// Standard output, devices and pipes are written directly. An input without rows still gives
// the header line. No output pin.
#pragma once

#include <string>

#include "host/ActionItem.h"
#include "host/CsvRecordReader.h"
#include "host/ReplacedFile.h"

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
    void appendField(const OneRow& row, int column);
    void appendHeader(const OneRow& row);
    void appendChar(char c);
    // Room for `bytes` more bytes at the end of the buffer (may write the rows completed so
    // far, or grow the buffer); null when writing failed.
    char* room(std::size_t bytes);
    // Writes the buffered bytes [0, end) and keeps the rest at the front.
    bool writeOut(std::size_t end);
    bool flush() { return writeOut(used_); }
    // Where the rows written so far are, after the output was given up.
    QString rowsLeft() const;
    QString shownName() const;

    QString file_;
    QString delimiter_;
    char delimiterChar_ = ',';
    QString outputName_;
    ReplacedFile output_;
    // Output bytes [0, used_), written straight into place (no per-field copy); the row being
    // built starts at rowStart_. Sized once at init (it grows only for a longer row).
    std::string buffer_;
    std::size_t used_ = 0;
    std::size_t rowStart_ = 0;
    std::string scratch_;
    bool headerWritten_ = false;
    long long rows_ = 0;         // rows put in the buffer
    long long rowsWritten_ = 0;  // rows whose bytes were written whole
};
