/*
 * Builds an expression-compiler context the way the actions do, declaring the --var variables
 * first, then `_n`, the built-ins and the environment made from the --param values. It then prints
 * the compiler's explanation, compiles the expression, and evaluates it on one row. In that row
 * slot 0 (`_n`) stays 0 and variable i sits at byte 8 * i: `--var a=1 --var b` gives a at 8, b at
 * 16, row {0, 1, 0}.
 */
#include "ExplainJit.h"

#include <cstdio>
#include <string>
#include <vector>

#include "common/exprjit/ExprJit.h"
#include "functions/Environment.h"
#include "host/GlobalParameters.h"
#include "host/NumberFormat.h"

namespace {

// A variable's value as written on the command line: a number, `null` or `nan`.
bool readValue(const QString& text, double& value) {
    // `null` becomes the host's missing number and `nan` its NaN; anything else must parse wholly
    // as a double.
    if (text == QLatin1String("null")) {
        value = missingNumber();
        return true;
    }
    if (text == QLatin1String("nan")) {
        value = nanNumber();
        return true;
    }
    bool ok = false;
    value = text.toDouble(&ok);
    return ok;
}

}  // namespace

int explainJit(const ExplainJitRequest& request) {
    GlobalParameters gp;
    // Parameters are set before the environment is defined, so defineCompilerEnvironment sees
    // them.
    for (const auto& [name, value] : request.parameters) gp.setParameter(name, value, false);

    // Declared in the actions' order: the variables, `_n`, the built-ins, then the environment;
    // a name already taken stays with what took it first.
    exprjit::CompilerContext context;
    std::vector<double> row(1, 0.0);  // slot 0 is `_n`
    for (const QString& variable : request.variables) {
        const qsizetype equals = variable.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? variable : variable.left(equals);
        double value = 0.0;
        // An unreadable value or a refused declaration stops the run with status 2 before anything
        // is printed on standard output.
        if ((equals >= 0 && !readValue(variable.mid(equals + 1), value)) ||
            context.addVariable(name.toLatin1().constData(),
                                static_cast<std::int32_t>(row.size() * sizeof(double))) !=
                exprjit::kErrorOk) {
            std::fprintf(stderr, "qrun: cannot declare the variable '%s'\n",
                         variable.toUtf8().constData());
            return 2;
        }
        row.push_back(value);
    }
    context.addVariable("_n", 0);
    context.addBuiltIns();
    defineCompilerEnvironment(context, &gp);

    const std::string text = request.expression.toUtf8().toStdString();
    std::fputs(exprjit::explainExpression(context, text, request.options).c_str(), stdout);
    exprjit::CompiledExpression compiled;
    if (compiled.compile(context, std::string_view(text), request.options) != exprjit::kErrorOk)
        return 1;
    double result = 0.0;
    compiled.evaluate(&result, row.data());
    // A missing result is printed as null; the raw bits are always printed too.
    std::printf("value: %s (0x%016llx)\n",
                isMissingNumber(result) ? "null" : formatShortestDouble(result).c_str(),
                static_cast<unsigned long long>(doubleBits(result)));
    return 0;
}
