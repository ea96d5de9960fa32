/*
 * Defines each engine's constants from one table of numbers, fixed texts and the graph's global
 * parameters. Every muparser and muparserx definition goes through defineConstant, which skips a
 * name a variable holds. A refused global parameter is caught and left out, while a refused basic
 * or host constant throws to the caller. A global parameter becomes a number when it is not marked
 * as text and reads as a double; otherwise it becomes a text, in muparserx only. The compiler
 * forms return result codes and treat only kErrorNoMemory as failure.
 */
#include "functions/EnvironmentConstants.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <limits>

#include "functions/EngineText.h"
#include "host/GlobalParameters.h"
#include "host/MainUI.h"
#include "host/NumberFormat.h"

namespace environmentconstants {

namespace {

struct NumberConstant {
    const char* name;
    double value;
};

// Shared by all three engines, so _null, _nan and _infinity have the same values everywhere.
const NumberConstant kNumberConstants[] = {
    {"_null", missingNumber()},
    {"_nan", nanNumber()},
    {"_infinity", std::numeric_limits<double>::infinity()},
};

void defineMixedText(mup::ParserX& parser, const char* name, const QString& text) {
    // fromQString turns the null QString into the engine's null text, which gives _nullS its null
    // value.
    defineConstant(parser, name, mup::Value(enginetext::fromQString(text)));
}

// Calls `define(name, parameter)` for every global parameter, in list order, leaving out those
// the engine refuses.
template <typename Define>
void forEachGlobalParameter(const GlobalParameters* parameters, Define&& define) {
    // Each parameter has its own try block, so a refused name drops only that parameter and the
    // loop goes on with the next.
    if (!parameters) return;
    for (const QString& name : parameters->parameterNames()) {
        try {
            define(name, parameters->parameter(name));
        } catch (const mup::ParserError&) {
            // Refused by muparserx: left out.
        } catch (const mu::ParserError&) {
            // Refused by muparser: left out.
        }
    }
}

// A parameter not marked as text whose text reads as a number.
bool numericValue(const GlobalParameters::Parameter& parameter, double& value) {
    // A parameter marked as text stays a text even when it reads as a number: "12" so marked is
    // the text "12" in muparserx and absent in muparser and the compiler.
    if (parameter.isText) return false;
    bool ok = false;
    value = parameter.value.toDouble(&ok);
    return ok;
}

// A name already taken, or one the compiler cannot hold, only leaves the constant out.
bool isFailure(std::uint32_t result) {
    return result == exprjit::kErrorNoMemory;
}

}  // namespace

bool hasVariable(const mup::ParserX& parser, const std::string& name) {
    return parser.IsVarDefined(name);
}

bool hasVariable(const mu::ParserBase& parser, const std::string& name) {
    // muparser exposes its variables as a name-keyed map, so a nonzero count means a variable
    // holds the name.
    return parser.GetVar().count(name) != 0;
}

void defineConstant(mup::ParserX& parser, const std::string& name, const mup::Value& value) {
    if (!hasVariable(parser, name)) parser.DefineConst(name, value);
}

void defineConstant(mu::ParserBase& parser, const std::string& name, double value) {
    if (!hasVariable(parser, name)) parser.DefineConst(name, value);
}

void defineMixedBasics(mup::ParserX& parser) {
    for (const NumberConstant& constant : kNumberConstants)
        defineConstant(parser, constant.name, mup::Value(constant.value));
    defineMixedText(parser, "_nullS", QString());
    // Without a QCoreApplication instance, quindaraDir is the empty text, not the null one.
    defineMixedText(parser, "quindaraDir",
                    QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                 : QString(QLatin1String("")));
}

void defineMixedHostTexts(mup::ParserX& parser, const GlobalParameters* parameters) {
    const QString graphFile = parameters ? parameters->graphFile() : QString();
    defineMixedText(parser, "_quindaraID", MainUI::quindaraID());
    defineMixedText(parser, "_currentDir",
                    QFileInfo(graphFile).dir().absolutePath() + QLatin1Char('/'));
    defineMixedText(parser, "_tempDir", parameters ? parameters->workingDir() : QDir::tempPath());
    defineMixedText(parser, "_currentFile", graphFile);
    // Cast to long long to match %lld exactly, then printed in decimal.
    const auto id = static_cast<long long>(MainUI::getNearUniqueRandomID());
    defineMixedText(parser, "_uniqueID", QString::asprintf("%lld", id));
}

void defineMixedGlobalParameters(mup::ParserX& parser, const GlobalParameters* parameters) {
    forEachGlobalParameter(
        parameters, [&](const QString& name, const GlobalParameters::Parameter& parameter) {
            double number;
            const std::string engineName = name.toStdString();
            if (numericValue(parameter, number))
                defineConstant(parser, engineName, mup::Value(number));
            else
                defineConstant(parser, engineName,
                               mup::Value(enginetext::fromQString(parameter.value)));
        });
}

void defineNumericBasics(mu::ParserBase& parser) {
    for (const NumberConstant& constant : kNumberConstants)
        defineConstant(parser, constant.name, constant.value);
}

void defineNumericGlobalParameters(mu::ParserBase& parser, const GlobalParameters* parameters) {
    forEachGlobalParameter(parameters,
                           [&](const QString& name, const GlobalParameters::Parameter& parameter) {
                               double number;
                               if (numericValue(parameter, number))
                                   defineConstant(parser, name.toStdString(), number);
                           });
}

// There is no variable check: a name the context already holds returns a code other than
// kErrorNoMemory and only leaves the constant out.
std::uint32_t defineCompilerBasics(exprjit::CompilerContext& context) {
    for (const NumberConstant& constant : kNumberConstants) {
        const std::uint32_t result = context.addConstant(constant.name, constant.value);
        if (isFailure(result)) return result;
    }
    return exprjit::kErrorOk;
}

std::uint32_t defineCompilerGlobalParameters(exprjit::CompilerContext& context,
                                             const GlobalParameters* parameters) {
    // Walks the parameters without forEachGlobalParameter, since the compiler reports by code
    // rather than by exception; the first kErrorNoMemory ends the walk.
    if (!parameters) return exprjit::kErrorOk;
    for (const QString& name : parameters->parameterNames()) {
        double number;
        if (!numericValue(parameters->parameter(name), number)) continue;
        const std::uint32_t result = context.addConstant(name.toLatin1().constData(), number);
        if (isFailure(result)) return result;
    }
    return exprjit::kErrorOk;
}

}  // namespace environmentconstants
