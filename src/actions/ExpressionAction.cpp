/*
 * Implements the settings and per-run plumbing that the expression actions share. Settings are
 * read from and written to XML attributes and <InputVars>. In a run, resetRun copies the
 * configured variables and readVariableTable appends the pin-1 ones. bindInputs then binds them to
 * the first row, sizing the value area and one conversion per vector element. Per row, convertRow
 * fills the number slots and, when muparserx is used, its engine values. numberSymbols,
 * mixedSymbols and engineContext hand engines pointers into valueArea_ and mixedValues_, so
 * bindInputs must run before engines are built.
 */
#include "actions/ExpressionAction.h"

#include "functions/EngineText.h"
#include "host/MainUI.h"
#include "host/NumberFormat.h"

ExpressionAction::ExpressionAction(XMLNode node, GlobalParameters* gp)
    : ActionItem(std::move(node), gp) {}

bool ExpressionAction::canRunInParallel(const QString&, bool* out) {
    if (out) *out = true;
    return false;
}

void ExpressionAction::readCommonSettings(const XMLNode& node) {
    // Each flag is on when its attribute is absent, which is why writeCommonAttributes writes only
    // the flags that are off.
    addN_ = xmltob(node.getAttribute(QStringLiteral("addN")), true);
    abortWhenError_ = xmltob(node.getAttribute(QStringLiteral("abortWhenError")), true);
    useJIT_ = xmltob(node.getAttribute(QStringLiteral("useJIT")), true);
    dateTime_.readFromXml(node);
    const XMLNode vars = node.getChildNode(QStringLiteral("InputVars"));
    for (int i = 0; i < vars.nChildNode(); ++i) {
        InputVar var;
        var.readFromXml(vars.getChildNode(i));
        inputVars_.push_back(var);
    }
}

void ExpressionAction::writeCommonAttributes(QTextStream& out) const {
    if (!addN_) out << " addN='0'";
    if (!abortWhenError_) out << " abortWhenError='0'";
    if (!useJIT_) out << " useJIT='0'";
    dateTime_.writeToXml(out);
}

void ExpressionAction::writeInputVars(QTextStream& out, const char* indent) const {
    out << indent << "<InputVars>\n";
    for (const InputVar& var : inputVars_) var.writeToXml(out);
    out << indent << "</InputVars>\n";
}

void ExpressionAction::resetRun() {
    // Each run starts again from the configured variables, so table variables from one run never
    // carry into the next.
    runVars_ = inputVars_;
    binding_ = InputBinding();
    valueArea_.clear();
    conversions_.clear();
    usesMixedEngine_ = false;
    mixedValues_.clear();
    dateTime_.owner = this;
    // `_now` is taken again in this run, by the first prepareDateOptions that succeeds.
    now_ = NowConstants();
    nowTaken_ = false;
}

