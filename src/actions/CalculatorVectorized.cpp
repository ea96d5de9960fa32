/*
 * Runs the calculator once per vector element of each input row. Pin 1 holds a table that maps
 * each variable name to one column name, or to one column per element. The first instance that
 * needs the table reads it, and clones share it under a mutex, so the others wait for that read.
 * Each output variable adds one column per element, interleaved by element. Each column is named
 * by evaluating the output's name as a mixed expression over that element's column names and
 * number. Each row evaluates every element in turn and copies the results into element slots
 * before the next element overwrites them.
 */
#include "actions/CalculatorVectorized.h"

#include <QHash>
#include <chrono>
#include <cstring>

#include "actions/MixedEngineError.h"
#include "actions/PreparationLocks.h"
#include "functions/EngineText.h"

CalculatorVectorized::CalculatorVectorized(XMLNode node, GlobalParameters* gp)
    : Calculator(node, gp), table_(std::make_shared<SharedTable>()) {
    // Here a name is evaluated as an expression once per element, and names must differ across
    // elements; so the default output gets a name expression.
    if (node.getChildNode(QStringLiteral("OutputVars")).nChildNode() == 0)
        outputVars_.front().name = QStringLiteral("\"NewVar_\"//_n");
}

// The copy shares this table, so pin 1 is read once for all clones.
ActionItem* CalculatorVectorized::clone() {
    auto* copy = static_cast<CalculatorVectorized*>(Calculator::clone());
    if (copy) copy->table_ = table_;
    return copy;
}

// Clearing tableTaken_ lets takeVectorTable copy the shared variables into this instance again;
// the shared table keeps its own state.
bool CalculatorVectorized::init() {
    tableTaken_ = false;
    outputNames_.clear();
    return Calculator::init();
}

// Like Calculator's first step, but the table is taken before preparing. A failed or abandoned
// table ends the step without declaring columns. The generic rowStep is installed instead of a
// specialised form.
bool CalculatorVectorized::firstStep(ActionItem* action) {
    auto& self = *static_cast<CalculatorVectorized*>(action);
    const OneRow* row = self.getNextRowFromInPin(0);
    if (!row) {
        self.declareColumnsWithoutRows();
        return true;
    }
    if (self.valueArea_.empty()) {
        if (!self.takeVectorTable()) return true;
        self.outputNames_.clear();
        if (!self.prepare(*row, self.vectorSize_)) return true;
    }
    self.stepFunction = &CalculatorVectorized::rowStep;
    return self.processRow(*row);
}

// The first caller to find the table Unread reads it outside the lock, so the waiting instances
// can keep polling. The others wait in 100 ms slices and give up once the run stops. A failed read
// fails every instance. tableTaken_ keeps the variables from being appended to runVars_ twice.
bool CalculatorVectorized::takeVectorTable() {
    if (tableTaken_) return true;
    SharedTable& table = *table_;
    std::unique_lock<std::mutex> lock(table.mutex);
    if (table.state == SharedTable::State::Unread) {
        table.state = SharedTable::State::Reading;
        lock.unlock();
        const bool ok = readVectorTable(table);
        lock.lock();
        table.failed = !ok;
        table.state = SharedTable::State::Read;
        table.readDone.notify_all();
    }
    while (table.state != SharedTable::State::Read) {
        table.readDone.wait_for(lock, std::chrono::milliseconds(100));
        if (globalParameters() && !globalParameters()->isRunning()) return false;
    }
    if (table.failed) return false;
    vectorSize_ = table.vectorSize;
    runVars_.insert(runVars_.end(), table.vars.begin(), table.vars.end());
    tableTaken_ = true;
    return true;
}

bool CalculatorVectorized::readVectorTable(SharedTable& table) {
    std::vector<InputVar> vars;
    QHash<QString, std::size_t> byName;
    bool first = true;
    // Each row gives a column name (col 0), a variable name (col 1) and optionally a type whose
    // first character is the meta, 'F' when absent. A repeated variable name appends its column to
    // the earlier entry; that is how a variable gets one column per element.
    while (const OneRow* row = getNextRowFromInPin(1)) {
        const int n = row->numberOfColumns();
        if (first && n < 2)
            return !fail(
                QStringLiteral("Error: The table on Pin 1 must have at least 3 columns "
                               "(AliasName,VarName,castToNumber)."));
        first = false;
        const QString column = row->colAsQString(0);
        const QString name = row->colAsQString(1);
        const auto known = byName.constFind(name);
        if (known != byName.constEnd()) {
            vars[*known].column.append(column);
            continue;
        }
        const QString metaText = n >= 3 ? row->colAsQString(2) : QString();
        const QChar meta = metaText.isEmpty() ? QLatin1Char('F') : metaText.at(0);
        byName.insert(name, vars.size());
        vars.emplace_back(QStringList{column}, name, meta);
    }
    if (vars.empty()) warn(QStringLiteral("Warning: No vector as input?"));
    // The vector size is the longest column list, and at least 1. A list of one column serves
    // every element; any other length must match. For example, x over 3 columns and y over 1 give
    // size 3, while a z over 2 fails.
    int size = 1;
    for (const InputVar& var : vars) size = std::max(size, static_cast<int>(var.column.size()));
    for (const InputVar& var : vars) {
        if (var.column.size() > 1 && var.column.size() != size)
            return !fail(QStringLiteral("Error: Vector of wrong size when defining variable '%1'?")
                             .arg(var.label));
    }
    table.vectorSize = size;
    table.vars = std::move(vars);
    return true;
}

