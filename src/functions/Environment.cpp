/*
 * Fills the three expression engines from the function catalogue and the constant helpers, always
 * in the same order. First come the engine's own adjustments (text operators for muparserx,
 * compiler alignment for muparser), then the basic constants, then every catalogue entry the
 * engine offers, then host texts and global parameters. Those last come from options.owner and are
 * skipped when it is unset. The _now constants are taken once per action and defined by a separate
 * call after each environment.
 */
#include "functions/Environment.h"

#include "functions/CompilerAlignment.h"
#include "functions/DateTimeOptions.h"
#include "functions/EngineText.h"
#include "functions/EnvironmentConstants.h"
#include "functions/FunctionCatalogue.h"
#include "functions/MixedTextOperators.h"
#include "host/ActionItem.h"

namespace {

// With no owner, the helpers receive null and defineMixedHostTexts falls back to an empty graph
// file and the system temp path.
const GlobalParameters* globalParametersOf(const DateTimeOptions& options) {
    return options.owner ? options.owner->globalParameters() : nullptr;
}

using environmentconstants::defineConstant;
using environmentconstants::hasVariable;

// For each name and alias, a variable already holding it wins; otherwise any engine function of
// that name is removed first, so that the catalogue's callback takes the name.
void registerMixed(mup::ParserX& parser, const FunctionEntry& entry, DateTimeOptions& options) {
    entry.forEachName([&](const char* name) {
        if (hasVariable(parser, name)) return;
        // Our function replaces the engine's own of the same name (atan2 handles null).
        if (parser.IsFunDefined(name)) parser.RemoveFun(name);
        parser.DefineFun(mup::ptr_cal_type(entry.mixed(entry, name, options)));
    });
}

void registerNumeric(mu::ParserBase& parser, const FunctionEntry& entry, DateTimeOptions& options) {
    entry.forEachName([&](const char* name) {
        if (!hasVariable(parser, name))
            entry.numeric.muparser(parser, name, options, !entry.variesBetweenCalls);
    });
}

std::uint32_t registerCompiled(exprjit::CompilerContext& context, const FunctionEntry& entry) {
    std::uint32_t result = exprjit::kErrorOk;
    entry.forEachName([&](const char* name) {
        // Only the entry's main name may be swapped for its compilerName; aliases are registered
        // under their own names.
        const char* compilerName =
            entry.compilerName && name == entry.name ? entry.compilerName : name;
        const std::uint32_t added =
            entry.numeric.compiler(context, compilerName, entry.argumentCount);
        // Only kErrorNoMemory is kept; any other code, such as a name already taken, is dropped
        // and the remaining names are still registered.
        if (added == exprjit::kErrorNoMemory) result = added;
    });
    return result;
}

}  // namespace

// A defined function counts as reserved only if neither the catalogue nor the text operators take
// it over, since the environment replaces those names with its own.
bool mixedEngineReserves(const mup::ParserX& parser, const std::string& name) {
    if (parser.IsFunDefined(name))
        return !findFunction(name) && !mixedtextoperators::replacesBuiltIn(name);
    return parser.IsConstDefined(name) || parser.IsOprtDefined(name) ||
           parser.IsPostfixOprtDefined(name) || parser.IsInfixOprtDefined(name);
}

void defineMixedEnvironment(mup::ParserX& parser, DateTimeOptions& options) {
    mixedtextoperators::replaceEngineTextOperations(parser);
    environmentconstants::defineMixedBasics(parser);
    for (const FunctionEntry& entry : functionCatalogue())
        if (entry.hasEngine(kMixedEngine)) registerMixed(parser, entry, options);
    const GlobalParameters* parameters = globalParametersOf(options);
    environmentconstants::defineMixedHostTexts(parser, parameters);
    environmentconstants::defineMixedGlobalParameters(parser, parameters);
}

void defineNumericEnvironment(mu::ParserBase& parser, DateTimeOptions& options) {
    alignWithCompiler(parser);
    environmentconstants::defineNumericBasics(parser);
    for (const FunctionEntry& entry : functionCatalogue())
        if (entry.hasEngine(kNumericEngine)) registerNumeric(parser, entry, options);
    environmentconstants::defineNumericGlobalParameters(parser, globalParametersOf(options));
}

std::uint32_t defineCompilerEnvironment(exprjit::CompilerContext& context,
                                        const GlobalParameters* globalParameters) {
    std::uint32_t result = environmentconstants::defineCompilerBasics(context);
    for (const FunctionEntry& entry : functionCatalogue()) {
        // Checked before each entry, so a failure from the basics or from any earlier entry stops
        // registration before the next entry.
        if (result != exprjit::kErrorOk) return result;
        if (entry.hasEngine(kCompilerEngine)) result = registerCompiled(context, entry);
    }
    if (result != exprjit::kErrorOk) return result;
    return environmentconstants::defineCompilerGlobalParameters(context, globalParameters);
}

NowConstants takeNowConstants(const DateTimeOptions& options) {
    NowConstants now;
    now.hasNow = options.addNow;
    // The elapsed time is read once here, so that every engine of one action sees the same _now.
    if (now.hasNow) now.now = static_cast<double>(options.elapsedNow());
    now.hasNowText = options.addNowS;
    if (now.hasNowText) now.nowText = options.nowText();
    return now;
}

void defineNowConstants(mup::ParserX& parser, const NowConstants& now) {
    if (now.hasNow) defineConstant(parser, "_now", mup::Value(now.now));
    if (now.hasNowText)
        defineConstant(parser, "_nowS", mup::Value(enginetext::fromQString(now.nowText)));
}

void defineNowConstants(mu::ParserBase& parser, const NowConstants& now) {
    // muparser holds numbers only, so nowText is not used here.
    if (now.hasNow) defineConstant(parser, "_now", now.now);
}

std::uint32_t defineNowConstants(exprjit::CompilerContext& context, const NowConstants& now) {
    if (!now.hasNow) return exprjit::kErrorOk;
    const std::uint32_t result = context.addConstant("_now", now.now);
    // No variable check here: a taken symbol, such as a variable named _now, comes back as
    // kErrorSymbolAlreadyExists and counts as success, so the variable wins.
    return result == exprjit::kErrorSymbolAlreadyExists ? exprjit::kErrorOk : result;
}