namespace {

// A column name made into a variable name: letters, digits and "_" kept, everything else "_",
// and a leading digit gets a "_" in front.
QString variableNameFor(const QString& column) {
    // Example: "2nd price" becomes "2nd_price", then "_2nd_price". Letters outside A–Z and a–z
    // also become "_".
    QString name = column.trimmed();
    for (QChar& c : name) {
        const bool keep = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                          (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                          (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_');
        if (!keep) c = QLatin1Char('_');
    }
    if (!name.isEmpty() && name.at(0).isDigit()) name.prepend(QLatin1Char('_'));
    return name;
}

}  // namespace

void ExpressionAction::readVariableTable() {
    while (const OneRow* row = getNextRowFromInPin(1)) {
        const int n = row->numberOfColumns();
        // Rows with no column are skipped. Column 0 is the input column, column 1 the label and
        // column 2 the meta type.
        if (n < 1) continue;
        const QString column = row->colAsQString(0);
        const QString given = n >= 2 ? row->colAsQString(1) : QString();
        // A blank label falls back to a name made from the column name.
        const QString label = given.trimmed().isEmpty() ? variableNameFor(column) : given;
        const QString metaText = n >= 3 ? row->colAsQString(2) : QString();
        // Only the first character of the meta text counts; an empty text means 'F'.
        const char meta = metaText.isEmpty() ? 'F' : metaText.at(0).toLatin1();
        runVars_.emplace_back(QStringList{column}, label, QChar::fromLatin1(meta));
    }
}

bool ExpressionAction::bindInputs(const OneRow& firstRow, int vectorSize, int extraSlots) {
    QString error;
    if (!binding_.bind(runVars_, firstRow, *this, vectorSize, error)) return !fail(error);
    // Example: three number variables with extraSlots 2 give 1 + 3 + 2 = 6 slots, with slot 0
    // holding the row number.
    valueArea_.assign(1 + binding_.numbers.size() + static_cast<std::size_t>(extraSlots), 0.0);
    for (int e = 0; e < vectorSize; ++e)
        conversions_.push_back(binding_.conversionFor(e, valueArea_.data()));
    return true;
}

std::vector<NumberSymbol> ExpressionAction::numberSymbols() const {
    std::vector<NumberSymbol> symbols;
    for (const BoundVariable& bound : binding_.numbers)
        symbols.push_back({bound.name, bound.position});
    return symbols;
}

std::vector<MixedSymbol> ExpressionAction::mixedSymbols() {
    const std::size_t total =
        binding_.numbers.size() + binding_.otherOnNumbers.size() + binding_.otherOnTexts.size();
    // Reallocated only when the count changes, so the pointers from an earlier call stay valid
    // while the count stays the same.
    if (mixedValues_.size() != total) mixedValues_.assign(total, mup::Value(0.0));
    std::vector<MixedSymbol> symbols;
    std::size_t i = 0;
    // This order of numbers, others on numbers, then texts must match the order in which
    // convertRow fills mixedValues_.
    for (const auto* group : {&binding_.numbers, &binding_.otherOnNumbers, &binding_.otherOnTexts})
        for (const BoundVariable& bound : *group)
            symbols.push_back({bound.name, &mixedValues_[i++]});
    return symbols;
}

EngineContext ExpressionAction::engineContext() {
    EngineContext context;
    context.action = this;
    context.options = &dateTime_;
    context.valueArea = valueArea_.data();
    context.addN = addN_;
    context.now = &now_;
    return context;
}

bool ExpressionAction::prepareDateOptions(const QString& expression,
                                          const QString& referenceWarning,
                                          const QString& formatError) {
    // Per the messages passed in, result 1 is an unreadable reference time (a warning) and 2 a
    // missing date format (an error).
    const int result = dateTime_.prepare(expression, expandString(dateTime_.referenceTime),
                                         expandString(dateTime_.dateFormat));
    if (result == 1) warn(referenceWarning);
    if (result == 2) return !fail(formatError);
    // `_now` is taken only at the first successful preparation, so every expression of the run
    // sees the same time.
    if (!nowTaken_) {
        now_ = takeNowConstants(dateTime_);
        nowTaken_ = true;
    }
    return true;
}

void ExpressionAction::convertRow(const OneRow& row, int element) {
    const InputConversion& conversion = conversions_[static_cast<std::size_t>(element)];
    conversion.convertNumbers(conversion, row);
    if (!usesMixedEngine_) return;
    std::size_t i = 0;
    // The mixed engine's numbers are copied from slot 1 on, since slot 0 holds the row number.
    for (std::size_t p = 0; p < binding_.numbers.size(); ++p) mixedValues_[i++] = valueArea_[p + 1];
    const auto e = static_cast<std::size_t>(element);
    for (const BoundVariable& bound : binding_.otherOnNumbers) {
        double v;
        // A column that cannot be read as a number gives NaN.
        mixedValues_[i++] = row.colAsDouble(bound.columns[e], v) ? v : nanNumber();
    }
    for (const BoundVariable& bound : binding_.otherOnTexts) {
        const textvalue::View text = row.colAsTextView(bound.columns[e]);
        // Each text passes through one reused scratch string before it becomes an engine value.
        enginetext::assignUtf16(textScratch_, text.units, text.count, text.missing);
        mixedValues_[i++] = textScratch_;
    }
    // The mixed engine's `_n` is copied from slot 0 of the value area.
    mixedRowNumber_ = valueArea_[0];
}

void ExpressionAction::warn(const QString& message) {
    MainUI::addLog(2, message);
    // Besides logging at level 2, the action's warningFlag is set.
    warningFlag = true;
}
