// `qrun --explain-jit EXPR [--var NAME]...`: tells whether the expression compiler accepts an
// expression as Calculator and FilterRows would compile it (the numeric function set, `_n`, the
// global parameters given with --param, and the variables named with --var), shows the error
// and its position when it does not, and the syntax tree after optimisation.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Prints the explanation on standard output; returns 0 when the expression compiles, else 1.
int explainJit(const QString& expression, const QStringList& variables,
               const QList<QPair<QString, QString>>& parameters);
