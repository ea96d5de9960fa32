/*
 * Runs the FilterRows action as a chain of step functions. start() installs firstStep, which shows
 * the input's columns on both pins. firstStep then either installs fastStep for an `_n<N`
 * expression with truncate, or binds the inputs, builds an engine and installs one of four rowStep
 * instances, chosen by truncate and by whether compiled code exists. Each row step converts the
 * row into the value area, turns the expression's value into a pin, copies the row there and
 * advances `_n` in slot 0. A step that returns true ends the run, and finished_, rowLimit_ and
 * rowsRead_ feed computeCompletion().
 */
#include "actions/FilterRows.h"

#include <QRegularExpression>
#include <limits>

#include "actions/OutputVar.h"
#include "actions/PreparationLocks.h"
#include "host/MainUI.h"
#include "host/NumberFormat.h"

FilterRows::FilterRows(XMLNode node, GlobalParameters* gp) : ExpressionAction(node, gp) {
    setNumberOfOutputPins(2);
    // The attribute is read first, and the child element's text only when the attribute is empty;
    // a null result becomes an empty string, so later code never sees null.
    expression_ = node.getAttribute(QStringLiteral("Expression"));
    if (expression_.isEmpty())
        expression_ = node.getChildNode(QStringLiteral("Expression")).getText();
    if (expression_.isNull()) expression_ = QLatin1String("");
    truncate_ = xmltob(node.getAttribute(QStringLiteral("truncate")), false);
    comments_ = xmltoa(node.getAttribute(QStringLiteral("comments")), QString());
    readCommonSettings(node);
    // This only turns truncate on, so an `_n<N` expression takes the fast path in firstStep even
    // when the saved flag was false.
    if (!truncate_ && rowLimitOf(expression_) > 0) truncate_ = true;
}

qint64 FilterRows::rowLimitOf(const QString& expression) {
    QString compact = expression;
    // Blanks anywhere are dropped first, so "_n < 100" becomes "_n<100" and yields 100.
    compact.remove(QRegularExpression(QStringLiteral("\\s")));
    // A bare "_n<", or any other prefix, gives 0, meaning no limit.
    if (!compact.startsWith(QLatin1String("_n<")) || compact.size() == 3) return 0;
    qint64 limit = 0;
    for (qsizetype i = 3; i < compact.size(); ++i) {
        const char16_t c = compact.at(i).unicode();
        // Any sign, decimal point or other non-digit gives 0, so "_n<10.5" and "_n<-3" never take
        // the fast path; "_n<0" also ends as 0.
        if (c < '0' || c > '9') return 0;
        // Returns 0 before limit * 10 + 9 could overflow qint64, rather than yielding a wrapped
        // value.
        if (limit > (std::numeric_limits<qint64>::max() - 9) / 10) return 0;
        limit = limit * 10 + (c - '0');
    }
    return limit;
}

void FilterRows::save(QTextStream& out) {
    const ToXMLStringTool escaper;
    saveAI(out, getTypeName(), kVersion);
    // Only a true flag is written; a missing attribute reads back as false in the constructor.
    if (truncate_) out << " truncate='1'";
    writeCommonAttributes(out);
    if (!comments_.isEmpty()) out << " comments='" << escaper.toXML(comments_) << '\'';
    out << ">\n <Expression>" << escapeExpressionText(expression_) << "</Expression>\n";
    writeInputVars(out, " ");
    out << "</" << getTypeName() << ">\n";
}

bool FilterRows::init() {
    ActionItem::init();
    // Forgets the engines and counters of the previous run, so firstStep rebuilds them for the new
    // input.
    resetRun();
    compiled_.reset();
    numeric_.reset();
    finished_ = false;
    rowLimit_ = 0;
    rowsRead_ = 0;
    return false;
}

bool FilterRows::close() {
    compiled_.reset();
    numeric_.reset();
    valueArea_.clear();
    conversions_.clear();
    binding_ = InputBinding();
    return ActionItem::close();
}

float FilterRows::computeCompletion() {
    if (finished_) return 1.0f;
    // With a known limit, completion is the share of rows read, e.g. 25 of 100 gives 0.25; -1
    // reports that progress cannot be estimated.
    if (rowLimit_ > 0) return static_cast<float>(rowsRead_) / static_cast<float>(rowLimit_);
    return -1.0f;
}

void FilterRows::showColumnsOf(const OneRow& row) {
    getOutputRowForOutputPin(0)->setLayout(row.layout());
    getOutputRowForOutputPin(1)->setLayout(row.layout());
}

void FilterRows::output(const OneRow& row, int pin) {
    getOutputRowForOutputPin(pin)->copyFrom(row);
    setRowReadyForOutput(pin);
}

bool FilterRows::firstStep(ActionItem* action) {
    auto& self = *static_cast<FilterRows*>(action);
    const OneRow* row = self.getNextRowFromInPin(0);
    if (!row) {
        // An empty input still gives both pins the input's columns, and the run ends at once.
        if (const OneRow* columns = self.inputPinColumns(0)) self.showColumnsOf(*columns);
        return true;
    }
    // Without a full computation, the first row is copied to both pins and the run ends there.
    if (!self.mustComputeFull()) {
        self.output(*row, 0);
        self.output(*row, 1);
        return true;
    }
    self.showColumnsOf(*row);
    // The limit comes from the unexpanded expression, the same text the constructor tested.
    const qint64 limit = rowLimitOf(self.expression_);
    if (self.truncate_ && limit > 0) {
        self.rowLimit_ = limit;
        return self.startFastPath(*row);
    }
    self.readVariableTable();
    // A binding or engine failure ends the run at the first row without outputting it.
    if (!self.bindInputs(*row, 1, 0) || !self.buildEvaluator()) return true;
    return self.processFirstRow(*row);
}

