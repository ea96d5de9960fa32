// The CSV form of one text field, shared by every host action that writes CSV (CsvWrite, Stats).
//
// A text is written as UTF-8 and quoted (inner double quotes doubled) when it is empty or holds
// the delimiter, a double quote, CR or LF; otherwise it is written as it is. Plain ASCII that
// needs no quotes, the common case, is narrowed straight into the output.
// A pure function over caller-owned buffers; safe from any thread.
#pragma once

#include <cstddef>
#include <string>

// Appends units[0..count) to `out` as one CSV field. `scratch` is a buffer the caller keeps
// between calls, so that a field that needs converting or quoting allocates nothing once it has
// grown.
void appendCsvText(std::string& out, const char16_t* units, std::size_t count, char delimiter,
                   std::string& scratch);
