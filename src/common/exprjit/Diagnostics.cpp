/*
 * Collects one compile's messages and sends them to an optional output log. Errors are always
 * formatted, and the first one is kept with its position; warnings go out only under
 * kOptionVerbose, and dumps are passed on as given. Each sent message gets a 1-based line and
 * column from the source text, using a table of line starts built on first need. Without a log,
 * the debugging options are cleared at construction, so callers that test wants() skip that work.
 */
#include "common/exprjit/Diagnostics.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace exprjit {

OutputLog::~OutputLog() = default;

std::string formatMessage(const char* format, va_list arguments) {
    va_list copy;
    va_copy(copy, arguments);
    // A first vsnprintf on a copy measures the length, because a va_list can be consumed only
    // once; the second call uses the original.
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A formatting error and an empty message both give an empty string.
    if (length <= 0) return std::string();
    // One extra byte holds the terminator vsnprintf writes; the resize below trims it.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, arguments);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

Diagnostics::Diagnostics(std::string_view text, std::uint32_t options, OutputLog* log)
    : text_(text),
      options_(log ? options
                   : options & ~(kOptionVerbose | kOptionDebugTree | kOptionDebugMachineCode)),
      log_(log) {}

std::uint32_t Diagnostics::error(std::uint32_t code, std::uint32_t position, const char* format,
                                 ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string text = formatMessage(format, arguments);
    va_end(arguments);
    // Only the first error becomes the compile's message and position; later errors still reach
    // the log.
    if (!hasError_) {
        hasError_ = true;
        errorMessage_ = text;
        errorPosition_ = position;
    }
    send(OutputLog::kMessageError, position, std::move(text));
    return code;
}

void Diagnostics::warning(std::uint32_t position, const char* format, ...) {
    if (!wants(kOptionVerbose)) return;
    va_list arguments;
    va_start(arguments, format);
    std::string text = formatMessage(format, arguments);
    va_end(arguments);
    send(OutputLog::kMessageWarning, position, std::move(text));
}

void Diagnostics::dump(OutputLog::MessageKind kind, const std::string& text) {
    send(kind, 0, text);
}

void Diagnostics::lineAndColumn(std::uint32_t position, std::uint32_t& line,
                                std::uint32_t& column) {
    if (lineStarts_.empty()) {
        // Line starts are offset 0 plus the offset after each newline, built once and reused for
        // every later message.
        lineStarts_.push_back(0);
        for (std::size_t i = 0; i < text_.size(); ++i)
            if (text_[i] == '\n') lineStarts_.push_back(static_cast<std::uint32_t>(i + 1));
    }
    auto next = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), position);
    line = static_cast<std::uint32_t>(next - lineStarts_.begin());
    column = position - *(next - 1) + 1;
}

void Diagnostics::send(OutputLog::MessageKind kind, std::uint32_t position, std::string text) {
    // Without a log, no line table is built and the message is dropped.
    if (!log_) return;
    OutputLog::Message message{kind, position, 0, 0, std::move(text)};
    lineAndColumn(position, message.line, message.column);
    log_->log(message);
}

}  // namespace exprjit
