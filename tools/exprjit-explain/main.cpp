// exprjit-explain: shows how the expression compiler reads, optimises and (optionally) compiles an
// expression, and evaluates it on one row of values.
//
//   exprjit-explain [--var NAME[=VALUE]]... [--const NAME=VALUE]... [--n ROW] [--no-sse41] [--asm]
//                   EXPRESSION
//
// Variables take the slots after `_n` (slot 0) in the order given; VALUE may be a number, `null`
// (all 64 bits set) or `nan`. The constants _null, _nan and _infinity and the built-ins are always
// there. Exit status: 0 when the expression compiles, 1 when it does not, 2 for bad usage.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/exprjit/ExprJit.h"

namespace {

double fromBits(std::uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::uint64_t bitsOf(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

bool parseValue(const std::string& text, double* value) {
    if (text == "null") {
        *value = fromBits(~std::uint64_t{0});
        return true;
    }
    if (text == "nan") {
        *value = fromBits(0xFFF8000000000000u);
        return true;
    }
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0';
}

int usage() {
    std::fprintf(stderr,
                 "usage: exprjit-explain [--var NAME[=VALUE]]... [--const NAME=VALUE]... "
                 "[--n ROW] [--no-sse41] [--asm] EXPRESSION\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    exprjit::CompilerContext context;
    context.addBuiltIns();
    context.addVariable("_n", 0, exprjit::kVariableReadOnly);
    context.addConstant("_null", fromBits(~std::uint64_t{0}));
    context.addConstant("_nan", fromBits(0xFFF8000000000000u));
    context.addConstant("_infinity", INFINITY);

    std::vector<double> row(1, 0.0);
    std::uint32_t options = exprjit::kOptionNone;
    const char* expression = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if ((argument == "--var" || argument == "--const" || argument == "--n") && !hasValue)
            return usage();
        if (argument == "--var" || argument == "--const") {
            const std::string spec = argv[++i];
            const std::size_t equals = spec.find('=');
            const std::string name = spec.substr(0, equals);
            double value = 0.0;
            if (equals != std::string::npos && !parseValue(spec.substr(equals + 1), &value))
                return usage();
            if (argument == "--const" && equals == std::string::npos) return usage();
            const std::uint32_t error =
                argument == "--var"
                    ? context.addVariable(name.c_str(), static_cast<std::int32_t>(8 * row.size()))
                    : context.addConstant(name.c_str(), value);
            if (error != exprjit::kErrorOk) {
                std::fprintf(stderr, "cannot add '%s' (error %u)\n", name.c_str(), error);
                return 2;
            }
            if (argument == "--var") row.push_back(value);
        } else if (argument == "--n") {
            if (!parseValue(argv[++i], &row[0])) return usage();
        } else if (argument == "--no-sse41") {
            options |= exprjit::kOptionDisableSSE4_1;
        } else if (argument == "--asm") {
            options |= exprjit::kOptionDebugMachineCode;
        } else if (!expression) {
            expression = argv[i];  // anything else is the expression, even "-x"
        } else {
            return usage();
        }
    }
    if (!expression) return usage();

    std::fputs(exprjit::explainExpression(context, expression, options).c_str(), stdout);
    exprjit::CompiledExpression compiled;
    if (compiled.compile(context, expression, options) != exprjit::kErrorOk) return 1;
    double result = 0.0;
    compiled.evaluate(&result, row.data());
    std::printf("value: %.17g (0x%016llx)\n", result,
                static_cast<unsigned long long>(bitsOf(result)));
    return 0;
}
