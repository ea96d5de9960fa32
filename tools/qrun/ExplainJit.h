// `qrun --explain-jit EXPR [--var NAME[=VALUE]]... [--param NAME=VALUE]... [--no-sse41] [--asm]`:
// tells whether the expression compiler accepts an expression as Calculator and FilterRows
// would compile it (the numeric function set, `_n`, the global parameters given with --param
// and the variables named with --var), shows the error and its position when it does not, the
// syntax tree after optimisation, and the value on one row of the given variable values
// (a number, `null` or `nan`; 0 when absent).
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <cstdint>

struct ExplainJitRequest {
    QString expression;
    QStringList variables;  // NAME or NAME=VALUE
    QList<QPair<QString, QString>> parameters;
    std::uint32_t options = 0;  // exprjit::Option flags
};

// Prints the explanation on standard output; returns 0 when the expression compiles, 1 when it
// does not, 2 for a variable that cannot be declared.
int explainJit(const ExplainJitRequest& request);
