/*
 * Configures, prepares and runs the Calculator action. The first step binds the inputs and fills
 * the value area. Then, for each output variable in order, it builds an engine, lets later
 * expressions read that output, and lays out its column. After that, one of eight row-step forms
 * is installed. Each row then copies the input column pointers, evaluates every engine and points
 * updated numeric columns at their results. Results begin at resultSlot0_, one past the count of
 * bound numbers: first one result slot per output, then one key-as-number slot per output, then
 * per-element slots for subclasses that ask for them. Evaluators and the output row keep pointers
 * into valueArea_, so it is not resized once prepared.
 */
#include "actions/Calculator.h"

#include <QSet>
#include <algorithm>

#include "actions/MixedEngineError.h"
#include "actions/PreparationLocks.h"
#include "host/MainUI.h"
#include "host/NumberFormat.h"

// Reports the key conversion's warnings and errors as this action's own, through warn() and
// fail().
class Calculator::KeyReporter final : public KeyConversionReporter {
  public:
    explicit KeyReporter(Calculator& action) : action_(action) {}
    void warning(const QString& text) override { action_.warn(text); }
    void error(const QString& text) override { action_.fail(text); }

  private:
    Calculator& action_;
};

// These defaults (2, 2, 0) are the values save() leaves out, so a saved action reads back with the
// same policies.
Calculator::Calculator(XMLNode node, GlobalParameters* gp) : ExpressionAction(node, gp) {
    castToKey1_ = xmltoi(node.getAttribute(QStringLiteral("castToKey1")), 2);
    castToKey2_ = xmltoi(node.getAttribute(QStringLiteral("castToKey2")), 2);
    castToKey3_ = xmltoi(node.getAttribute(QStringLiteral("castToKey3")), 0);
    readCommonSettings(node);
    const XMLNode vars = node.getChildNode(QStringLiteral("OutputVars"));
    for (int i = 0; i < vars.nChildNode(); ++i)
        outputVars_.push_back(OutputVar::fromXml(vars.getChildNode(i)));
    // An empty OutputVars list still yields one default output variable.
    if (outputVars_.empty()) outputVars_.emplace_back();
}

Calculator::~Calculator() = default;

void Calculator::save(QTextStream& out) {
    saveAI(out, getTypeName(), kVersion);
    if (castToKey1_ != 2) out << " castToKey1='" << castToKey1_ << '\'';
    if (castToKey2_ != 2) out << " castToKey2='" << castToKey2_ << '\'';
    if (castToKey3_ != 0) out << " castToKey3='" << castToKey3_ << '\'';
    writeCommonAttributes(out);
    out << ">\n";
    writeInputVars(out, "  ");
    out << "  <OutputVars>\n";
    for (const OutputVar& var : outputVars_) var.writeXml(out);
    out << "  </OutputVars>\n</" << getTypeName() << ">\n";
}

// Drops the state of a previous run, so the next first step prepares afresh. The key conversion is
// rebuilt with the current cast policies and reports through the new KeyReporter. Engine values go
// back to 0 and columns to -1 until they are laid out again.
bool Calculator::init() {
    ActionItem::init();
    resetRun();
    evaluators_.clear();
    updatedNumeric_.clear();
    texts_.reset();
    reporter_ = std::make_unique<KeyReporter>(*this);
    keys_ = std::make_unique<KeyConversion>(KeyCastPolicies{castToKey1_, castToKey2_, castToKey3_},
                                            *reporter_);
    processRow_ = nullptr;
    for (OutputVar& var : outputVars_) {
        var.engineValue = mup::Value(0.0);
        var.column = -1;
    }
    return false;
}

// Frees the engines and the memory of the value area. An empty value area is what makes the next
// first step prepare again.
bool Calculator::close() {
    evaluators_.clear();
    valueArea_.clear();
    valueArea_.shrink_to_fit();
    texts_.deepReset();
    return ActionItem::close();
}

// Returns true after marking the run failed; evaluateAll hands this up so the row step reports
// that the run must stop.
bool Calculator::stopRun() {
    failRun();
    return true;
}

