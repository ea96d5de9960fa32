/*
 * Holds the per-row evaluate functions for each engine and result type, which chooseFunctions
 * picks once, and the failure handling they share. Numbers go to the evaluator's result slot. Keys
 * go to its first four bytes, with a number copy for later expressions. Texts go straight into the
 * output row's column. An evaluate function returns true only for an engine error or a key
 * conversion that stops the run. engineFailure then either logs and stops, or goes on with a NaN,
 * a null key or a missing text.
 */
#include "actions/Evaluator.h"

#include <cmath>
#include <cstring>

#include "actions/MixedEngineError.h"
#include "functions/EngineText.h"
#include "host/MainUI.h"
#include "host/NumberFormat.h"

namespace {

constexpr std::uint32_t kNullKey = KeyConversion::kNullKey;

void storeKey(Evaluator& e, std::uint32_t key) {
    std::memcpy(e.result, &key, sizeof key);
    *e.keyAsNumber = key == kNullKey ? missingNumber() : double(key);
}

// Stores the key for result r; true when the key conversion stops the run.
bool assignKey(Evaluator& e, RowState& row, double r) {
    if (isMissingNumber(r)) {
        storeKey(e, kNullKey);
        return false;
    }
    // Whole numbers from 0 up to 4294967293 are stored directly (7.0 gives key 7). Anything else,
    // whether negative, fractional, too large or NaN, goes to the key conversion.
    if (r >= 0 && r < 4294967294.0 && r == std::trunc(r)) {
        storeKey(e, static_cast<std::uint32_t>(r));
        return false;
    }
    // The conversion result starts as the null key and missing number before toKey runs.
    KeyResult converted{kNullKey, missingNumber()};
    const bool stop = row.keys->toKey(r, e.var->name, row.rowNumber(), converted);
    storeKey(e, converted.key);
    // The stop flag is kept so that engineFailure ends the run without logging an engine error for
    // it.
    e.stopRequested = stop;
    return stop;
}

void recordError(Evaluator& e, const mu::ParserError& error) {
    e.errorMessage = QString::fromStdString(error.GetMsg());
    e.errorPosition = static_cast<int>(error.GetPos());
}

void recordError(Evaluator& e, const mup::ParserError& error) {
    const MixedEngineError report = describeMixedError(error, e.mixed->GetExpr());
    e.errorMessage = report.message;
    e.errorPosition = report.position;
}

// The number a mixed-type result stands for: numbers as they are, the null text as the missing
// number, any other text or type as NaN.
double mixedAsNumber(const mup::IValue& v) {
    switch (v.GetType()) {
        case 'f':
        case 'i':
        case 'b':
            return v.GetFloat();
        case 's':
            return enginetext::isNull(v.GetString()) ? missingNumber() : nanNumber();
        default:
            return nanNumber();
    }
}

template <bool kUpdateEngineValue>
void publishNumber(Evaluator& e) {
    // The copy is compiled in only when chooseFunctions asked for it, so other evaluators pay
    // nothing for it.
    if constexpr (kUpdateEngineValue) e.var->engineValue = *e.result;
}

template <bool kUpdateEngineValue>
void publishKey(Evaluator& e) {
    if constexpr (kUpdateEngineValue) e.var->engineValue = *e.keyAsNumber;
}

// --- compiled code ---

template <bool U>
bool compiledNumber(Evaluator& e, RowState& row) {
    e.compiled->evaluate(e.result, row.valueArea);
    publishNumber<U>(e);
    return false;
}

template <bool U>
bool compiledKey(Evaluator& e, RowState& row) {
    double r;
    // Compiled code writes its number into r, which assignKey turns into a key.
    e.compiled->evaluate(&r, row.valueArea);
    const bool stop = assignKey(e, row, r);
    publishKey<U>(e);
    return stop;
}

// --- muparser and muparserx, numeric results ---

struct NumericEngine {
    using Error = mu::ParserError;
    static double evaluate(Evaluator& e) { return e.numeric->Eval(); }
};

struct MixedEngine {
    using Error = mup::ParserError;
    static double evaluate(Evaluator& e) { return mixedAsNumber(e.mixed->Eval()); }
};

template <typename Engine, bool U>
bool engineNumber(Evaluator& e, RowState&) {
    try {
        *e.result = Engine::evaluate(e);
    } catch (const typename Engine::Error& error) {
        recordError(e, error);
        return true;
    }
    publishNumber<U>(e);
    return false;
}

template <typename Engine, bool U>
bool engineKey(Evaluator& e, RowState& row) {
    double r;
    try {
        r = Engine::evaluate(e);
    } catch (const typename Engine::Error& error) {
        recordError(e, error);
        // A failed evaluation leaves the null key in the slot rather than the previous row's key.
        storeKey(e, kNullKey);
        return true;
    }
    const bool stop = assignKey(e, row, r);
    publishKey<U>(e);
    return stop;
}

// --- muparserx, text results ---

void setTextColumn(Evaluator& e, RowState& row, const void* value) {
    // columnShift moves the text to the current vector element's column.
    row.output->setCol(e.var->column + row.columnShift, value);
}

template <bool U>
bool mixedText(Evaluator& e, RowState& row) {
    try {
        const mup::IValue& v = e.mixed->Eval();
        switch (v.GetType()) {
            case 's':
                setTextColumn(e, row, enginetext::store(*row.texts, v.GetString()));
                break;
            case 'f':
            case 'i':
            case 'b':
                // A number from a text expression is written as text through the row buffer.
                setTextColumn(e, row, row.texts->bytesFromDouble(v.GetFloat()));
                break;
            default:
                // Any other result type gives a missing text.
                setTextColumn(e, row, row.texts->bytesFromQString(QString()));
                break;
        }
        // The engine value is set only after the column is written, so a throwing evaluation
        // leaves it unchanged.
        if constexpr (U) e.var->engineValue = v;
    } catch (const mup::ParserError& error) {
        recordError(e, error);
        return true;
    }
    return false;
}

// An engine error, or a key conversion that stopped the run.
bool engineFailure(Evaluator& e, RowState& row) {
    if (e.stopRequested) return true;
    // An error on row number 0, or any error while abortWhenError is set, logs rowErrorText and
    // stops the run.
    if (row.abortWhenError || row.rowNumber() == 0) {
        MainUI::addLog(1, rowErrorText(e, row));
        return true;
    }
    // Later rows go on with a NaN number, a null key or a missing text.
    if (e.var->meta == 'F') {
        *e.result = nanNumber();
        // The fallback also feeds the mixed-type engine, under the same condition chooseFunctions
        // uses, so later expressions of the row see it.
        if (row.updateEngineValues && e.var->isInput) e.var->engineValue = *e.result;
    } else if (e.var->meta == 'K') {
        storeKey(e, kNullKey);
        if (row.updateEngineValues && e.var->isInput) e.var->engineValue = *e.keyAsNumber;
    } else {
        setTextColumn(e, row, row.texts->bytesFromQString(QString()));
        if (row.updateEngineValues && e.var->isInput)
            e.var->engineValue = enginetext::fromQString(QString());
    }
    return false;
}

}  // namespace