// Binds each input variable to the expanded text of its column name for this element (its only one
// when it has one), along with the element number as text. It then evaluates the output's name
// expression under the preparation lock; the result must be a string.
bool CalculatorVectorized::evaluateName(int index, int element, QString& name) {
    const OutputVar& var = outputVars_[static_cast<std::size_t>(index)];
    std::vector<mup::Value> texts;
    // The reserve keeps texts from reallocating, since each symbol stores a pointer to its own
    // element.
    texts.reserve(runVars_.size());
    std::vector<MixedSymbol> symbols;
    for (const InputVar& input : runVars_) {
        const QString column =
            input.column.size() == 1 ? input.column.front() : input.column.value(element);
        texts.emplace_back(enginetext::fromQString(expandString(column)));
        symbols.push_back({input.label, &texts.back()});
    }
    mup::Value elementNumber(enginetext::fromQString(QString::number(element)));
    EngineContext context = engineContext();
    context.addN = true;
    const QString expression = expandString(var.name);
    try {
        std::lock_guard<std::mutex> lock(calculatorPreparationLock());
        const auto parser = makeMixedParser(expression, symbols, &elementNumber, context);
        const mup::IValue& result = parser->Eval();
        if (result.GetType() != 's')
            return !fail(QStringLiteral("Math Parser Error in expression '") + var.name +
                         QStringLiteral("':\nResult is not a string"));
        name = enginetext::toQString(result.GetString());
    } catch (const mup::ParserError& error) {
        const MixedEngineError report = describeMixedError(error, expression.toStdString());
        return !fail(QStringLiteral("Math Parser Error in name expression '") + var.name +
                     QStringLiteral("':\n") + report.message +
                     QStringLiteral("\nAt position %1.").arg(report.position));
    }
    return true;
}

// Columns are interleaved by element: output i, element k lands at inputColumns_ + i + k·nOut.
// With 4 inputs and 2 outputs, element 2 of output 1 is column 9. Names must be unique across all
// outputs and elements.
bool CalculatorVectorized::nameOutputColumns(int index, OneRow& out) {
    OutputVar& var = outputVars_[static_cast<std::size_t>(index)];
    // Every output variable gives new columns, one per element: there is no input column of
    // the element to overwrite, so an update would silently add columns instead.
    if (var.update)
        return !fail(QStringLiteral("Error: The output variable '%1' cannot update a column: every "
                                    "output variable of a CalculatorVectorized adds one new column "
                                    "per vector element (remove update='1').")
                         .arg(var.name));
    const char meta = var.isNumeric() ? var.meta : 'U';
    const int nOut = static_cast<int>(outputVars_.size());
    var.column = inputColumns_ + index;
    for (int k = 0; k < vectorSize_; ++k) {
        QString name;
        if (!evaluateName(index, k, name)) return false;
        if (outputNames_.contains(name))
            return !fail(QStringLiteral("Error: Updating/Creating the column '%1' several times.")
                             .arg(name));
        outputNames_.insert(name);
        const int column = var.column + k * nOut;
        out.setColName(column, name);
        out.setMetaType(column, MetaInfo(meta, -1));
    }
    return true;
}

// The running column index is not used. Numeric element columns point at their element slots; text
// outputs only get names and types here.
bool CalculatorVectorized::layOutOutputColumn(int index, OneRow& out, int&) {
    if (!nameOutputColumns(index, out)) return false;
    const OutputVar& var = outputVars_[static_cast<std::size_t>(index)];
    if (!var.isNumeric()) return true;
    const int nOut = static_cast<int>(outputVars_.size());
    for (int k = 0; k < vectorSize_; ++k)
        out.setCol(var.column + k * nOut, &valueArea_[elementSlot(index, k)]);
    return true;
}

// Takes the table too, because the column count depends on the vector size. If any name cannot be
// evaluated, the output shrinks back to the input columns.
void CalculatorVectorized::declareColumnsWithoutRows() {
    const OneRow* columns = inputPinColumns(0);
    if (!columns || !takeVectorTable()) return;
    OneRow& out = *getOutputRowForOutputPin(0);
    out.setLayout(columns->layout());
    inputColumns_ = columns->numberOfColumns();
    const int nOut = static_cast<int>(outputVars_.size());
    out.setNumberOfColumns(inputColumns_ + nOut * vectorSize_);
    outputNames_.clear();
    for (int i = 0; i < nOut; ++i) {
        if (!nameOutputColumns(i, out)) {
            out.setNumberOfColumns(inputColumns_);
            return;
        }
    }
}

bool CalculatorVectorized::rowStep(ActionItem* action) {
    auto& self = *static_cast<CalculatorVectorized*>(action);
    const OneRow* row = self.getNextRowFromInPin(0);
    if (!row) return true;
    return self.processRow(*row);
}

// The text buffer is reset once per row rather than per element, so text results of every element
// stay valid until the row is output. Each element converts its inputs and shifts the evaluators'
// columns by k·nOut. Each result is copied to its element slot because the next element reuses the
// same result slot.
bool CalculatorVectorized::processRow(const OneRow& row) {
    texts_.reset();
    OneRow& out = *rowState_.output;
    std::copy_n(row.columnPointers(), inputColumns_, out.getAllColForWrite());
    const int nOut = static_cast<int>(outputVars_.size());
    for (int k = 0; k < vectorSize_; ++k) {
        convertRow(row, k);
        rowState_.columnShift = k * nOut;
        if (evaluateAll<0>()) return true;
        for (int i = 0; i < nOut; ++i)
            std::memcpy(&valueArea_[elementSlot(i, k)],
                        evaluators_[static_cast<std::size_t>(i)]->result, sizeof(double));
    }
    setRowReadyForOutput(0);
    // Incremented once per row, not once per element.
    valueArea_[0] += 1;
    return false;
}
