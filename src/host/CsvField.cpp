#include "host/CsvField.h"

#include "host/Utf8.h"

namespace {

bool needsQuotes(char c, char delimiter) {
    return c == delimiter || c == '"' || c == '\r' || c == '\n';
}

}  // namespace

void appendCsvText(std::string& out, const char16_t* units, std::size_t count, char delimiter,
                   std::string& scratch) {
    char16_t special = 0;
    char16_t high = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char16_t u = units[i];
        high |= u;
        special |= static_cast<char16_t>(u < 0x80 && needsQuotes(static_cast<char>(u), delimiter));
    }
    if (count > 0 && high < 0x80 && !special) {
        const std::size_t at = out.size();
        out.resize(at + count);
        char* dst = &out[at];
        for (std::size_t i = 0; i < count; ++i) dst[i] = static_cast<char>(units[i]);
        return;
    }
    scratch.clear();
    appendUtf16AsUtf8(units, count, scratch);
    bool quote = scratch.empty();
    for (char c : scratch) {
        if (needsQuotes(c, delimiter)) {
            quote = true;
            break;
        }
    }
    if (!quote) {
        out += scratch;
        return;
    }
    out.push_back('"');
    for (char c : scratch) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}
