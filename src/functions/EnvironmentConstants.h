// The constants the environment set-up defines in each engine: the numbers _null, _nan and
// _infinity; in muparserx also the texts _nullS, quindaraDir and the host's texts (_quindaraID,
// _currentDir, _tempDir, _currentFile, _uniqueID); and the graph's global parameters (muparserx:
// numbers and texts; muparser and the compiler: the numbers only).
//
// A constant whose name a variable of the expression has is left out (the variable wins), and so
// is a global parameter that the engine refuses (a name it cannot read in an expression, or a
// name already taken): no expression could use it under that name. Used by
// Environment.cpp only; the definitions run on the preparing action's thread.
#pragma once

#include <muParser.h>
#include <muparserx/mpParser.h>

#include <cstdint>
#include <string>

#include "common/exprjit/ExprJit.h"

class GlobalParameters;

namespace environmentconstants {

// Whether a variable of the parser has `name`. A variable shadows the environment: no constant
// or function is defined under a name that a variable of the expression already has.
bool hasVariable(const mup::ParserX& parser, const std::string& name);
bool hasVariable(const mu::ParserBase& parser, const std::string& name);
// Defines the constant unless a variable has its name.
void defineConstant(mup::ParserX& parser, const std::string& name, const mup::Value& value);
void defineConstant(mu::ParserBase& parser, const std::string& name, double value);

// _null, _nan, _infinity, _nullS, quindaraDir.
void defineMixedBasics(mup::ParserX& parser);
// _quindaraID, _currentDir, _tempDir, _currentFile, _uniqueID (`parameters` may be null).
void defineMixedHostTexts(mup::ParserX& parser, const GlobalParameters* parameters);
void defineMixedGlobalParameters(mup::ParserX& parser, const GlobalParameters* parameters);

// _null, _nan, _infinity.
void defineNumericBasics(mu::ParserBase& parser);
void defineNumericGlobalParameters(mu::ParserBase& parser, const GlobalParameters* parameters);

// _null, _nan, _infinity; exprjit result codes (a name already taken is not an error).
std::uint32_t defineCompilerBasics(exprjit::CompilerContext& context);
std::uint32_t defineCompilerGlobalParameters(exprjit::CompilerContext& context,
                                             const GlobalParameters* parameters);

}  // namespace environmentconstants
