// MixedEngineError: how an error of the mixed-type engine (muparserx) is reported to the user.
//
// muparserx's `x?y:z` operator accepts only a boolean condition; any other condition (`1 ? 2 :
// "x"`) fails when evaluated, as a type conflict towards a boolean without a position. That case
// is reported as an erroneous boolean expression inside the `x?y:z` operator, at the position of
// the expression's first `?`; every other error keeps the engine's own message and position.
// Pure functions.
#pragma once

#include <muparserx/mpError.h>
#include <QString>
#include <string>

struct MixedEngineError {
    QString message;
    int position = -1;
};

// The report of `error`, raised by an engine that holds `expression`.
MixedEngineError describeMixedError(const mup::ParserError& error, const std::string& expression);
