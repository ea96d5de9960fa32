// Filling an expression engine with the module's functions and constants.
//
// Each operation registers the functions of the catalogue (FunctionCatalogue.h) that the engine
// offers, under their names and aliases, and defines the constants:
//
//   defineMixedEnvironment(parser, options)       muparserx: the engine's text operators and
//       built-ins redone with QString's rules (MixedTextOperators.h); every function; _null,
//       _nan, _infinity, _nullS, quindaraDir, _quindaraID, _currentDir, _tempDir, _currentFile,
//       _uniqueID, then the global parameters (numbers and texts).
//   defineNumericEnvironment(parser, options)     muparser: made to compute as the compiler
//       does (CompilerAlignment.h); the numeric subset; _null, _nan, _infinity, then the
//       numeric global parameters.
//   defineCompilerEnvironment(context, parameters) the compiler: its subset (the null test under
//       the name isNuLL); _null, _nan, _infinity, then the numeric global parameters.
//
// The owning action reaches the functions through the DateTimeOptions: set `options.owner` to the
// action before calling (load expands file names with it; the host texts and the global
// parameters come from its GlobalParameters). The registered functions keep a pointer to
// `options`, which must outlive the parser and stay where it is. An action's sequence for one
// expression (under its preparation lock):
//
//     options.prepare(expression, expandString(options.referenceTime),
//                     expandString(options.dateFormat));          // once per expression
//     const NowConstants now = takeNowConstants(options);         // once when the action starts
//     mup::ParserX parser(mup::pckALL_NON_COMPLEX);
//     ... define the input variables ...
//     defineMixedEnvironment(parser, options);
//     defineNowConstants(parser, now);
//     parser.SetExpr(expression.toStdString());
//
// and likewise with mu::Parser / defineNumericEnvironment, or with an exprjit::CompilerContext
// (after its variables, then addBuiltIns()) / defineCompilerEnvironment(context,
// action.globalParameters()).
//
// Variables come first and win: a function or constant (global parameters and _now included)
// whose name a variable already has is not defined, in every engine, so a variable shadows it.
// In muparserx a variable cannot take a name the engine itself owns (mixedEngineReserves).
//
// Errors: the muparserx and muparser forms throw the engine's own ParserError when the engine
// refuses a definition; the action reports it like any other expression error. A global
// parameter whose name the engine refuses is left out. The compiler forms return an exprjit
// result code (kErrorOk, or kErrorNoMemory) and never throw; names already taken in the context
// are left as they are.
// Filling one parser or context is not thread-safe; the actions do it under their preparation
// lock. The catalogue itself is immutable.
#pragma once

#include <muParser.h>
#include <muparserx/mpParser.h>

#include <QString>
#include <cstdint>
#include <string>

#include "common/exprjit/ExprJit.h"

class DateTimeOptions;
class GlobalParameters;

void defineMixedEnvironment(mup::ParserX& parser, DateTimeOptions& options);
// Whether muparserx itself owns `name` in a parser that has no definitions of ours yet, so that
// no variable can take it: an operator ("and", "or"), a unit suffix ("k", "m", "n", "u", "G",
// "M", ...), a constant ("e", "pi") or a function that the environment does not replace ("sin",
// "min", ...).
bool mixedEngineReserves(const mup::ParserX& parser, const std::string& name);
void defineNumericEnvironment(mu::ParserBase& parser, DateTimeOptions& options);
std::uint32_t defineCompilerEnvironment(exprjit::CompilerContext& context,
                                        const GlobalParameters* globalParameters);

// `_now` and `_nowS`, taken once when the action starts and defined in each of its engines after
// the environment: `_now` when addNow (every engine), `_nowS` when addNowS (muparserx only).
struct NowConstants {
    bool hasNow = false;
    double now = 0.0;
    bool hasNowText = false;
    QString nowText;
};

NowConstants takeNowConstants(const DateTimeOptions& options);
void defineNowConstants(mup::ParserX& parser, const NowConstants& now);
void defineNowConstants(mu::ParserBase& parser, const NowConstants& now);
std::uint32_t defineNowConstants(exprjit::CompilerContext& context, const NowConstants& now);
