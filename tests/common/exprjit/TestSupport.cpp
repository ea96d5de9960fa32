#include "TestSupport.h"

#include <cmath>
#include <cstdio>

namespace exprjit::test {

std::string describe(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g (0x%016llx)", value,
                  static_cast<unsigned long long>(bitsOf(value)));
    return text;
}

OutputLog::Message RecordingLog::first(MessageKind kind) const {
    for (const Message& message : messages)
        if (message.kind == kind) return message;
    return Message{kind, 0, 0, 0, std::string()};
}

std::vector<OutputLog::Message> RecordingLog::all(MessageKind kind) const {
    std::vector<Message> found;
    for (const Message& message : messages)
        if (message.kind == kind) found.push_back(message);
    return found;
}

CompilerContext standardContext() {
    CompilerContext context;
    context.addBuiltIns();
    context.addVariable("_n", 0, kVariableReadOnly);
    context.addVariable("x", 8);
    context.addVariable("y", 16);
    context.addVariable("z", 24);
    context.addVariable("w", 32);
    context.addConstant("_nan", nanValue());
    context.addConstant("_null", nullValue());
    context.addConstant("_inf", INFINITY);
    context.addConstant("e", std::exp(1.0));
    return context;
}

Outcome run(const CompilerContext& context, const std::string& text, Row row,
            std::uint32_t options) {
    RecordingLog log;
    CompiledExpression expression;
    Outcome outcome;
    outcome.error = expression.compile(context, text.c_str(), options, &log);
    if (outcome.error == kErrorOk) {
        expression.evaluate(&outcome.value, &row);
    } else {
        OutputLog::Message error = log.first(OutputLog::kMessageError);
        outcome.message = error.text;
        outcome.position = error.position;
    }
    return outcome;
}

std::string optimisedTree(const CompilerContext& context, const std::string& text) {
    RecordingLog log;
    CompiledExpression expression;
    if (expression.compile(context, text.c_str(), kOptionDebugTree, &log) != kErrorOk)
        return "error: " + log.first(OutputLog::kMessageError).text;
    return log.first(OutputLog::kMessageTreeFinal).text;
}

}  // namespace exprjit::test
