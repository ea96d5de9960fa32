// Texts inside the mixed-type engine (muparserx): UTF-8 std::string, with a marker for the null
// text.
//
// The engine cannot tell a null text from an empty one, while the module keeps them apart (the
// constant _nullS, a missing text column). Inside the engine the null text is the one-byte string
// holding 0xFF, a byte that valid UTF-8 never holds. Every text that enters or leaves the engine
// (column values, constants, function arguments and results, text outputs) goes through these
// functions, and no other code spells the marker.
//
// Leaving the engine, the marker also reads as "no characters" where the engine's own operators
// have glued it to other text (_nullS + "a" gives "a", as a null text would).
// Pure functions, safe on any thread.
#pragma once

#include <QString>
#include <cstddef>
#include <string>

namespace enginetext {

// The engine form of the null text.
const std::string& nullText();

inline bool isNull(const std::string& text) {
    return text.size() == 1 && text[0] == nullText()[0];
}

// True when the text is neither null nor holds a marker glued to other text: its bytes are then
// exactly the UTF-8 characters (a fast path that avoids building a QString).
inline bool isPlain(const std::string& text) {
    return text.find(nullText()[0]) == std::string::npos;
}

// Null or empty: a text without characters.
inline bool isMissing(const std::string& text) {
    return text.empty() || isNull(text);
}

// The engine form of a QString (the null QString gives the null text).
std::string fromQString(const QString& text);

// The QString of an engine text (the null text gives the null QString).
QString toQString(const std::string& text);

// Replaces `out` by the engine form of a text column value (UTF-16 code units, or missing),
// reusing out's storage.
void assignUtf16(std::string& out, const char16_t* units, std::size_t count, bool missing);

}  // namespace enginetext
