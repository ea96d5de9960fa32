// The IPv4 functions of the expression environment: isip4, ip4tof, ip4part, ip4RangeLow and
// ip4RangeHigh.
//
// An address text is four groups of one to three decimal digits, each at most 255, separated by
// "."; blanks (space, tab, carriage return, line feed) may stand before and after every group,
// and nothing else may follow the last one. Its number is a x 2^24 + b x 2^16 + c x 2^8 + d. A
// range text is an address text, "/" and a prefix length from 1 to 32 (one or two digits, blanks
// around it allowed). A group without digits breaks the grammar.
//
// A null text, or a text that breaks the grammar, gives null (isip4: false). Numbers of
// addresses are numbers, group values integers, isip4 a boolean. muparserx forms only; the
// argument must be a text (the engine's type-conflict error otherwise). The texts are read in
// place, without allocating. Pure functions, safe on any thread.
#pragma once

#include <muparserx/mpParser.h>

class CatalogueCallback;

namespace ip4functions {

// isip4(x): x is an address text (of 7 characters or more).
void isip4Mixed(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args);
// ip4tof(x): the number of the address.
void ip4tofMixed(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args);
// ip4part(ip,pos): the value of group pos (truncated; 0 the leftmost); null for pos outside 0..3.
void ip4partMixed(const CatalogueCallback& self, mup::IValue& result,
                  const mup::ptr_val_type* args);
// ip4RangeLow(x): the first address of the range, A and the mask of its n top bits.
void ip4RangeLowMixed(const CatalogueCallback& self, mup::IValue& result,
                      const mup::ptr_val_type* args);
// ip4RangeHigh(x): one past the last address of the range, in 32-bit arithmetic (0 for a range
// that ends at 255.255.255.255).
void ip4RangeHighMixed(const CatalogueCallback& self, mup::IValue& result,
                       const mup::ptr_val_type* args);

}  // namespace ip4functions
