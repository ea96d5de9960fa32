/*
 * Writes one UTF-16 text as a CSV field. A scan of the units sends non-empty ASCII that needs no
 * quotes to a direct narrowing copy; any other text is converted to UTF-8 in the caller's scratch
 * and quoted when needed.
 */
#include "host/CsvField.h"

#include "host/Utf8.h"

namespace {

bool needsQuotes(char c, char delimiter) {
    return c == delimiter || c == '"' || c == '\r' || c == '\n';
}

}  // namespace

char* writeCsvText(char* out, const char16_t* units, std::size_t count, char delimiter,
                   std::string& scratch) {
    char16_t special = 0;
    char16_t high = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char16_t u = units[i];
        // OR-ing every unit leaves high below 0x80 only when each unit is ASCII, and special is
        // set when any ASCII unit would force quotes.
        high |= u;
        special |= static_cast<char16_t>(u < 0x80 && needsQuotes(static_cast<char>(u), delimiter));
    }
    if (count > 0 && high < 0x80 && !special) {
        for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<char>(units[i]);
        return out + count;
    }
    scratch.clear();
    appendUtf16AsUtf8(units, count, scratch);
    // An empty field also lands here, since the fast path needs count > 0, and it comes out as two
    // quotes.
    bool quote = scratch.empty();
    for (char c : scratch) {
        if (needsQuotes(c, delimiter)) {
            quote = true;
            break;
        }
    }
    if (quote) *out++ = '"';
    for (char c : scratch) {
        if (quote && c == '"') *out++ = '"';
        *out++ = c;
    }
    if (quote) *out++ = '"';
    return out;
}

void appendCsvText(std::string& out, const char16_t* units, std::size_t count, char delimiter,
                   std::string& scratch) {
    const std::size_t at = out.size();
    out.resize(at + csvTextBound(count));
    char* end = writeCsvText(&out[at], units, count, delimiter, scratch);
    out.resize(static_cast<std::size_t>(end - out.data()));
}