// Without any row on pin 0, only the output column names are declared and the step ends. Otherwise
// preparation runs while the value area is still empty, the specialised row step replaces this
// one, and the first row is processed right here so it is not skipped.
bool Calculator::firstStep(ActionItem* action) {
    auto& self = *static_cast<Calculator*>(action);
    const OneRow* row = self.getNextRowFromInPin(0);
    if (!row) {
        self.declareColumnsWithoutRows();
        return true;
    }
    if (self.valueArea_.empty()) {
        self.readVariableTable();
        if (!self.prepare(*row, 1)) {
            // The output still names its columns, whatever step of the preparation failed.
            self.declareColumnsWithoutRows();
            return true;
        }
    }
    self.installRowStep();
    return self.processRow_(self, *row);
}

bool Calculator::prepare(const OneRow& firstRow, int vectorSize) {
    const int nOut = static_cast<int>(outputVars_.size());
    const bool perElement = outputsPerElement();
    // Results, then keys as numbers, then (outputs per element only) the results of every
    // element, a vector of one element included.
    const int extra = 2 * nOut + (perElement ? nOut * vectorSize : 0);
    if (!bindInputs(firstRow, vectorSize, extra)) return false;
    // Worked slots: with 5 bound numbers and 3 outputs, resultSlot0_ is 6. Results go to slots 6–8
    // and keys as numbers to 9–11. Per-element outputs with vectorSize 4 then use 12–23, which are
    // the 18 extra slots (2·3 + 3·4).
    resultSlot0_ = static_cast<int>(binding_.numbers.size()) + 1;
    // Both scopes restart from the input variables; the output loop below adds isInput outputs to
    // them one at a time.
    numberScope_ = SymbolScope<NumberSymbol>();
    for (const NumberSymbol& symbol : numberSymbols()) numberScope_.set(symbol);
    mixedScope_ = SymbolScope<MixedSymbol>();
    for (const MixedSymbol& symbol : mixedSymbols()) mixedScope_.set(symbol);

    QSet<QString> names;
    // Output names are checked for repeats before anything is laid out; a repeat ends preparation
    // through fail().
    for (const OutputVar& var : outputVars_) {
        if (names.contains(var.name))
            return !fail(QStringLiteral("Error: Updating/Creating the column '%1' several times.")
                             .arg(var.name));
        names.insert(var.name);
    }

    inputColumns_ = firstRow.numberOfColumns();
    OneRow& out = *getOutputRowForOutputPin(0);
    out.copyFrom(firstRow);
    int nextNewColumn = inputColumns_;
    const int newColumns = static_cast<int>(std::count_if(
        outputVars_.begin(), outputVars_.end(), [](const OutputVar& v) { return !v.update; }));
    // The output row grows by nOut × vectorSize columns for per-element outputs, and otherwise by
    // one column per output that does not update.
    out.setNumberOfColumns(inputColumns_ + (perElement ? nOut * vectorSize : newColumns));

    // Order matters. Output i is offered only after its own evaluator is built, so its expression
    // cannot read itself but later ones can. layOutOutputColumn reads evaluators_[i], which exists
    // only once buildEvaluator has pushed it.
    for (int i = 0; i < nOut; ++i) {
        if (!buildEvaluator(i)) return false;
        offerToLaterOutputs(i);
        if (!layOutOutputColumn(i, out, nextNewColumn)) return false;
    }
    for (auto& e : evaluators_) usesMixedEngine_ = usesMixedEngine_ || e->kind == EngineKind::Mixed;
    // Whether any evaluator uses the mixed engine is known only after the loop, so the functions
    // are chosen for all evaluators here.
    for (auto& e : evaluators_) e->chooseFunctions(usesMixedEngine_);
    // Must follow the loop: keepSortOrder compares against var.column, which layOutOutputColumn
    // has just set.
    keepSortOrder(firstRow, out);

    // rowState_ holds a raw pointer into valueArea_, which is one more reason the area must keep
    // its size from here on.
    rowState_.valueArea = valueArea_.data();
    rowState_.output = &out;
    rowState_.texts = &texts_;
    rowState_.keys = keys_.get();
    rowState_.abortWhenError = abortWhenError_;
    rowState_.updateEngineValues = usesMixedEngine_;
    rowState_.actionType = getTypeName();
    return true;
}

