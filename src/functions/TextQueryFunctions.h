// The text functions of the expression environment that ask about a text without changing it:
// indexOf (indexof), indexOf2 (indexof2), lastIndexOf (lastindexof), lastIndexOf2
// (lastindexof2), contains, countText, startsWith, endsWith, and the tests whether a text holds
// a number: isNumber, isNumberStrict, isInteger, isIntegerStrict.
//
// Searches are QString's, case-sensitive, over UTF-16 code units; positions are truncated toward
// zero to 32-bit integers (NaN gives the most negative one) and a negative start counts from the
// end, as in QString. Positions and counts are integers, -1 when nothing is found; contains is
// 1 or 0; startsWith, endsWith and the number tests are booleans.
//
// muparserx forms only. The texts searched must be texts (the engine's type-conflict error
// otherwise); the number tests accept anything and answer true for a number and for the null
// text. Pure functions, safe on any thread.
#pragma once

#include <muparserx/mpParser.h>

class CatalogueCallback;

namespace textqueryfunctions {

// indexOf(x,y): the first position of y in x.
void indexOfMixed(const CatalogueCallback& self, mup::IValue& result,
                  const mup::ptr_val_type* args);
// indexOf2(x,y,p): the first position of y in x at or after p.
void indexOf2Mixed(const CatalogueCallback& self, mup::IValue& result,
                   const mup::ptr_val_type* args);
// lastIndexOf(x,y): the last position of y in x.
void lastIndexOfMixed(const CatalogueCallback& self, mup::IValue& result,
                      const mup::ptr_val_type* args);
// lastIndexOf2(x,y,p): the last position of y in x at or before p.
void lastIndexOf2Mixed(const CatalogueCallback& self, mup::IValue& result,
                       const mup::ptr_val_type* args);
void containsMixed(const CatalogueCallback& self, mup::IValue& result,
                   const mup::ptr_val_type* args);
// countText(x,y): the occurrences of y in x, overlapping ones included ("aa" twice in "aaa");
// the empty y occurs at every position, the end included.
void countTextMixed(const CatalogueCallback& self, mup::IValue& result,
                    const mup::ptr_val_type* args);
void startsWithMixed(const CatalogueCallback& self, mup::IValue& result,
                     const mup::ptr_val_type* args);
void endsWithMixed(const CatalogueCallback& self, mup::IValue& result,
                   const mup::ptr_val_type* args);
// The number-text readers' tests (decimal point ".", group separator ","); strict: nothing but
// blanks may follow the number.
void isNumberMixed(const CatalogueCallback& self, mup::IValue& result,
                   const mup::ptr_val_type* args);
void isNumberStrictMixed(const CatalogueCallback& self, mup::IValue& result,
                         const mup::ptr_val_type* args);
void isIntegerMixed(const CatalogueCallback& self, mup::IValue& result,
                    const mup::ptr_val_type* args);
void isIntegerStrictMixed(const CatalogueCallback& self, mup::IValue& result,
                          const mup::ptr_val_type* args);

}  // namespace textqueryfunctions
