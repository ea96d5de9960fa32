#include "ExplainJit.h"

#include <cstdio>
#include <string>

#include "common/exprjit/ExprJit.h"
#include "functions/Environment.h"
#include "host/GlobalParameters.h"

int explainJit(const QString& expression, const QStringList& variables,
               const QList<QPair<QString, QString>>& parameters) {
    GlobalParameters gp;
    for (const auto& [name, value] : parameters) gp.setParameter(name, value, false);

    exprjit::CompilerContext context;
    context.addBuiltIns();
    context.addVariable("_n", 0);
    std::int32_t offset = 8;
    for (const QString& name : variables) {
        context.addVariable(name.toLatin1().constData(), offset);
        offset += 8;
    }
    defineCompilerEnvironment(context, &gp);

    const std::string text = expression.toUtf8().toStdString();
    std::fputs(exprjit::explainExpression(context, text).c_str(), stdout);
    exprjit::CompiledExpression compiled;
    return compiled.compile(context, std::string_view(text)) == exprjit::kErrorOk ? 0 : 1;
}
