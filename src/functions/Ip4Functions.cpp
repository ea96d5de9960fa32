/*
 * Parses IPv4 address and prefix-range texts with a forward-only reader over the text's bytes, and
 * turns the results into muparserx values. readAddress and readRange succeed only when the reader
 * reaches the end of the text. The bodies fetch the text through mixedargs, which raises the type
 * conflict for non-texts, and write the missing number or false when parsing fails. setOfRange
 * gives ip4RangeLow and ip4RangeHigh one range path; they differ only in the lambda applied to the
 * masked address and the size.
 */
#include "functions/Ip4Functions.h"

#include <cstdint>
#include <string>

#include "functions/MixedArguments.h"
#include "functions/WholeNumbers.h"
#include "host/NumberFormat.h"

namespace ip4functions {

namespace {

// Reads address and range texts from their UTF-8 bytes: every character of the grammar is
// ASCII, so any other byte (a null marker included) breaks it.
class Ip4Reader {
  public:
    explicit Ip4Reader(const std::string& text)
        : next_(text.data()), end_(text.data() + text.size()) {}

    // The four groups with their blanks; the reader then stands after the last group's blanks.
    bool address(std::uint32_t& value) {
        value = 0;
        for (int group = 0; group < 4; ++group) {
            // take skips no blanks itself; number already consumed those after the previous group,
            // so '1 . 2 . 3 . 4' is accepted.
            if (group > 0 && !take('.')) return false;
            std::uint32_t part = 0;
            // Three digits keep leading zeros legal ('010' is 10) and bound the part below 1000,
            // so 255 is the only range test needed.
            if (!number(3, part) || part > 255) return false;
            value = (value << 8) | part;
        }
        return true;
    }

    // "/" and a prefix length of 1 to 32.
    bool prefix(int& length) {
        std::uint32_t n = 0;
        if (!take('/') || !number(2, n) || n < 1 || n > 32) return false;
        length = static_cast<int>(n);
        return true;
    }

    bool atEnd() const { return next_ == end_; }

  private:
    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    void skipBlanks() {
        while (next_ != end_ && isBlank(*next_)) ++next_;
    }

    bool take(char c) {
        if (next_ == end_ || *next_ != c) return false;
        ++next_;
        return true;
    }

    // Blanks, one to maxDigits decimal digits, blanks.
    bool number(int maxDigits, std::uint32_t& value) {
        skipBlanks();
        int digits = 0;
        value = 0;
        while (next_ != end_ && *next_ >= '0' && *next_ <= '9') {
            // The count is checked before accumulating, which also keeps value from overflowing.
            if (++digits > maxDigits) return false;
            value = value * 10 + static_cast<std::uint32_t>(*next_ - '0');
            ++next_;
        }
        skipBlanks();
        return digits > 0;
    }

    const char* next_;
    const char* end_;
};

bool readAddress(const std::string& text, std::uint32_t& value) {
    Ip4Reader reader(text);
    return reader.address(value) && reader.atEnd();
}

// The address and the mask of its n top bits.
bool readRange(const std::string& text, std::uint32_t& address, std::uint32_t& mask,
               std::uint32_t& size) {
    Ip4Reader reader(text);
    int length = 0;
    if (!reader.address(address) || !reader.prefix(length) || !reader.atEnd()) return false;
    // 2^(32 - n) as a 64-bit count: n = 32 gives one address.
    const std::uint64_t count = std::uint64_t{1} << (32 - length);
    mask = static_cast<std::uint32_t>(~(count - 1));
    size = static_cast<std::uint32_t>(count);
    return true;
}

template <typename Range>
void setOfRange(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args,
                Range range) {
    std::uint32_t address = 0, mask = 0, size = 0;
    const bool found = readRange(mixedargs::text(self, args, 0), address, mask, size);
    mixedargs::setNumber(
        result, found ? static_cast<double>(range(address & mask, size)) : missingNumber());
}

}  // namespace

void isip4Mixed(const CatalogueCallback& self, mup::IValue& result, const mup::ptr_val_type* args) {
    const std::string& text = mixedargs::text(self, args, 0);
    std::uint32_t value = 0;
    mixedargs::setBoolean(result, text.size() >= 7 && readAddress(text, value));
}

void ip4tofMixed(const CatalogueCallback& self, mup::IValue& result,
                 const mup::ptr_val_type* args) {
    std::uint32_t value = 0;
    const bool found = readAddress(mixedargs::text(self, args, 0), value);
    mixedargs::setNumber(result, found ? static_cast<double>(value) : missingNumber());
}

void ip4partMixed(const CatalogueCallback& self, mup::IValue& result,
                  const mup::ptr_val_type* args) {
    std::uint32_t value = 0;
    const bool found = readAddress(mixedargs::text(self, args, 0), value);
    const std::int32_t position = wholenumbers::toInt32(mixedargs::number(self, args, 1));
    if (!found || position < 0 || position > 3) {
        mixedargs::setNumber(result, missingNumber());
        return;
    }
    mixedargs::setInteger(result, (value >> (24 - 8 * position)) & 0xFF);
}

void ip4RangeLowMixed(const CatalogueCallback& self, mup::IValue& result,
                      const mup::ptr_val_type* args) {
    setOfRange(self, result, args, [](std::uint32_t low, std::uint32_t) { return low; });
}

void ip4RangeHighMixed(const CatalogueCallback& self, mup::IValue& result,
                       const mup::ptr_val_type* args) {
    setOfRange(self, result, args, [](std::uint32_t low, std::uint32_t size) {
        return static_cast<std::uint32_t>(low + size);
    });
}

}  // namespace ip4functions
