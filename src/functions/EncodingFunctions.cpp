/*
 * Implements the hexadecimal, Base64, URL, XML and JSON conversions of the muparserx environment.
 * Every text-to-text function goes through changeText, which passes the null text through
 * unchanged and hands each other text to a conversion as UTF-8 characters. htof and ftoh convert
 * between hexadecimal texts and numbers, with null, NaN and infinities handled apart. Base64
 * decoding skips characters outside the alphabet, so wrapped input still decodes.
 */
#include "functions/EncodingFunctions.h"

#include <QByteArray>
#include <QString>
#include <charconv>
#include <cmath>
#include <string>

#include "functions/EngineText.h"
#include "functions/MixedArguments.h"
#include "functions/WholeNumbers.h"
#include "host/NumberFormat.h"

namespace encodingfunctions {

namespace {

// Uppercase digits, so urlEncoded writes "%2F" rather than "%2f".
const char kHexDigits[] = "0123456789ABCDEF";

// -1 marks a character that is not a hexadecimal digit, which makes hexToLatin1 reject the whole
// text.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The bytes of a Base64 text. As QByteArray::fromBase64 does by default, characters outside the
// alphabet (line breaks, blanks, anything else) are skipped, so wrapped Base64 decodes whole.
QByteArray decodeBase64(const std::string& text) {
    // fromRawData does not copy, so `text` must outlive the decoding, which it does since the
    // result is built within this call.
    return QByteArray::fromBase64(
        QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())));
}

// The body of a function from a text to a text: the null text gives the null text; `change`
// gets the UTF-8 characters of any other.
template <std::string (*Change)(const std::string& characters)>
void changeText(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args) {
    const std::string& text = mixedargs::text(self, args, 0);
    if (enginetext::isNull(text)) {
        result = text;
        return;
    }
    // storage lives until Change returns, so anything utf8Characters places in it stays usable
    // during the conversion.
    std::string storage;
    result = Change(mixedargs::utf8Characters(text, storage));
}

std::string hexToLatin1(const std::string& hex) {
    // An odd length cannot form whole bytes: "414" gives the null text.
    if (hex.size() % 2 != 0) return enginetext::nullText();
    QByteArray bytes(static_cast<qsizetype>(hex.size() / 2), Qt::Uninitialized);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = hexValue(hex[i]);
        const int low = hexValue(hex[i + 1]);
        if (high < 0 || low < 0) return enginetext::nullText();
        // Each pair forms one byte, high digit first: "4a" gives 4 * 16 + 10 = 74.
        bytes[static_cast<qsizetype>(i / 2)] = static_cast<char>(high * 16 + low);
    }
    // Each byte becomes one Latin-1 character, written back as UTF-8, so the byte "e9" comes out
    // as two UTF-8 bytes.
    return QString::fromLatin1(bytes).toStdString();
}

std::string utf8ToBase64(const std::string& characters) {
    return QByteArray::fromRawData(characters.data(), static_cast<qsizetype>(characters.size()))
        .toBase64()
        .toStdString();
}

std::string base64ToUtf8(const std::string& base64) {
    // Through QString: invalid sequences become U+FFFD, so the result is valid UTF-8.
    return QString::fromUtf8(decodeBase64(base64)).toStdString();
}

std::string latin1ToBase64(const std::string& characters) {
    // Converting to Latin-1 first makes each character up to U+00FF one byte before encoding,
    // where utf8ToBase64 encodes its UTF-8 bytes.
    return QString::fromStdString(characters).toLatin1().toBase64().toStdString();
}

std::string base64ToLatin1(const std::string& base64) {
    return QString::fromLatin1(decodeBase64(base64)).toStdString();
}

