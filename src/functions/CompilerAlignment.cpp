#include "functions/CompilerAlignment.h"

#include <cmath>

#include "functions/EnvironmentConstants.h"

namespace {

double log10Of(double x) {
    return std::log10(x);
}

double log2Of(double x) {
    return std::log2(x);
}

double magnitude(double x) {
    return std::fabs(x);
}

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
    if (!hasVariable(parser, "log")) parser.DefineFun("log", log10Of);
    if (!hasVariable(parser, "log2")) parser.DefineFun("log2", log2Of);
    if (!hasVariable(parser, "abs")) parser.DefineFun("abs", magnitude);
    if (!hasVariable(parser, "min")) parser.DefineFun("min", minimum);
    if (!hasVariable(parser, "max")) parser.DefineFun("max", maximum);
    if (!hasVariable(parser, "avg")) parser.DefineFun("avg", average);
}