// Runs under the process-wide preparation lock. A numeric expression is compiled when useJIT_ is
// set and compileExpression returns an engine; otherwise it falls back to the muparser engine.
// Every other output uses the mixed engine, which is given mixedRowNumber_ by pointer. Parser
// exceptions of either engine become one failure message with the error position.
bool Calculator::buildEvaluator(int index) {
    std::lock_guard<std::mutex> lock(calculatorPreparationLock());
    OutputVar& var = outputVars_[static_cast<std::size_t>(index)];
    const QString expression = expandString(var.expression);
    if (!prepareDateOptions(expression,
                            QStringLiteral("Calculator: Cannot parse Reference time. We will use "
                                           "19700101 00:00:00 as reference time."),
                            QStringLiteral("filterRow error: Date format is unknown")))
        return false;

    auto evaluator = std::make_unique<Evaluator>();
    evaluator->var = &var;
    evaluator->result = &valueArea_[static_cast<std::size_t>(resultSlot0_ + index)];
    // The key-as-number slot lies nOut past the result slot; with resultSlot0_ 6 and 3 outputs,
    // output 1 uses 7 and 10.
    evaluator->keyAsNumber =
        &valueArea_[outputVars_.size() + static_cast<std::size_t>(resultSlot0_ + index)];
    const EngineContext context = engineContext();

    try {
        if (var.isNumeric()) {
            const std::vector<NumberSymbol> numbers = numberScope_.usedBy(expression);
            if (useJIT_) evaluator->compiled = compileExpression(expression, numbers, context);
            if (evaluator->compiled) {
                evaluator->kind = EngineKind::Compiled;
            } else {
                evaluator->kind = EngineKind::Numeric;
                evaluator->numeric = makeNumericParser(expression, numbers, context);
            }
        } else {
            // Random generators are seeded only when a mixed engine is built and the seed is not
            // negative.
            if (dateTime_.seed >= 0) dateTime_.seedGenerators();
            const std::vector<MixedSymbol> variables = mixedScope_.usedBy(expression);
            evaluator->kind = EngineKind::Mixed;
            evaluator->mixed = makeMixedParser(expression, variables, &mixedRowNumber_, context);
        }
    } catch (const mu::ParserError& error) {
        return !fail(QStringLiteral("Math Parser Error in expression named '") + var.name +
                     QStringLiteral("':\n") + QString::fromStdString(error.GetMsg()) +
                     QStringLiteral("\nAt position %1.").arg(error.GetPos()));
    } catch (const mup::ParserError& error) {
        const MixedEngineError report = describeMixedError(error, expression.toStdString());
        return !fail(QStringLiteral("Math Parser Error in expression named '") + var.name +
                     QStringLiteral("':\n") + report.message +
                     QStringLiteral("\nAt position %1.").arg(report.position));
    }
    evaluators_.push_back(std::move(evaluator));
    return true;
}

// Only isInput outputs with identifier names become visible. Mixed engines read engineValue
// through a pointer, while numeric engines read a value-area slot. A key output sends them to its
// key-as-number slot, so output 1 of 3 with resultSlot0_ 6 is read from slot 10 rather than 7.
void Calculator::offerToLaterOutputs(int index) {
    OutputVar& var = outputVars_[static_cast<std::size_t>(index)];
    if (!var.isInput || !isIdentifier(var.name)) return;
    mixedScope_.set(MixedSymbol{var.name, &var.engineValue});
    // A key is read by the numeric engines as a number, from its second slot.
    const int keySlots = var.meta == 'K' ? static_cast<int>(outputVars_.size()) : 0;
    if (var.isNumeric()) numberScope_.set(NumberSymbol{var.name, resultSlot0_ + index + keySlots});
}

bool Calculator::layOutOutputColumn(int index, OneRow& out, int& nextNewColumn) {
    OutputVar& var = outputVars_[static_cast<std::size_t>(index)];
    // Text outputs are typed 'U' whatever their configured meta.
    const char meta = var.isNumeric() ? var.meta : 'U';
    double* slot = evaluators_[static_cast<std::size_t>(index)]->result;
    // A new column takes the next index past the inputs. When numeric, it points straight at its
    // result slot, so rows need no copy for it.
    if (!var.update) {
        var.column = nextNewColumn++;
        out.setColName(var.column, var.name);
        out.setMetaType(var.column, MetaInfo(meta, -1));
        if (var.isNumeric()) out.setCol(var.column, slot);
        return true;
    }
    // An update must name an input column and keeps that column's format. A numeric update is
    // recorded in updatedNumeric_ because each row's pointer copy would otherwise restore the
    // input value.
    var.column = out.getIndexOfColumn(var.name);
    if (var.column < 0 || var.column >= inputColumns_)
        return !fail(QStringLiteral("ERROR: column to update '%1' not found.\n").arg(var.name));
    out.setMetaType(var.column, MetaInfo(meta, out.getMetaType(var.column).format));
    if (var.isNumeric()) updatedNumeric_.emplace_back(slot, var.column);
    return true;
}

