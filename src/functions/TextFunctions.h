// The text functions of the expression environment that extract from a text or change it:
// substr (mid), substring, left, right, charAt, codepoint, replace, tolower, toupper,
// toCaseFolded, trim, ltrim, rtrim and trim2.
//
// Texts are QStrings: positions and lengths count UTF-16 code units from 0 and are truncated
// toward zero to 32-bit integers (NaN gives the most negative one, values beyond the range
// saturate). The null text is a text like any other: an operation on it gives what QString gives
// (mostly the null text again). Extraction follows QString::mid:
//   1. the null text, or a position past the end, gives the null text;
//   2. a negative length means "to the end";
//   3. a negative position shortens the length by as much and starts at 0;
//   4. a length past the end stops at the end;
// and a length that ends up zero or below gives the empty text.
//
// muparserx forms only. Every text argument must be a text (the engine's type-conflict error
// otherwise), except charAt, which returns a number argument unchanged. Choices of ours:
// charAt at a position outside the text gives -1, as for the empty text; trim2 with an empty y
// removes nothing. Pure functions, safe on any thread.
#pragma once

#include <muparserx/mpParser.h>

class CatalogueCallback;

namespace textfunctions {

// substr(x,s,l), mid(x,s,l): l characters of x from s.
void substrMixed(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args);
// substring(x,s,e): the characters from s up to e (not included); the null text when e <= s.
void substringMixed(const CatalogueCallback& self, mup::IValue& result,
                    const mup::ptr_val_type* args);
// left(x,l), right(x,l): QString::left / right; a negative l or one past the length gives x.
void leftMixed(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args);
void rightMixed(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args);
// charAt(x,i): the code unit at i as an integer; null for the null text, -1 for the empty text.
void charAtMixed(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args);
// codepoint(x): the last code unit as an integer (a low surrogate for a character outside the
// basic plane); null for the null or empty text.
void codepointMixed(const CatalogueCallback& self, mup::IValue& result,
                    const mup::ptr_val_type* args);
// replace(s,before,after): QString::replace of every occurrence, left to right.
void replaceMixed(const CatalogueCallback& self, mup::IValue& result,
                  const mup::ptr_val_type* args);
// Unicode case mappings.
void tolowerMixed(const CatalogueCallback& self, mup::IValue& result,
                  const mup::ptr_val_type* args);
void toupperMixed(const CatalogueCallback& self, mup::IValue& result,
                  const mup::ptr_val_type* args);
void toCaseFoldedMixed(const CatalogueCallback& self, mup::IValue& result,
                       const mup::ptr_val_type* args);
// The host's trims (white space as QChar::isSpace sees it).
void trimMixed(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args);
void ltrimMixed(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args);
void rtrimMixed(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args);
// trim2(x,y): every leading repetition of y removed, then every trailing one.
void trim2Mixed(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args);

}  // namespace textfunctions
