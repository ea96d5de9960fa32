// The two non-numbers of the row format and the text form of numbers used by the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// The missing number: all 64 bits set. NaN is a different value (0xFFF8000000000000).
constexpr std::uint64_t kMissingNumberBits = 0xFFFFFFFFFFFFFFFFull;
constexpr std::uint64_t kNaNBits = 0xFFF8000000000000ull;

inline std::uint64_t doubleBits(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

inline double doubleFromBits(std::uint64_t bits) {
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

inline double missingNumber() {
    return doubleFromBits(kMissingNumberBits);
}
inline double nanNumber() {
    return doubleFromBits(kNaNBits);
}
inline bool isMissingNumber(double v) {
    return doubleBits(v) == kMissingNumberBits;
}

// Room for any text formatShortestDouble() writes.
constexpr std::size_t kShortestDoubleChars = 32;

// Writes the shortest text that reads back as exactly `v` ("nan", "inf", "-inf" for the
// non-finite) into out[0..kShortestDoubleChars) and returns its length. The missing number is a
// NaN here too; callers test isMissingNumber() first when they treat it apart.
std::size_t formatShortestDouble(double v, char* out);
std::string formatShortestDouble(double v);

// Reads a plain decimal number ("-12.5", "1e-7", "0.1") correctly rounded, exactly as
// std::from_chars does, so that every number formatShortestDouble() writes reads back to the
// same double. False for anything else (signs other than a leading minus, blanks, words such as
// "inf" or "nan", trailing text), which callers leave to a more lenient reader.
bool readPlainDecimal(const char* bytes, std::size_t size, double& value);
