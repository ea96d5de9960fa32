#include "actions/ExpressionEngines.h"

bool isIdentifier(const QString& name) {
    if (name.isEmpty()) return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
    }
    return true;
}

std::unique_ptr<exprjit::CompiledExpression> compileExpression(
    const QString& expression, const std::vector<NumberSymbol>& numbers,
    const EngineContext& context) {
    exprjit::CompilerContext symbols;
    symbols.addBuiltIns();
    for (const NumberSymbol& symbol : numbers)
        symbols.addVariable(symbol.name.toLatin1().constData(),
                            static_cast<std::int32_t>(symbol.slot * sizeof(double)));
    if (context.addN) symbols.addVariable("_n", 0);
    if (defineCompilerEnvironment(symbols, context.action->globalParameters()) !=
            exprjit::kErrorOk ||
        defineNowConstants(symbols, *context.now) != exprjit::kErrorOk)
        return nullptr;

    auto compiled = std::make_unique<exprjit::CompiledExpression>();
    if (compiled->compile(symbols, expression.toUtf8().toStdString()) != exprjit::kErrorOk)
        return nullptr;
    return compiled;
}

std::unique_ptr<mu::Parser> makeNumericParser(const QString& expression,
                                              const std::vector<NumberSymbol>& numbers,
                                              const EngineContext& context) {
    auto parser = std::make_unique<mu::Parser>();
    for (const NumberSymbol& symbol : numbers)
        parser->DefineVar(symbol.name.toStdString(), context.valueArea + symbol.slot);
    if (context.addN) parser->DefineVar("_n", context.valueArea);
    defineNumericEnvironment(*parser, *context.options);
    defineNowConstants(*parser, *context.now);
    parser->SetExpr(expression.toStdString());
    // muparser parses lazily; parse now so that a bad expression is reported before any row.
    // An undefined name parses as a variable here, so evaluating (which then fails in the
    // parser, before computing anything) brings out the engine's own message for it.
    for (const auto& [name, address] : parser->GetUsedVar()) {
        if (!address) {
            parser->Eval();
            break;
        }
    }
    return parser;
}

std::unique_ptr<mup::ParserX> makeMixedParser(const QString& expression,
                                              const std::vector<MixedSymbol>& variables,
                                              mup::Value* rowNumber, const EngineContext& context) {
    auto parser = std::make_unique<mup::ParserX>(mup::pckALL_NON_COMPLEX);
    for (const MixedSymbol& symbol : variables)
        parser->DefineVar(symbol.name.toStdString(), mup::Variable(symbol.value));
    if (context.addN) parser->DefineVar("_n", mup::Variable(rowNumber));
    defineMixedEnvironment(*parser, *context.options);
    defineNowConstants(*parser, *context.now);
    parser->SetExpr(expression.toStdString());
    // muparserx parses on the first evaluation; parse now (GetExprVar builds the program and
    // throws on a syntax error) and, for an undefined name, evaluate to bring out the engine's
    // own message before any row.
    for (const auto& [name, variable] : parser->GetExprVar()) {
        if (!parser->IsVarDefined(name)) {
            parser->Eval();
            break;
        }
    }
    return parser;
}
