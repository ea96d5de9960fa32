// The CSV form of one text field, shared by every host action that writes CSV (CsvWrite, Stats).
//
// A text is written as UTF-8 and quoted (inner double quotes doubled) when it is empty or holds
// the delimiter, a double quote, CR or LF; otherwise it is written as it is. Plain ASCII that
// needs no quotes, the common case, is narrowed straight into the output.
// A pure function over caller-owned buffers; safe from any thread.
#pragma once

#include <cstddef>
#include <string>

// The most bytes one field of `count` UTF-16 units takes: 3 per unit (a surrogate pair takes
// 4 for its 2) and the two quotes (a doubled quote takes 2 for its 1).
inline std::size_t csvTextBound(std::size_t count) {
    return 3 * count + 2;
}

// Writes units[0..count) as one CSV field at `out`, which has room for csvTextBound(count)
// bytes, and returns the end of what it wrote. `scratch` is a buffer the caller keeps between
// calls, so that a field that needs converting or quoting allocates nothing once it has grown.
char* writeCsvText(char* out, const char16_t* units, std::size_t count, char delimiter,
                   std::string& scratch);
// The same, appended to `out`.
void appendCsvText(std::string& out, const char16_t* units, std::size_t count, char delimiter,
                   std::string& scratch);
