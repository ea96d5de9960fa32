// ExpressionAction: what Calculator, CalculatorVectorized and FilterRows share — the common
// settings (addN, abortWhenError, useJIT, the date and time options, the input variables),
// the variable table read from input pin 1, the binding of variables to input columns, the
// value area and the per-row conversion of input values.
//
// Value area (one block per run, slot 0 the row number `_n`, then the number input variables
// by position, then whatever the action adds) and the engine values of the mixed-type engine
// are allocated once at preparation and never move while engines refer to them.
// One thread drives an action; copies of an action share nothing but the preparation locks.
#pragma once

#include <muparserx/mpValue.h>
#include <QString>
#include <QTextStream>
#include <vector>

#include "actions/ExpressionEngines.h"
#include "actions/InputBinding.h"
#include "actions/InputConversion.h"
#include "functions/DateTimeOptions.h"
#include "functions/InputVar.h"
#include "host/ActionItem.h"

class ExpressionAction : public ActionItem {
  public:
    ExpressionAction(XMLNode node, GlobalParameters* gp);

    bool canRunInParallel(const QString& context, bool* out) override;

  protected:
    // Reads addN, abortWhenError, useJIT, the date and time block and <InputVars>.
    void readCommonSettings(const XMLNode& node);
    // " addN='0'", " abortWhenError='0'", " useJIT='0'" when off, then the date attributes.
    void writeCommonAttributes(QTextStream& out) const;
    void writeInputVars(QTextStream& out, const char* indent) const;

    // Run state reset at init.
    void resetRun();
    // Appends one variable per row of input pin 1 to the run's variable list.
    void readVariableTable();
    // Binds the run's variables to `firstRow` and sizes the value area: 1 + the number
    // variables + `extraSlots`. Logs and returns false on failure.
    bool bindInputs(const OneRow& firstRow, int vectorSize, int extraSlots);

    // Converts one row (vector element `element`) into the number slots, and into the
    // mixed-type engine values when that engine is used.
    void convertRow(const OneRow& row, int element);

    // Number variables as the numeric engines see them.
    std::vector<NumberSymbol> numberSymbols() const;
    // Every input variable as the mixed-type engine sees it (allocates the engine values).
    std::vector<MixedSymbol> mixedSymbols();
    EngineContext engineContext();

    // Prepares the date options for the (expanded) expression with the expanded date texts:
    // an unreadable reference time logs `referenceWarning`; a missing date format logs
    // `formatError` and returns false. Takes `_now`/`_nowS` the first time it succeeds.
    bool prepareDateOptions(const QString& expression, const QString& referenceWarning,
                            const QString& formatError);

    void warn(const QString& message);

    double rowNumber() const { return valueArea_[0]; }

    // Settings.
    bool addN_ = true;
    bool abortWhenError_ = true;
    bool useJIT_ = true;
    DateTimeOptions dateTime_;
    std::vector<InputVar> inputVars_;

    // Run.
    std::vector<InputVar> runVars_;
    InputBinding binding_;
    std::vector<double> valueArea_;
    std::vector<InputConversion> conversions_;  // one per vector element
    bool usesMixedEngine_ = false;
    std::vector<mup::Value> mixedValues_;  // numbers, then others on numbers, then texts
    mup::Value mixedRowNumber_;
    std::string textScratch_;
    NowConstants now_;  // taken once, when the first expression is prepared
    bool nowTaken_ = false;
};
