// Diagnostics: formats the compiler's errors and warnings and sends them to the caller's log.
//
// An error fails the compile: `error` returns the code to propagate and keeps the first message
// and its position. Warnings go to the log only with kOptionVerbose. Positions are byte offsets of
// the text; the log also gets the 1-based line and column.
//
// One reporter belongs to one compile; not thread-safe.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/exprjit/ExprJit.h"

namespace exprjit {

class Diagnostics {
  public:
    Diagnostics(std::string_view text, std::uint32_t options, OutputLog* log);

    // Records the error (the first one wins), logs it and returns `code`.
    std::uint32_t error(std::uint32_t code, std::uint32_t position, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    void warning(std::uint32_t position, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    // Sends `text` (a tree dump, a listing) as a message of `kind` at position 0.
    void dump(OutputLog::MessageKind kind, const std::string& text);

    bool wants(std::uint32_t option) const { return (options_ & option) != 0; }
    // 1-based line and column (in bytes) of `position`; O(log lines) after a first O(n) pass.
    void lineAndColumn(std::uint32_t position, std::uint32_t& line, std::uint32_t& column);

    bool hasError() const { return hasError_; }
    const std::string& errorMessage() const { return errorMessage_; }
    std::uint32_t errorPosition() const { return errorPosition_; }

  private:
    void send(OutputLog::MessageKind kind, std::uint32_t position, std::string text);

    std::string_view text_;
    std::vector<std::uint32_t> lineStarts_;  // offsets where lines begin, made on first use
    std::uint32_t options_;
    OutputLog* log_;
    bool hasError_ = false;
    std::string errorMessage_;
    std::uint32_t errorPosition_ = 0;
};

std::string formatMessage(const char* format, va_list arguments);

}  // namespace exprjit