// Builds the same layout from the pin's column list alone. New columns follow the inputs in order,
// and an update whose name is not an input column is left out rather than failing.
void Calculator::declareColumnsWithoutRows() {
    const OneRow* columns = inputPinColumns(0);
    if (!columns) return;
    OneRow& out = *getOutputRowForOutputPin(0);
    out.setLayout(columns->layout());
    const int inputs = columns->numberOfColumns();
    int next = inputs;
    for (const OutputVar& var : outputVars_) next += var.update ? 0 : 1;
    out.setNumberOfColumns(next);
    next = inputs;
    for (const OutputVar& var : outputVars_) {
        const int column = var.update ? out.getIndexOfColumn(var.name) : next++;
        if (column < 0 || (var.update && column >= inputs)) continue;
        out.setColName(column, var.name);
        out.setMetaType(column, MetaInfo(var.isNumeric() ? var.meta : 'U', -1));
    }
}

// Element slots follow the results and the keys. Within an element the outputs sit side by side:
// element k of output i is nOut·k + i past them.
std::size_t Calculator::elementSlot(int index, int element) const {
    return static_cast<std::size_t>(resultSlot0_) + 2 * outputVars_.size() +
           static_cast<std::size_t>(index) + static_cast<std::size_t>(element) * outputVars_.size();
}

// Example: input sorted on columns 0, 2 and 1, with column 2 updated, keeps only the key on column
// 0.
void Calculator::keepSortOrder(const OneRow& in, OneRow& out) const {
    // Rows stay sorted on the keys before the first updated column; the rest no longer holds.
    SortInfos sort;
    for (const SortInfos::Key& key : in.sortInfos().keys) {
        const bool updated =
            std::any_of(outputVars_.begin(), outputVars_.end(),
                        [&](const OutputVar& v) { return v.update && v.column == key.column; });
        if (updated) break;
        sort.keys.push_back(key);
    }
    out.setSortInfos(sort);
}

template <int kOutputs, bool kUpdates>
bool Calculator::processRowForm(Calculator& self, const OneRow& row) {
    // The text buffer is reset for each row. The pointer copy covers only the input columns, so
    // new numeric columns keep pointing at their result slots. Updated numeric columns are then
    // pointed back at their results. A true result from evaluateAll stops the run before the row
    // is output.
    self.texts_.reset();
    self.convertRow(row, 0);
    OneRow& out = *self.rowState_.output;
    std::copy_n(row.columnPointers(), self.inputColumns_, out.getAllColForWrite());
    if (self.evaluateAll<kOutputs>()) return true;
    if constexpr (kUpdates) {
        for (const auto& [slot, column] : self.updatedNumeric_) out.setCol(column, slot);
    }
    self.setRowReadyForOutput(0);
    // Slot 0 of the value area is incremented once for each row made ready for output.
    self.valueArea_[0] += 1;
    return false;
}

template <int kOutputs, bool kUpdates>
bool Calculator::rowStepForm(ActionItem* action) {
    auto& self = *static_cast<Calculator*>(action);
    const OneRow* row = self.getNextRowFromInPin(0);
    if (!row) return true;
    return processRowForm<kOutputs, kUpdates>(self, *row);
}

// Picks the form by whether any numeric column is updated and by the evaluator count. More than 3
// evaluators use form 0, which loops over evaluators_.size() at run time; for example, 5
// evaluators with updates use kForms[1][0].
void Calculator::installRowStep() {
    struct Form {
        StepFunction step;
        ProcessRowFn process;
    };
    static constexpr Form kForms[2][4] = {
        {{&rowStepForm<0, false>, &processRowForm<0, false>},
         {&rowStepForm<1, false>, &processRowForm<1, false>},
         {&rowStepForm<2, false>, &processRowForm<2, false>},
         {&rowStepForm<3, false>, &processRowForm<3, false>}},
        {{&rowStepForm<0, true>, &processRowForm<0, true>},
         {&rowStepForm<1, true>, &processRowForm<1, true>},
         {&rowStepForm<2, true>, &processRowForm<2, true>},
         {&rowStepForm<3, true>, &processRowForm<3, true>}},
    };
    const std::size_t n = evaluators_.size();
    const Form& form = kForms[updatedNumeric_.empty() ? 0 : 1][n <= 3 ? n : 0];
    stepFunction = form.step;
    processRow_ = form.process;
}
