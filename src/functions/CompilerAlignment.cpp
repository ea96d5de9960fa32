#include "functions/CompilerAlignment.h"

#include "common/exprjit/Helpers.h"
#include "functions/EnvironmentConstants.h"

namespace {

// minsd and maxsd: the first operand only when the comparison holds, else the second.
double minimum(const double* arguments, int count) {
    double result = arguments[0];
    for (int i = 1; i < count; ++i) result = result < arguments[i] ? result : arguments[i];
    return result;
}

double maximum(const double* arguments, int count) {
    double result = arguments[0];
    for (int i = 1; i < count; ++i) result = result > arguments[i] ? result : arguments[i];
    return result;
}

// The sum from the first argument on (so -0 and -0 average to -0), over the count.
double average(const double* arguments, int count) {
    double sum = arguments[0];
    for (int i = 1; i < count; ++i) sum += arguments[i];
    return sum / count;
}

}  // namespace

void alignWithCompiler(mu::ParserBase& parser) {
    using environmentconstants::hasVariable;
    parser.EnableOptimizer(false);
    if (!hasVariable(parser, "log")) parser.DefineFun("log", exprjit::helpers::log10);
    if (!hasVariable(parser, "log2")) parser.DefineFun("log2", exprjit::helpers::log2);
    if (!hasVariable(parser, "abs")) parser.DefineFun("abs", exprjit::helpers::abs);
    if (!hasVariable(parser, "min")) parser.DefineFun("min", minimum);
    if (!hasVariable(parser, "max")) parser.DefineFun("max", maximum);
    if (!hasVariable(parser, "avg")) parser.DefineFun("avg", average);
}
