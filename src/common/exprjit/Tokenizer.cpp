/*
 * Splits expression text into tokens, one byte at a time. A constexpr table gives each ASCII byte
 * a class, scan skips blanks and then dispatches on the class, and scanNumber finds how far a
 * number extends before convertNumber turns that text into a double. next and peek share one
 * lookahead slot, so a peeked token is returned by the following next without being scanned again.
 * convertNumber builds an exact integer mantissa and a power-of-ten scale, and multiplies or
 * divides by an exact power when both fit; otherwise it parses the text with strtod_l in the C
 * locale.
 */
#include "common/exprjit/Tokenizer.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <string>

#include "common/exprjit/Assert.h"
#include "common/exprjit/Symbol.h"

namespace exprjit {

namespace {

enum CharClass : std::uint8_t { kCharInvalid, kCharBlank, kCharDigit, kCharSymbol, kCharPunct };

struct CharTable {
    // Entries are zero-initialised to kCharInvalid, so every byte not listed below is invalid.
    CharClass classes[128] = {};

    constexpr CharTable() {
        for (char c : {'\t', '\n', '\v', '\f', '\r', ' '}) classes[int(c)] = kCharBlank;
        for (int c = '0'; c <= '9'; ++c) classes[c] = kCharDigit;
        for (int c = 'A'; c <= 'Z'; ++c) classes[c] = kCharSymbol;
        for (int c = 'a'; c <= 'z'; ++c) classes[c] = kCharSymbol;
        classes[int('_')] = kCharSymbol;
        for (char c : {'(', ')', '{', '}', '[', ']', ',', ';', ':', '?', '+', '-',
                       '*', '/', '%', '!', '~', '^', '&', '|', '<', '>', '=', '.'})
            classes[int(c)] = kCharPunct;
    }
};

constexpr CharTable kChars;

CharClass classOf(char c) {
    auto byte = static_cast<std::uint8_t>(c);
    // Bytes 128 and above, which are negative when char is signed, fall outside the table and are
    // invalid.
    return byte < 128 ? kChars.classes[byte] : kCharInvalid;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// 10^0 .. 10^16, each exactly representable.
constexpr double kPowersOfTen[] = {1e0, 1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7, 1e8,
                                   1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16};
// At most 15 digits keeps the mantissa below 2^53, so it converts to a double exactly. One
// multiplication or division by an exact power of ten then rounds correctly.
constexpr int kMaxExactDigits = 15;
constexpr int kMaxFastScale = 16;

// The "C" locale, created once, so that the slow path does not depend on the process's locale.
locale_t cLocale() {
    // The static local is initialised once, on the first call, in a thread-safe way.
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

double convertSlowly(std::string_view digits) {
    // strtod_l needs a null-terminated string and a string_view gives no such guarantee, so the
    // text is copied.
    std::string text(digits);
    return strtod_l(text.c_str(), nullptr, cLocale());
}

}  // namespace

double convertNumber(std::string_view s) {
    std::size_t i = 0;
    const std::size_t n = s.size();

    // value = mantissa * 10^scale; zeros after the last non-zero digit wait in `pendingZeros` so
    // that they do not count as significant digits.
    std::uint64_t mantissa = 0;
    int significant = 0;
    std::int64_t pendingZeros = 0;
    std::int64_t scale = 0;
    bool exact = true;
    bool inFraction = false;

    for (; i < n; ++i) {
        char c = s[i];
        if (c == '.' && !inFraction) {
            inFraction = true;
            continue;
        }
        if (!isDigit(c)) break;
        // Every digit after the point lowers the scale by one, zeros included.
        if (inFraction) --scale;
        if (c == '0') {
            // Leading zeros are dropped entirely: "0.005" ends with mantissa 5 and scale -3.
            if (mantissa != 0) ++pendingZeros;
            continue;
        }
        if (mantissa != 0) {
            // Zeros between non-zero digits count as significant once a later non-zero digit
            // arrives. The cap keeps the int from overflowing, and any count above 15 already
            // forces the slow path.
            significant += static_cast<int>(std::min<std::int64_t>(pendingZeros, kMaxExactDigits));
        }
        ++significant;
        if (significant > kMaxExactDigits) {
            // The mantissa stops being updated here, but the slow path reparses the whole text, so
            // the truncated value is never used.
            exact = false;
        } else {
            // This is bounded, because significant is at most 15 here.
            for (std::int64_t z = 0; z < pendingZeros; ++z) mantissa *= 10;
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
        }
        pendingZeros = 0;
    }
    // Zeros after the last non-zero digit go back into the scale. "1500" gives mantissa 15 and
    // scale 2; "1.50" gives mantissa 15 and scale -2 + 1 = -1.
    scale += pendingZeros;

    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
        std::int64_t exponent = 0;
        int exponentDigits = 0;
        for (; i < n && isDigit(s[i]); ++i, ++exponentDigits)
            if (exponentDigits < 10) exponent = exponent * 10 + (s[i] - '0');
        // Long exponents go to the slow path. An all-zero exponent of 7 to 9 digits is known to be
        // zero and stays exact; from 10 digits on, the accumulated value may have left digits out.
        if (exponentDigits >= 7 && !(exponent == 0 && exponentDigits < 10)) exact = false;
        scale += negative ? -exponent : exponent;
    }

    // Every digit was zero, so the result is 0.0 whatever the exponent.
    if (exact && mantissa == 0) return 0.0;
    // Scales outside ±16 have no entry in the power table.
    if (!exact || scale < -kMaxFastScale || scale > kMaxFastScale) return convertSlowly(s);
    double value = static_cast<double>(mantissa);
    // For "2.5e3", the mantissa is 25 and the scale is -1 + 3 = 2, giving 25 * 100 = 2500.
    return scale >= 0 ? value * kPowersOfTen[scale] : value / kPowersOfTen[-scale];
}

Tokenizer::Tokenizer(std::string_view text, bool filterOperators)
    : text_(text), filterOperators_(filterOperators) {
    // Positions and lengths are stored in 32 bits.
    EXPRJIT_ASSERT(text.size() < ~static_cast<std::uint32_t>(0));
}

Token Tokenizer::next() {
    if (hasPeeked_) {
        hasPeeked_ = false;
        return peeked_;
    }
    return scan();
}

const Token& Tokenizer::peek() {
    if (!hasPeeked_) {
        peeked_ = scan();
        hasPeeked_ = true;
    }
    return peeked_;
}

Token Tokenizer::make(TokenKind kind, std::size_t start) const {
    Token token;
    token.kind = kind;
    token.position = static_cast<std::uint32_t>(start);
    // The length runs from start to the cursor, so callers advance the cursor before calling make.
    token.length = static_cast<std::uint32_t>(cursor_ - start);
    return token;
}

Token Tokenizer::scan() {
    const std::size_t n = text_.size();
    while (cursor_ < n && classOf(text_[cursor_]) == kCharBlank) ++cursor_;
    const std::size_t start = cursor_;
    if (cursor_ == n) return make(TokenKind::kEnd, start);

    const char c = text_[cursor_];
    switch (classOf(c)) {
        case kCharDigit:
            return scanNumber(start);
        case kCharSymbol: {
            // This computes the same hash as hashName (the first byte, then hashStep per byte), so
            // symbol lookups can use token.hash without hashing the name again.
            std::uint32_t hash = static_cast<std::uint8_t>(c);
            ++cursor_;
            while (cursor_ < n) {
                CharClass k = classOf(text_[cursor_]);
                if (k != kCharSymbol && k != kCharDigit) break;
                hash = hashStep(hash, static_cast<std::uint8_t>(text_[cursor_++]));
            }
            Token token = make(TokenKind::kSymbol, start);
            token.hash = hash;
            // The keyword is checked against the whole symbol, so "variable" stays a symbol.
            if (textOf(token) == "var") token.kind = TokenKind::kVar;
            return token;
        }
        case kCharPunct:
            break;
        default:
            // The invalid byte is consumed so that the next scan moves on, one byte per invalid
            // token.
            ++cursor_;
            return make(TokenKind::kInvalid, start);
    }

    // A dot followed by a digit starts a number such as ".5"; the first loop in scanNumber then
    // finds no digits, and the fraction step takes the dot.
    if (c == '.' && cursor_ + 1 < n && isDigit(text_[cursor_ + 1])) return scanNumber(start);
    // The punctuation byte is consumed here; pair consumes the following byte only when it
    // matches.
    ++cursor_;
    const char following = cursor_ < n ? text_[cursor_] : '\0';
    auto pair = [&](char second, TokenKind both, TokenKind single) {
        if (following != second) return make(single, start);
        ++cursor_;
        return make(both, start);
    };
    switch (c) {
        case '.':
            return make(TokenKind::kDot, start);
        case ',':
            return make(TokenKind::kComma, start);
        case ';':
            return make(TokenKind::kSemicolon, start);
        case ':':
            return make(TokenKind::kColon, start);
        case '?':
            return make(TokenKind::kQuestion, start);
        case '(':
            return make(TokenKind::kLParen, start);
        case ')':
            return make(TokenKind::kRParen, start);
        case '{':
            return make(TokenKind::kLCurl, start);
        case '}':
            return make(TokenKind::kRCurl, start);
        case '[':
            return make(TokenKind::kLBracket, start);
        case ']':
            return make(TokenKind::kRBracket, start);
        case '+':
            return make(TokenKind::kAdd, start);
        case '-':
            return make(TokenKind::kSub, start);
        case '*':
            return make(TokenKind::kMul, start);
        case '/':
            return make(TokenKind::kDiv, start);
        case '%':
            return make(TokenKind::kMod, start);
        case '!':
            // Otherwise "!=" becomes kNot, and the next scan reads the "=" as kEq.
            if (filterOperators_) return pair('=', TokenKind::kNe, TokenKind::kNot);
            return make(TokenKind::kNot, start);
        case '~':
            return make(TokenKind::kBitNeg, start);
        case '^':
            return make(TokenKind::kBitXor, start);
        case '&':
            return pair('&', TokenKind::kLogAnd, TokenKind::kBitAnd);
        case '|':
            return pair('|', TokenKind::kLogOr, TokenKind::kBitOr);
        case '=':
            return pair('=', TokenKind::kEq, TokenKind::kEq);
        case '<':
            // "<<" is a shift and "<=" is less-or-equal; "<<=" gives kShl and then a separate "=".
            if (following == '<') return pair('<', TokenKind::kShl, TokenKind::kLt);
            return pair('=', TokenKind::kLe, TokenKind::kLt);
        case '>':
            if (following == '=') return pair('=', TokenKind::kGe, TokenKind::kGt);
            if (following != '>') return make(TokenKind::kGt, start);
            // ">>" is kSar, and a third ">" makes it kShr.
            ++cursor_;
            if (cursor_ < n && text_[cursor_] == '>') {
                ++cursor_;
                return make(TokenKind::kShr, start);
            }
            return make(TokenKind::kSar, start);
        default:
            // This is reachable only if a byte classed as punctuation has no case above.
            EXPRJIT_ASSERT(!"every punctuation byte has a token");
            return make(TokenKind::kInvalid, start);
    }
}

Token Tokenizer::scanNumber(std::size_t start) {
    const std::size_t n = text_.size();
    while (cursor_ < n && isDigit(text_[cursor_])) ++cursor_;
    if (cursor_ < n && text_[cursor_] == '.') {
        ++cursor_;
        while (cursor_ < n && isDigit(text_[cursor_])) ++cursor_;
    }
    if (cursor_ < n && (text_[cursor_] == 'e' || text_[cursor_] == 'E')) {
        ++cursor_;
        if (cursor_ < n && (text_[cursor_] == '+' || text_[cursor_] == '-')) ++cursor_;
        // An exponent marker without digits, as in "1e" or "1e+", makes the whole span up to the
        // cursor one invalid token.
        if (cursor_ == n || !isDigit(text_[cursor_])) return make(TokenKind::kInvalid, start);
        while (cursor_ < n && isDigit(text_[cursor_])) ++cursor_;
    }
    // A letter or underscore right after a number, as in "12abc", makes "12a" invalid; the next
    // scan then reads "bc" as a symbol.
    if (cursor_ < n && classOf(text_[cursor_]) == kCharSymbol) {
        ++cursor_;
        return make(TokenKind::kInvalid, start);
    }
    Token token = make(TokenKind::kNumber, start);
    // convertNumber receives exactly the span that scanNumber accepted.
    token.value = convertNumber(textOf(token));
    return token;
}

}  // namespace exprjit
