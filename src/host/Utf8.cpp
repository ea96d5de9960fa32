/*
 * Converts between UTF-8 and UTF-16 one code point at a time. decodeOne reads a multi-byte
 * sequence after the caller's inline ASCII path. Both directions map invalid input to U+FFFD
 * unless lone surrogates are kept.
 */
#include "host/Utf8.h"

#include <cstdint>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isSurrogate(char32_t cp) {
    return cp >= 0xD800 && cp <= 0xDFFF;
}

// Decodes one code point starting at bytes[i]; advances i past it.
char32_t decodeOne(const unsigned char* bytes, std::size_t size, std::size_t& i,
                   LoneSurrogates surrogates) {
    const unsigned char lead = bytes[i++];
    if (lead < 0x80) return lead;
    int extra;
    char32_t cp;
    char32_t minimum;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, cp = lead & 0x07, minimum = 0x10000;
    } else {
        // Stray continuation bytes and leads of five or more bytes are rejected at once, with only
        // the lead consumed.
        return kReplacement;
    }
    for (int k = 0; k < extra; ++k) {
        // A missing or wrong continuation byte is not consumed, so it is read again as the next
        // lead.
        if (i >= size || (bytes[i] & 0xC0) != 0x80) return kReplacement;
        cp = (cp << 6) | (bytes[i++] & 0x3F);
    }
    // Overlong forms fail the minimum check, e.g. C0 80 decodes to 0, below 0x80; leads F5 to F7
    // land above 0x10FFFF.
    if (cp < minimum || cp > 0x10FFFF) return kReplacement;
    if (isSurrogate(cp) && surrogates == LoneSurrogates::Replace) return kReplacement;
    return cp;
}

}  // namespace

std::size_t utf8ToUtf16(const char* bytes, std::size_t size, char16_t* out,
                        LoneSurrogates surrogates) {
    const auto* u = reinterpret_cast<const unsigned char*>(bytes);
    char16_t* const begin = out;
    std::size_t i = 0;
    while (i < size) {
        if (u[i] < 0x80) {
            *out++ = u[i++];
            continue;
        }
        const char32_t cp = decodeOne(u, size, i, surrogates);
        // Code points above the BMP become a pair; e.g. U+1F600 gives 0xD83D then 0xDE00.
        if (cp >= 0x10000) {
            *out++ = char16_t(0xD800 + ((cp - 0x10000) >> 10));
            *out++ = char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            *out++ = char16_t(cp);
        }
    }
    return static_cast<std::size_t>(out - begin);
}

void utf8ToUtf16(const char* bytes, std::size_t size, std::vector<char16_t>& out,
                 LoneSurrogates surrogates) {
    // Every unit takes at least one byte (a pair takes four), so `size` units are enough.
    out.resize(size);
    out.resize(utf8ToUtf16(bytes, size, out.data(), surrogates));
}

void appendUtf16AsUtf8(const char16_t* units, std::size_t count, std::string& out,
                       LoneSurrogates surrogates) {
    for (std::size_t i = 0; i < count; ++i) {
        char32_t cp = units[i];
        if (cp < 0x80) {
            out.push_back(char(cp));
            continue;
        }
        // Only a high unit followed by a low unit joins into one code point; any other surrogate
        // stays a lone unit and is either replaced or written as its own three bytes.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (isSurrogate(cp) && surrogates == LoneSurrogates::Replace) {
            cp = kReplacement;
        }
        // The last byte is added after this branch for every length; e.g. U+00E9 gives C3 then A9.
        if (cp < 0x800) {
            out.push_back(char(0xC0 | (cp >> 6)));
        } else if (cp < 0x10000) {
            out.push_back(char(0xE0 | (cp >> 12)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (cp >> 18)));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        }
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}
