#include "actions/ExpressionEngines.h"

#include <algorithm>

#include "actions/EqualsAsEquality.h"

namespace {

bool isDigit(QChar c) {
    return c.unicode() >= '0' && c.unicode() <= '9';
}

bool isNameStart(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_';
}

bool isNameCharacter(QChar c) {
    return isNameStart(c) || isDigit(c);
}

// muparser's own constants (_pi, _e) give way to variables of their names: muparser refuses a
// variable whose name a constant has.
void dropEngineConstants(mu::Parser& parser, const std::vector<NumberSymbol>& numbers) {
    const mu::valmap_type constants = parser.GetConst();
    const auto taken = [&](const std::string& name) {
        return std::any_of(numbers.begin(), numbers.end(), [&](const NumberSymbol& symbol) {
            return symbol.name.toStdString() == name;
        });
    };
    if (std::none_of(constants.begin(), constants.end(),
                     [&](const auto& constant) { return taken(constant.first); }))
        return;
    parser.ClearConst();
    for (const auto& [name, value] : constants)
        if (!taken(name)) parser.DefineConst(name, value);
}

// The position of the first use of `name` as a name in the expression (not inside a text
// literal, nor as the unit suffix of a number such as 3k, nor, when `callsAreNotUses`, as the
// name of a function call), or -1.
int positionOfName(const QString& expression, const QString& name, bool callsAreNotUses) {
    const qsizetype n = expression.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = expression.at(i);
        if (c == QLatin1Char('"')) {
            for (++i; i < n && expression.at(i) != QLatin1Char('"'); ++i)
                if (expression.at(i) == QLatin1Char('\\')) ++i;
            ++i;
        } else if (isDigit(c) ||
                   (c == QLatin1Char('.') && i + 1 < n && isDigit(expression.at(i + 1)))) {
            // A number, with whatever letters follow it (exponent, hexadecimal digits, unit).
            while (i < n &&
                   (isNameCharacter(expression.at(i)) || expression.at(i) == QLatin1Char('.')))
                ++i;
        } else if (isNameStart(c)) {
            const qsizetype start = i;
            while (i < n && isNameCharacter(expression.at(i))) ++i;
            qsizetype next = i;
            while (next < n && expression.at(next).isSpace()) ++next;
            const bool call = next < n && expression.at(next) == QLatin1Char('(');
            if (QStringView(expression).mid(start, i - start) == name && !(call && callsAreNotUses))
                return static_cast<int>(start);
        } else {
            ++i;
        }
    }
    return -1;
}

mup::ParserError reservedNameError(const QString& name, int position) {
    mup::ParserError error(
        QStringLiteral("The name \"%1\" is reserved by the text engine: the variable \"%1\" "
                       "needs another label to be used in a text expression.")
            .arg(name)
            .toStdString());
    error.GetContext().Pos = position;
    return error;
}

}  // namespace

bool isIdentifier(const QString& name) {
    if (name.isEmpty() || !isNameStart(name.front())) return false;
    return std::all_of(name.begin(), name.end(), isNameCharacter);
}

std::uint32_t defineCompilerSymbols(exprjit::CompilerContext& symbols,
                                    const std::vector<NumberSymbol>& numbers, bool addN,
                                    const NowConstants& now, const GlobalParameters* parameters) {
    // Variables first: a name already taken is left as it is, so a variable shadows the
    // built-ins ("log", "min", ...), `_n`, the constants and the functions of the same name.
    for (const NumberSymbol& symbol : numbers)
        symbols.addVariable(symbol.name.toLatin1().constData(),
                            static_cast<std::int32_t>(symbol.slot * sizeof(double)));
    if (addN) symbols.addVariable("_n", 0);
    std::uint32_t result = symbols.addBuiltIns();
    if (result == exprjit::kErrorOk) result = defineCompilerEnvironment(symbols, parameters);
    if (result == exprjit::kErrorOk) result = defineNowConstants(symbols, now);
    return result;
}

std::unique_ptr<exprjit::CompiledExpression> compileExpression(
    const QString& expression, const std::vector<NumberSymbol>& numbers,
    const EngineContext& context) {
    exprjit::CompilerContext symbols;
    if (defineCompilerSymbols(symbols, numbers, context.addN, *context.now,
                              context.action->globalParameters()) != exprjit::kErrorOk)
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
    dropEngineConstants(*parser, numbers);
    for (const NumberSymbol& symbol : numbers)
        parser->DefineVar(symbol.name.toStdString(), context.valueArea + symbol.slot);
    if (context.addN && !parser->GetVar().count("_n")) parser->DefineVar("_n", context.valueArea);
    defineNumericEnvironment(*parser, *context.options);
    defineNowConstants(*parser, *context.now);
    const EqualsAsEquality text = equalsAsEquality(expression.toStdString());
    try {
        parser->SetExpr(text.text);
        // muparser parses lazily; parse now so that a bad expression is reported before any
        // row. An undefined name parses as a variable here, so evaluating (which then fails in
        // the parser, before computing anything) brings out the engine's own message for it.
        for (const auto& [name, address] : parser->GetUsedVar()) {
            if (!address) {
                parser->Eval();
                break;
            }
        }
    } catch (const mu::ParserError& error) {
        throw text.originalError(error);
    }
    return parser;
}

std::unique_ptr<mup::ParserX> makeMixedParser(const QString& expression,
                                              const std::vector<MixedSymbol>& variables,
                                              mup::Value* rowNumber, const EngineContext& context) {
    auto parser = std::make_unique<mup::ParserX>(mup::pckALL_NON_COMPLEX);
    for (const MixedSymbol& symbol : variables) {
        const std::string name = symbol.name.toStdString();
        if (mixedEngineReserves(*parser, name)) {
            // The engine keeps its own meaning of the name (a call of its function included);
            // only an expression that uses the name otherwise needs the variable.
            const int position =
                positionOfName(expression, symbol.name, parser->IsFunDefined(name));
            if (position >= 0) throw reservedNameError(symbol.name, position);
            continue;
        }
        // An engine function that the environment replaces gives way to the variable.
        if (parser->IsFunDefined(name)) parser->RemoveFun(name);
        parser->DefineVar(name, mup::Variable(symbol.value));
    }
    if (context.addN && !parser->IsVarDefined("_n"))
        parser->DefineVar("_n", mup::Variable(rowNumber));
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
