// FilterRows: sends each input row to output pin 0 when a numeric expression holds and to
// output pin 1 otherwise.
//
// The expression holds unless its value is exactly 0 or the missing number (NaN holds). With
// `truncate`, the run ends at the first row that does not hold (that row is output on pin 1).
// An expression of the form `_n<N` turns truncate on and is run without an engine: the first
// N rows go to pin 0 and the rest of the input is not read. Rows are handed on by pointer.
// Engines are built under the process-wide FilterRows lock. One thread drives an action;
// canRunInParallel() is true.
#pragma once

#include <muParser.h>
#include <memory>

#include "actions/ExpressionAction.h"
#include "common/exprjit/ExprJit.h"

class FilterRows : public ExpressionAction {
  public:
    static constexpr double kVersion = 2.08;

    FilterRows(XMLNode node, GlobalParameters* gp);

    QString getTypeName() const override { return QStringLiteral("FilterRows"); }
    void save(QTextStream& out) override;
    bool init() override;
    bool close() override;
    void start() override { stepFunction = &FilterRows::firstStep; }
    float computeCompletion() override;
    ActionItem* newInstance(XMLNode node, GlobalParameters* gp) const override {
        return new FilterRows(node, gp);
    }

    // N when `expression` is "_n<N" (blanks ignored) with N > 0, else 0.
    static qint64 rowLimitOf(const QString& expression);

  private:
    static bool firstStep(ActionItem* self);
    template <bool kTruncate, bool kCompiled>
    static bool rowStep(ActionItem* self);
    static bool fastStep(ActionItem* self);
    template <bool kTruncate, bool kCompiled>
    bool processRow(const OneRow& row);
    bool startFastPath(const OneRow& first);
    bool buildEvaluator();
    // The pin of the converted row: 0 holds, 1 does not; -1 stops the run.
    template <bool kCompiled>
    int choosePin();
    // Installs the row step for the settings and the engine, and runs it on the first row.
    bool processFirstRow(const OneRow& row);
    void output(const OneRow& row, int pin);
    // Both pins show the columns of `row` (the input's), even when no row reaches one of them,
    // or no row comes at all.
    void showColumnsOf(const OneRow& row);

    // Settings.
    QString expression_;
    bool truncate_ = false;
    QString comments_;

    // Run.
    bool finished_ = false;
    qint64 rowLimit_ = 0;
    qint64 rowsRead_ = 0;
    std::unique_ptr<exprjit::CompiledExpression> compiled_;
    std::unique_ptr<mu::Parser> numeric_;
};