void Evaluator::chooseFunctions(bool updateEngineValue) {
    // Every engine and meta type shares the one failure function.
    failure = &engineFailure;
    // An output that is not an input never updates engineValue, even when updateEngineValue is
    // true.
    const bool u = updateEngineValue && var->isInput;
    switch (kind) {
        case EngineKind::Compiled:
            // Compiled code and muparser treat 'K' as a key and every other meta type as a number;
            // only muparserx produces texts.
            if (var->meta == 'K')
                evaluate = u ? &compiledKey<true> : &compiledKey<false>;
            else
                evaluate = u ? &compiledNumber<true> : &compiledNumber<false>;
            break;
        case EngineKind::Numeric:
            if (var->meta == 'K')
                evaluate = u ? &engineKey<NumericEngine, true> : &engineKey<NumericEngine, false>;
            else
                evaluate =
                    u ? &engineNumber<NumericEngine, true> : &engineNumber<NumericEngine, false>;
            break;
        case EngineKind::Mixed:
            if (var->meta == 'F')
                evaluate = u ? &engineNumber<MixedEngine, true> : &engineNumber<MixedEngine, false>;
            else if (var->meta == 'K')
                evaluate = u ? &engineKey<MixedEngine, true> : &engineKey<MixedEngine, false>;
            else
                evaluate = u ? &mixedText<true> : &mixedText<false>;
            break;
    }
}

QString rowErrorText(const Evaluator& e, const RowState& row) {
    const char* button = e.kind == EngineKind::Mixed ? "button  inside" : "button inside";
    // The row number is cast to qint64 so that a whole double prints without any decimal or
    // exponent form.
    return QStringLiteral("Math Parser Error in expression named '") + e.var->name +
           QStringLiteral("':\n ") + e.errorMessage +
           QStringLiteral(
               "\n On Data Row %1 at position %2: Please click the \"? (F7)\" check %3 "
               "the property window of the '%4' action to test & fix the expression.")
               .arg(static_cast<qint64>(row.rowNumber()))
               .arg(e.errorPosition)
               .arg(QLatin1String(button))
               .arg(row.actionType);
}
