// explainExpression: a readable account of one compile, for people debugging an expression.
#include <cstdio>
#include <vector>

#include "common/exprjit/CodeGenerator.h"
#include "common/exprjit/ExprJit.h"

namespace exprjit {

namespace {

// Keeps every message of the compile in the order it arrives, so that explainExpression can lay
// them out after `compile` has returned.
class CollectingLog : public OutputLog {
  public:
    void log(const Message& message) override { messages.push_back(message); }
    std::vector<Message> messages;
};

// Turns a result code of `compile` into the words of the report's "result:" line; any code without
// a case of its own reads as a plain "does not compile".
const char* resultName(std::uint32_t error) {
    switch (error) {
        case kErrorOk:
            return "compiles";
        case kErrorNoMemory:
            return "does not compile: out of memory or no code";
        case kErrorInvalidArgument:
            return "does not compile: invalid argument";
        case kErrorInvalidSyntax:
            return "does not compile: syntax error";
        case kErrorNestingTooDeep:
            return "does not compile: nested too deeply";
        case kErrorTooLarge:
            return "does not compile: too large";
        default:
            return "does not compile";
    }
}

// The line of `text` holding `position`, and a caret under the position.
std::string caretUnder(const std::string& text, const OutputLog::Message& message) {
    // The position is clamped to the text's size before the search back to the previous newline
    // and forward to the next one. For example, "a\nb+*" at position 4 gives the line "b+*" (bytes
    // 2 to 5) and a caret after two spaces of padding.
    std::size_t begin = message.position;
    if (begin > text.size()) begin = text.size();
    while (begin > 0 && text[begin - 1] != '\n') --begin;
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    std::string out = "    " + text.substr(begin, end - begin) + "\n    ";
    out.append(message.position - begin, ' ');
    out += "^\n";
    return out;
}

// Writes each line of `block` with four spaces in front and a newline after it. Empty lines inside
// the block are kept, and a final newline adds no empty line, because the loop stops once `start`
// reaches the end.
void indentInto(std::string& out, const std::string& block) {
    std::size_t start = 0;
    while (start < block.size()) {
        std::size_t end = block.find('\n', start);
        if (end == std::string::npos) end = block.size();
        out += "    ";
        out.append(block, start, end - start);
        out += '\n';
        start = end + 1;
    }
}

}  // namespace

std::string explainExpression(const CompilerContext& context, const std::string& text,
                              std::uint32_t options) {
    CollectingLog log;
    CompiledExpression expression;
    // Verbose and the debug tree are always added, so that the warnings and both syntax trees
    // reach the log whatever `options` the caller passed.
    const std::uint32_t error = expression.compile(
        context, std::string_view(text), options | kOptionVerbose | kOptionDebugTree, &log);

    std::string out = "expression: " + text + "\n";
    char line[160];
    std::snprintf(line, sizeof line, "result: %s (code %u)\n", resultName(error), error);
    out += line;
    if (error == kErrorOk) {
        // Reported only for a compile that succeeds: SSE4.1 applies unless the option disables it
        // or the host lacks it.
        const bool sse41 = !(options & kOptionDisableSSE4_1) && hostHasSSE4_1();
        out += sse41 ? "rounding: SSE4.1 roundsd\n" : "rounding: inline SSE2 sequence\n";
    }
    // The listing appears only when the caller's options asked for kOptionDebugMachineCode.
    for (const OutputLog::Message& message : log.messages) {
        switch (message.kind) {
            case OutputLog::kMessageError:
            case OutputLog::kMessageWarning:
                std::snprintf(line, sizeof line, "%s at line %u, column %u (byte %u): ",
                              message.kind == OutputLog::kMessageError ? "error" : "warning",
                              message.line, message.column, message.position);
                out += line + message.text + "\n" + caretUnder(text, message);
                break;
            case OutputLog::kMessageTreeInitial:
                out += "syntax tree as parsed:\n";
                indentInto(out, message.text);
                break;
            case OutputLog::kMessageTreeFinal:
                out += "syntax tree after optimisation:\n";
                indentInto(out, message.text);
                break;
            case OutputLog::kMessageMachineCode:
                out += "machine code:\n";
                indentInto(out, message.text);
                break;
        }
    }
    return out;
}

}  // namespace exprjit
