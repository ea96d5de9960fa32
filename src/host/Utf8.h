// UTF-8 <-> UTF-16 conversion into caller-owned buffers (no allocation once they have grown).
// Invalid input (bad UTF-8 sequences, unpaired surrogates) becomes U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Replaces `out` by the UTF-16 form of bytes[0..size).
void utf8ToUtf16(const char* bytes, std::size_t size, std::vector<char16_t>& out);
// Appends the UTF-8 form of units[0..count) to `out`.
void appendUtf16AsUtf8(const char16_t* units, std::size_t count, std::string& out);