bool FilterRows::processFirstRow(const OneRow& row) {
    // The combination is fixed once here, so later rows run a rowStep instance that does not
    // branch on truncate or on the engine.
    if (truncate_ && compiled_) {
        stepFunction = &rowStep<true, true>;
        return processRow<true, true>(row);
    }
    if (truncate_) {
        stepFunction = &rowStep<true, false>;
        return processRow<true, false>(row);
    }
    if (compiled_) {
        stepFunction = &rowStep<false, true>;
        return processRow<false, true>(row);
    }
    stepFunction = &rowStep<false, false>;
    return processRow<false, false>(row);
}

bool FilterRows::startFastPath(const OneRow& first) {
    // The first row counts as row 1, so with `_n<1` the run is finished after this single row.
    rowsRead_ = 1;
    output(first, 0);
    stepFunction = &FilterRows::fastStep;
    finished_ = rowsRead_ >= rowLimit_;
    return finished_;
}

bool FilterRows::fastStep(ActionItem* action) {
    auto& self = *static_cast<FilterRows*>(action);
    const OneRow* row = self.getNextRowFromInPin(0);
    if (!row) return true;
    ++self.rowsRead_;
    self.output(*row, 0);
    // The N-th row ends the run: the input is not read any further.
    self.finished_ = self.rowsRead_ >= self.rowLimit_;
    return self.finished_;
}

bool FilterRows::buildEvaluator() {
    std::lock_guard<std::mutex> lock(filterRowsPreparationLock());
    // Host variables are expanded before the engines parse the text, while rowLimitOf works on the
    // raw text.
    const QString expression = expandString(expression_);
    if (!prepareDateOptions(expression,
                            QStringLiteral("Cannot parse Reference time. We will use "
                                           "1970-01-01T00:00:00.000 as reference time."),
                            QStringLiteral("filterRow error: Date format is unknown")))
        return false;
    const EngineContext context = engineContext();
    const std::vector<NumberSymbol> numbers = numberSymbols();
    // Compiled code is tried only when useJIT_ is set; a null result falls through to muparser
    // below.
    if (useJIT_) compiled_ = compileExpression(expression, numbers, context);
    if (compiled_) return true;
    try {
        numeric_ = makeNumericParser(expression, numbers, context);
    } catch (const mu::ParserError& error) {
        return !fail(QStringLiteral("Error in expression:\n") +
                     QString::fromStdString(error.GetMsg()) +
                     QStringLiteral("\nAt position %1.").arg(error.GetPos()));
    }
    return true;
}

template <bool kCompiled>
int FilterRows::choosePin() {
    double result;
    if constexpr (kCompiled) {
        compiled_->evaluate(&result, valueArea_.data());
    } else {
        try {
            result = numeric_->Eval();
        } catch (const mu::ParserError& error) {
            // With abortWhenError_ off, a row that fails to evaluate goes to pin 1 silently unless
            // rowNumber() is 0; otherwise the error is reported and the run stops.
            if (!abortWhenError_ && rowNumber() != 0) return 1;
            fail(QStringLiteral("MathParser Error in FilterRows:\n ") +
                 QString::fromStdString(error.GetMsg()) +
                 QStringLiteral(
                     "\n On Data Row %1 at position %2: Please click the \"? (F7)\" check "
                     "button inside the property window of the 'FilterRows' action to "
                     "test & fix the expression.")
                     .arg(static_cast<qint64>(rowNumber()))
                     .arg(error.GetPos()));
            return -1;
        }
    }
    // Only exactly 0 or the missing number sends the row to pin 1; any other value, e.g. 0.5 or
    // -1, sends it to pin 0.
    return result == 0.0 || isMissingNumber(result) ? 1 : 0;
}

template <bool kTruncate, bool kCompiled>
bool FilterRows::processRow(const OneRow& row) {
    convertRow(row, 0);
    const int pin = choosePin<kCompiled>();
    // The error has already been reported; the row is not output and the run ends.
    if (pin < 0) return true;
    output(row, pin);
    // Slot 0 holds `_n`, and it advances only after a row is output, so the next row sees a value
    // one higher.
    valueArea_[0] += 1;
    if constexpr (kTruncate) {
        // With truncate, the first row that fails is still output on pin 1 before the run ends.
        if (pin == 1) {
            finished_ = true;
            return true;
        }
    }
    return false;
}

template <bool kTruncate, bool kCompiled>
bool FilterRows::rowStep(ActionItem* action) {
    auto& self = *static_cast<FilterRows*>(action);
    const OneRow* row = self.getNextRowFromInPin(0);
    if (!row) {
        // End of input marks the run finished, so computeCompletion() reports 1.
        self.finished_ = true;
        return true;
    }
    return self.processRow<kTruncate, kCompiled>(*row);
}
