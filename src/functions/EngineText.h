// Texts inside the mixed-type engine (muparserx): generalised UTF-8 std::string, with a marker
// for the null text.
//
// The engine cannot tell a null text from an empty one, while the module keeps them apart (the
// constant _nullS, a missing text column). Inside the engine the null text is the one-byte string
// holding 0xFF, a byte that valid UTF-8 never holds. Characters are UTF-8, except that a lone
// UTF-16 surrogate (a text cut inside a surrogate pair) keeps its own 3-byte sequence, so that
// every UTF-16 code unit survives from one function to the next; a valid text is plain UTF-8.
// Every text that enters or leaves the engine (column values, constants, function arguments and
// results, text outputs) goes through these functions, and no other code spells the marker.
//
// The text operations (concatenate, compare, utf16Length) follow QString's rules: a null text
// behaves as an empty one except that joining two null texts stays null, and texts are ordered
// by their UTF-16 code units. Leaving the engine, a marker glued to other text reads as "no
// characters".
// Pure functions, safe on any thread.
#pragma once

#include <QString>
#include <cstddef>
#include <string>

class RowBuffer;

namespace enginetext {

// The engine form of the null text.
const std::string& nullText();

inline bool isNull(const std::string& text) {
    return text.size() == 1 && text[0] == nullText()[0];
}

// True when the text is neither null nor holds a marker glued to other text: its bytes are then
// exactly its characters (a fast path that avoids building a QString).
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

// Stores an engine text in a row buffer as a text column value (the null text as the missing
// text) and returns its address.
const void* store(RowBuffer& buffer, const std::string& text);

// a followed by b, as QString's a + b.
std::string concatenate(const std::string& a, const std::string& b);

// Negative, 0 or positive as a sorts before, with or after b in QString's order.
int compare(const std::string& a, const std::string& b);

// The number of UTF-16 code units of the text (QString::size).
std::size_t utf16Length(const std::string& text);

}  // namespace enginetext
