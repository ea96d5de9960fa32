// Calculator: computes output variables from expressions, once per input row.
//
// Each output variable adds a column, or overwrites the input column of its name (`update`),
// with the value of its expression; the variables are evaluated in configuration order and an
// `isInput` variable is visible to the expressions after it. Numeric expressions run as
// compiled machine code (useJIT, when the compiler accepts them) or with muparser; text
// outputs with muparserx. Rows are not copied: the output row shares the input's column
// pointers and points at the results in the value area or the text buffer.
//
// Preparation happens in the first step, with the first row in hand: the variable table of
// pin 1 is read, variables are bound, engines are built under the process-wide Calculator lock,
// and a row step specialised for the number of output variables and for updated numeric
// columns is installed. One thread drives an action; canRunInParallel() is true.
#pragma once

#include <memory>
#include <vector>

#include "actions/Evaluator.h"
#include "actions/ExpressionAction.h"
#include "actions/KeyConversion.h"
#include "actions/OutputVar.h"
#include "actions/SymbolScope.h"
#include "host/RowBuffer.h"

class Calculator : public ExpressionAction {
  public:
    static constexpr double kVersion = 2.08;

    Calculator(XMLNode node, GlobalParameters* gp);
    ~Calculator() override;

    QString getTypeName() const override { return QStringLiteral("Calculator"); }
    void save(QTextStream& out) override;
    bool init() override;
    bool close() override;
    void start() override { stepFunction = &Calculator::firstStep; }
    ActionItem* newInstance(XMLNode node, GlobalParameters* gp) const override {
        return new Calculator(node, gp);
    }

    const std::vector<OutputVar>& outputVars() const { return outputVars_; }

  protected:
    using ProcessRowFn = bool (*)(Calculator& self, const OneRow& row);

    // Binds, builds the engines and lays out the output row for `vectorSize` elements.
    bool prepare(const OneRow& firstRow, int vectorSize);
    // Evaluates the output variables for the converted row, `kOutputs` of them (0: any
    // number); true when the run must stop.
    template <int kOutputs>
    bool evaluateAll() {
        const int n = kOutputs > 0 ? kOutputs : static_cast<int>(evaluators_.size());
        for (int i = 0; i < n; ++i) {
            Evaluator& e = *evaluators_[static_cast<std::size_t>(i)];
            if (e.evaluate(e, rowState_) && e.failure(e, rowState_)) return stopRun();
        }
        return false;
    }
    bool stopRun();

    int castToKey1_ = 2;
    int castToKey2_ = 2;
    int castToKey3_ = 0;
    std::vector<OutputVar> outputVars_;

    // Run.
    std::vector<std::unique_ptr<Evaluator>> evaluators_;
    std::vector<std::pair<double*, int>> updatedNumeric_;  // (result slot, column)
    RowBuffer texts_;
    std::unique_ptr<KeyConversion> keys_;
    RowState rowState_;
    int inputColumns_ = 0;
    int resultSlot0_ = 0;  // first result slot in the value area
    // What the expression of the next output variable may read: the input variables and the
    // earlier isInput output variables (numeric ones only for the numeric engines).
    SymbolScope<NumberSymbol> numberScope_;
    SymbolScope<MixedSymbol> mixedScope_;
    ProcessRowFn processRow_ = nullptr;

    // Declares the output column(s) of output variable `index`; `nextNewColumn` is the index of
    // the next column added after the input columns.
    virtual bool layOutOutputColumn(int index, OneRow& out, int& nextNewColumn);
    // With an input without rows: declares the output columns from the input pin's columns, so
    // that consumers still see them.
    virtual void declareColumnsWithoutRows();
    // Whether every output variable gives a new column and a result slot per vector element
    // (CalculatorVectorized, whatever the vector size), rather than one column or an update.
    virtual bool outputsPerElement() const { return false; }
    // Index of the result slot of output variable `index` for vector element `element` (actions
    // whose outputs are per element only).
    std::size_t elementSlot(int index, int element) const;

  private:
    class KeyReporter;

    static bool firstStep(ActionItem* self);
    template <int kOutputs, bool kUpdates>
    static bool processRowForm(Calculator& self, const OneRow& row);
    template <int kOutputs, bool kUpdates>
    static bool rowStepForm(ActionItem* self);
    bool buildEvaluator(int index);
    // Offers output variable `index`, when it is an isInput one, to the expressions after it.
    void offerToLaterOutputs(int index);
    void keepSortOrder(const OneRow& in, OneRow& out) const;
    void installRowStep();

    std::unique_ptr<KeyReporter> reporter_;
};
