// Stats: a host sink action that reads its input to the end and writes, per column, the row
// count, the missing count and the smallest and largest value.
//
// Attribute `file` ("-" is standard output; expanded with the host variables). The output is
// CSV with the header `column,type,rows,missing,min,max`, one line per input column in input
// order; `type` is number, key or text. Numbers are written in their shortest exact form, keys
// in decimal; for texts min and max are the shortest and longest length in characters (a
// surrogate pair counts once). NaN numbers count as present but take no part in min and max;
// min and max stay empty for a column without a present value. An input without rows still
// lists its columns (rows 0).
//
// Per row the action only folds each value into fixed per-column counters (no allocation);
// the file is written once, at close, and only when the whole input was read: a failed or
// stopped run writes no file (a stopped one logs a warning saying so). No output pin.
// Owned by the host's graph; called from one thread at a time.
#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "host/ActionItem.h"

class Stats : public ActionItem {
  public:
    Stats(XMLNode node, GlobalParameters* gp);

    QString getTypeName() const override { return QStringLiteral("Stats"); }
    void save(QTextStream& out) override;
    bool init() override;
    bool close() override;
    void start() override { stepFunction = &Stats::stepOnce; }
    ActionItem* newInstance(XMLNode node, GlobalParameters* gp) const override {
        return new Stats(node, gp);
    }

  private:
    // One column's figures; numbers and keys keep their extremes as doubles (a key fits
    // exactly), texts their lengths.
    struct Column {
        char kind = 'F';  // 'F' number, 'K' key, 'U' text
        std::uint64_t missing = 0;
        std::uint64_t present = 0;  // values that took part in min and max
        double min = 0;
        double max = 0;
    };

    static bool stepOnce(ActionItem* self);
    bool step();
    void setUpColumns(const OneRow& row);
    std::string report() const;

    QString file_;
    QString outputName_;
    std::vector<Column> columns_;
    std::vector<QString> names_;
    bool columnsKnown_ = false;
    bool inputEnded_ = false;
    std::uint64_t rows_ = 0;
};
