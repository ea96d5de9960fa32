// The encoding functions of the expression environment: hexadecimal (htof, ftoh, htoa), Base64
// (atob64, b64toa for UTF-8 texts; atob642, b64toa2 for Latin-1 texts) and escaping for URLs,
// XML and JSON (urlEncode, xmlEncode, jsonEncode).
//
// Null in, null out: the null text gives the null text (htof: the null number) and ftoh of the
// null number gives the null text. Malformed input gives null, never an error: htof of a text
// that does not read as a 32-bit hexadecimal integer is NaN; htoa of a text of odd length or
// with a character that is not a hexadecimal digit gives the null text. b64toa/b64toa2 skip
// every character outside the Base64 alphabet (line breaks of wrapped Base64, blanks, ...), as
// QByteArray::fromBase64 does, so a text without any gives the empty text.
//
// muparserx forms only. htof accepts a number (returned unchanged), ftoh needs a number, the
// others need a text (the engine's type-conflict error otherwise). Pure functions, safe on any
// thread.
#pragma once

#include <muparserx/mpParser.h>

class CatalogueCallback;

namespace encodingfunctions {

// htof(x): QString::toInt(16): blanks around, an optional sign and "0x" prefix allowed.
void htofMixed(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args);
// ftoh(x): x truncated to a signed 64-bit integer (saturating) in lower-case base 16, with a
// minus sign for negative values; "nan", "inf" and "-inf" for the non-finite.
void ftohMixed(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args);
// htoa(x): every two hexadecimal digits one character of that Latin-1 code.
void htoaMixed(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args);
// atob64(x): the UTF-8 bytes of x in Base64; b64toa(x): the decoded bytes read as UTF-8.
void atob64Mixed(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args);
void b64toaMixed(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args);
// atob642(x): the Latin-1 bytes of x ("?" for a character above 255) in Base64; b64toa2(x): the
// decoded bytes read as Latin-1.
void atob642Mixed(const CatalogueCallback& self, mup::IValue& result,
                  const mup::ptr_val_type* args);
void b64toa2Mixed(const CatalogueCallback& self, mup::IValue& result,
                  const mup::ptr_val_type* args);
// urlEncode(x): over the UTF-8 bytes, letters, digits and "-._~" unchanged, a blank "+", any
// other byte "%" and two upper-case hexadecimal digits.
void urlEncodeMixed(const CatalogueCallback& self, mup::IValue& result,
                    const mup::ptr_val_type* args);
// xmlEncode(x): "&" to "&amp;", then "<" to "&lt;", then one blank at the end and one at the
// start to "&#32;"; nothing else changes (">" and quotes included).
void xmlEncodeMixed(const CatalogueCallback& self, mup::IValue& result,
                    const mup::ptr_val_type* args);
// jsonEncode(x): every backslash doubled and every double quote preceded by a backslash; nothing
// else changes (control characters included).
void jsonEncodeMixed(const CatalogueCallback& self, mup::IValue& result,
                     const mup::ptr_val_type* args);

}  // namespace encodingfunctions
