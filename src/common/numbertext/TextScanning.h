// Character classes and small scanners shared by the number-text readers.
//
// Every scanner takes the current position and the end of the text and never reads at or past
// the end. Pure inline functions: safe to call from any thread.
#pragma once

namespace numbertext {

constexpr char16_t kSoftHyphen = 0x00AD;

inline bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}
inline bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
inline bool isAsciiLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
inline bool isSign(char16_t c) {
    return c == u'+' || c == u'-' || c == kSoftHyphen;
}
inline bool isMinus(char16_t c) {
    return c == u'-' || c == kSoftHyphen;
}

inline const char16_t* skipBlanks(const char16_t* p, const char16_t* end) {
    while (p != end && isBlank(*p)) ++p;
    return p;
}

// The words a number text may hold instead of digits.
enum class NumberWord { None, NaN, Infinity, Null };

// Recognises "nan", "inf" or "null" (any case) at p. Returns None when the text does not start
// with one of them or when a letter follows the word directly; otherwise sets `after` to the
// position behind the word.
inline NumberWord readNumberWord(const char16_t* p, const char16_t* end, const char16_t*& after) {
    struct Spelling {
        const char16_t* lower;
        int length;
        NumberWord word;
    };
    static constexpr Spelling kWords[] = {
        {u"nan", 3, NumberWord::NaN},
        {u"inf", 3, NumberWord::Infinity},
        {u"null", 4, NumberWord::Null},
    };
    for (const Spelling& spelling : kWords) {
        if (end - p < spelling.length) continue;
        int i = 0;
        while (i < spelling.length && (p[i] | 0x20) == spelling.lower[i]) ++i;
        if (i < spelling.length) continue;
        const char16_t* next = p + spelling.length;
        if (next != end && isAsciiLetter(*next)) return NumberWord::None;
        after = next;
        return spelling.word;
    }
    return NumberWord::None;
}

}  // namespace numbertext
