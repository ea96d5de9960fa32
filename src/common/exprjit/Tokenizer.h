// Tokenizer: splits an expression text into tokens.
//
// The text is read as bytes. Blanks separate tokens; symbols are [A-Za-z_][A-Za-z_0-9]* with their
// name hash computed on the way ("var" is the keyword); numbers are decimal with an optional
// fraction and exponent and are converted exactly (a fast path for up to 15 significant digits,
// else strtod in the "C" locale); every byte outside the language (including bytes 128 and above)
// is an invalid token. Both "=" and "==" are the equality token; "!=" is "!" then "=", except in
// the row-filter language (kOptionFilterOperators), where it is the not-equal token.
//
// A tokenizer reads one text from start to end; it is not thread-safe, but tokenizers of
// different texts are independent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace exprjit {

// clang-format off
enum class TokenKind : std::uint8_t {
    kEnd,
    kInvalid,
    kSymbol,
    kVar,
    kNumber,
    kDot, kComma, kSemicolon, kColon, kQuestion,
    kLParen, kRParen, kLCurl, kRCurl, kLBracket, kRBracket,
    kAdd, kSub, kMul, kDiv, kMod, kNot, kBitNeg, kBitXor,
    kBitAnd, kLogAnd, kBitOr, kLogOr,
    kLt, kLe, kShl, kGt, kGe, kSar, kShr,
    kEq,      // "=" and "=="
    kNe,      // "!=", read only in the row-filter language
    kAssign,  // the assignment operator: part of the grammar, never produced by this tokenizer
};
// clang-format on

struct Token {
    TokenKind kind = TokenKind::kEnd;
    std::uint32_t position = 0;  // byte offset of the first byte
    std::uint32_t length = 0;
    std::uint32_t hash = 0;  // kSymbol, kVar: hash of the name (see Symbol.h)
    double value = 0.0;      // kNumber
};

class Tokenizer {
  public:
    // `text` must be shorter than 0xFFFFFFFF bytes (positions are 32-bit). `filterOperators`
    // reads "!=" as one token.
    explicit Tokenizer(std::string_view text, bool filterOperators = false);

    // The next token, consumed.
    Token next();
    // The next token, left in place.
    const Token& peek();

    std::string_view text() const { return text_; }
    std::string_view textOf(const Token& token) const {
        return text_.substr(token.position, token.length);
    }

  private:
    Token scan();
    Token scanNumber(std::size_t start);
    Token make(TokenKind kind, std::size_t start) const;

    std::string_view text_;
    std::size_t cursor_ = 0;
    Token peeked_;
    bool hasPeeked_ = false;
    bool filterOperators_;
};

// Converts the decimal number `digits` (digits, optional "." and digits, optional exponent) as the
// tokenizer does. Exposed for tests.
double convertNumber(std::string_view digits);

}  // namespace exprjit