// The unreserved characters of RFC 3986; every other byte is escaped.
bool staysInUrl(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Works byte by byte on UTF-8: "a b/é" gives "a+b%2F%C3%A9".
std::string urlEncoded(const std::string& characters) {
    std::string encoded;
    encoded.reserve(characters.size());
    for (const char c : characters) {
        const auto byte = static_cast<unsigned char>(c);
        if (staysInUrl(byte)) {
            encoded += c;
        } else if (c == ' ') {
            encoded += '+';
        } else {
            encoded += '%';
            encoded += kHexDigits[byte >> 4];
            encoded += kHexDigits[byte & 0xF];
        }
    }
    return encoded;
}

std::string xmlEncoded(const std::string& characters) {
    std::string encoded;
    encoded.reserve(characters.size());
    for (const char c : characters) {
        if (c == '&')
            encoded += "&amp;";
        else if (c == '<')
            encoded += "&lt;";
        else
            encoded += c;
    }
    // A blank at either end would be lost by XML readers that trim: one at each end is kept as
    // a character reference.
    static const std::string kBlank = "&#32;";
    // The end is replaced first, so a text of one blank becomes a single "&#32;" and " a " becomes
    // "&#32;a&#32;".
    if (!encoded.empty() && encoded.back() == ' ') encoded.replace(encoded.size() - 1, 1, kBlank);
    if (!encoded.empty() && encoded.front() == ' ') encoded.replace(0, 1, kBlank);
    return encoded;
}

// Only the backslash and the double quote get a backslash: a"b gives a\"b; control characters pass
// unchanged.
std::string jsonEncoded(const std::string& characters) {
    std::string encoded;
    encoded.reserve(characters.size());
    for (const char c : characters) {
        if (c == '\\' || c == '"') encoded += '\\';
        encoded += c;
    }
    return encoded;
}

}  // namespace

void htofMixed(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args) {
    // A non-text argument is returned as it is.
    if (!mixedargs::isText(*args[0])) {
        result = *args[0];
        return;
    }
    const QString text = mixedargs::qtext(self, args, 0);
    // The null text gives the null number, while a text that does not read gives NaN.
    if (text.isNull()) {
        mixedargs::setNumber(result, missingNumber());
        return;
    }
    bool ok = false;
    // The value must be hexadecimal and fit an int: "FF" gives 255, "zz" or "100000000" gives NaN.
    const int value = text.toInt(&ok, 16);
    mixedargs::setNumber(result, ok ? value : nanNumber());
}

void ftohMixed(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args) {
    const double x = mixedargs::number(self, args, 0);
    // The null number gives the null text, distinct from NaN and the infinities written below.
    if (isMissingNumber(x)) {
        mixedargs::setText(result, QString());
    } else if (std::isnan(x)) {
        result = std::string("nan");
    } else if (std::isinf(x)) {
        result = std::string(x > 0 ? "inf" : "-inf");
    } else {
        char digits[24];
        // to_chars writes lowercase digits and a leading minus: -255 gives "-ff"; 24 characters
        // hold the 16 digits of any 64-bit value plus the sign.
        const auto written =
            std::to_chars(digits, digits + sizeof digits, wholenumbers::toInt64(x), 16);
        result = std::string(digits, written.ptr);
    }
}

void htoaMixed(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args) {
    changeText<hexToLatin1>(self, result, args);
}
void atob64Mixed(const CatalogueCallback& self, mup::IValue& result,
                 const mup::ptr_val_type* args) {
    changeText<utf8ToBase64>(self, result, args);
}
void b64toaMixed(const CatalogueCallback& self, mup::IValue& result,
                 const mup::ptr_val_type* args) {
    changeText<base64ToUtf8>(self, result, args);
}
void atob642Mixed(const CatalogueCallback& self, mup::IValue& result,
                  const mup::ptr_val_type* args) {
    changeText<latin1ToBase64>(self, result, args);
}
void b64toa2Mixed(const CatalogueCallback& self, mup::IValue& result,
                  const mup::ptr_val_type* args) {
    changeText<base64ToLatin1>(self, result, args);
}
void urlEncodeMixed(const CatalogueCallback& self, mup::IValue& result,
                    const mup::ptr_val_type* args) {
    changeText<urlEncoded>(self, result, args);
}
void xmlEncodeMixed(const CatalogueCallback& self, mup::IValue& result,
                    const mup::ptr_val_type* args) {
    changeText<xmlEncoded>(self, result, args);
}
void jsonEncodeMixed(const CatalogueCallback& self, mup::IValue& result,
                     const mup::ptr_val_type* args) {
    changeText<jsonEncoded>(self, result, args);
}

}  // namespace encodingfunctions
