// Building the three expression engines for one expression of an action.
//
// Each builder defines the variables the expression may read, the constants and the function
// library of the engine, then sets the expression:
//   compileExpression   machine code; null when the compiler refuses the expression (the caller
//                       then falls back to muparser without a message);
//   makeNumericParser   muparser; throws mu::ParserError on a bad expression;
//   makeMixedParser     muparserx; throws mup::ParserError on a bad expression.
// Variables are read where they live: numbers in the action's value area (by address, or by
// offset for compiled code), mixed-type values in the action's engine values; those must not
// move while the engine lives. Every engine declares the variables first, and a variable shadows
// whatever else has its name: `_n`, the constants, the global parameters, the module's functions
// and, in the compiler and muparser, the engine's built-ins when used without a call. muparserx
// owns some names outright (mixedEngineReserves in Environment.h): a variable of such a name is
// left out of the text engine, and an expression that uses the name fails with a message asking
// for another label. Call under the action's preparation lock.
#pragma once

#include <muParser.h>
#include <muparserx/mpParser.h>
#include <QString>
#include <memory>
#include <vector>

#include "common/exprjit/ExprJit.h"
#include "functions/DateTimeOptions.h"
#include "functions/Environment.h"
#include "host/ActionItem.h"

// A number variable: its name and its slot in the value area.
struct NumberSymbol {
    QString name;
    int slot = 0;
};

// A variable of the mixed-type engine and the value it reads.
struct MixedSymbol {
    QString name;
    mup::Value* value = nullptr;
};

// Whether `name` can name a variable in every engine: an ASCII letter or "_", then ASCII
// letters, digits and "_".
bool isIdentifier(const QString& name);

// What every engine of one expression is given besides its variables.
struct EngineContext {
    ActionItem* action = nullptr;
    DateTimeOptions* options = nullptr;
    double* valueArea = nullptr;
    bool addN = true;                   // the row number is `_n` (slot 0)
    const NowConstants* now = nullptr;  // `_now` / `_nowS`, taken when the run started
};

// The compiler's symbols of an expression: the variables (offset 8 * slot), `_n` at offset 0
// (addN), the compiler's built-ins, the module's compiler functions and constants, the numeric
// global parameters of `parameters` (may be null) and `_now`. kErrorOk or the compiler's code.
std::uint32_t defineCompilerSymbols(exprjit::CompilerContext& symbols,
                                    const std::vector<NumberSymbol>& numbers, bool addN,
                                    const NowConstants& now, const GlobalParameters* parameters);

std::unique_ptr<exprjit::CompiledExpression> compileExpression(
    const QString& expression, const std::vector<NumberSymbol>& numbers,
    const EngineContext& context);

std::unique_ptr<mu::Parser> makeNumericParser(const QString& expression,
                                              const std::vector<NumberSymbol>& numbers,
                                              const EngineContext& context);

// `rowNumber` is the engine value of `_n` (used when context.addN).
std::unique_ptr<mup::ParserX> makeMixedParser(const QString& expression,
                                              const std::vector<MixedSymbol>& variables,
                                              mup::Value* rowNumber, const EngineContext& context);
