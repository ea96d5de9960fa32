// The mixed-type engine's own text operators and text built-ins, redone with QString's rules.
//
// muparserx works on the bytes of its strings, where the null text is a marker byte (see
// EngineText.h): its concatenation "//" would glue the marker into other text, its comparisons
// would order UTF-8 bytes and tell the null text from the empty one, strlen would count bytes and
// str2dbl would leave its result unset for a text that is not a number. These replacements keep
// each operator's name, precedence and description and the engine's type-conflict errors, and give
// the results that QString gives:
//   a // b                QString's a + b (null only when both are null);
//   == != < <= > >=       on two texts, QString::compare (UTF-16 code units; null equals empty);
//                         on anything else, the engine's own comparison;
//   strlen(s)             QString::size (0 for the null text);
//   str2dbl(s)            the number at the start of s (leading blanks and "+" allowed), NaN when
//                         there is none.
// The callbacks are stateless; a parser owns the ones registered in it.
#pragma once

#include <muparserx/mpParser.h>

#include <string>

namespace mixedtextoperators {

// Replaces the engine's operators and built-ins above in `parser`, leaving out the built-ins whose
// names a variable of the parser already has.
void replaceEngineTextOperations(mup::ParserX& parser);

// Whether the built-in `name` is one that replaceEngineTextOperations replaces.
bool replacesBuiltIn(const std::string& name);

}  // namespace mixedtextoperators
