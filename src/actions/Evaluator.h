// Evaluator: one output variable's expression engine and how its result becomes a column value.
//
// An evaluator is built once per run (under the preparation lock) for one of three engines:
// compiled machine code, muparser (numbers) or muparserx (mixed types). Its evaluate function
// and failure function are chosen at that time from the engine and the variable's meta type, so
// the row loop calls through two pointers and never branches on configuration:
//   evaluate(e, row)  stores the result; true when the failure function must run;
//   failure(e, row)   handles an engine error or a stopping key conversion; true when the run
//                     must stop.
// Owned by its action; used by the action's thread only.
#pragma once

#include <muParser.h>
#include <muparserx/mpParser.h>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>

#include "actions/KeyConversion.h"
#include "actions/OutputVar.h"
#include "common/exprjit/ExprJit.h"
#include "host/OneRow.h"
#include "host/RowBuffer.h"

enum class EngineKind : std::uint8_t { Compiled = 0, Numeric = 1, Mixed = 2 };

// What an evaluation needs of the action's current row.
struct RowState {
    double* valueArea = nullptr;  // slot 0: the row number
    OneRow* output = nullptr;     // the output row being filled
    RowBuffer* texts = nullptr;   // text results of this row
    KeyConversion* keys = nullptr;
    bool abortWhenError = true;
    bool updateEngineValues = false;  // isInput variables also feed the mixed-type engine
    int columnShift = 0;              // added to a text column's index (vector elements)
    QString actionType;               // for the error text
    double rowNumber() const { return valueArea[0]; }
};

struct Evaluator;
using EvaluateFn = bool (*)(Evaluator& e, RowState& row);
using FailureFn = bool (*)(Evaluator& e, RowState& row);

struct Evaluator {
    EngineKind kind = EngineKind::Numeric;
    OutputVar* var = nullptr;
    // The numeric result (a key is stored in its first four bytes) and the key as seen by later
    // expressions (the missing number for the null key).
    double* result = nullptr;
    double* keyAsNumber = nullptr;

    std::unique_ptr<exprjit::CompiledExpression> compiled;
    std::unique_ptr<mu::Parser> numeric;
    std::unique_ptr<mup::ParserX> mixed;

    EvaluateFn evaluate = nullptr;
    FailureFn failure = nullptr;

    // The last engine error, for the failure function.
    QString errorMessage;
    int errorPosition = 0;
    bool stopRequested = false;

    // Chooses evaluate and failure for the engine and the variable's meta type.
    void chooseFunctions(bool updateEngineValue);
};

// Text of an engine error on a data row, as logged when the run stops.
QString rowErrorText(const Evaluator& e, const RowState& row);
