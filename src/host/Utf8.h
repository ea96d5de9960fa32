// UTF-8 <-> UTF-16 conversion into caller-owned buffers (no allocation once they have grown).
//
// Invalid input (bad UTF-8 sequences, unpaired surrogates) becomes U+FFFD, unless the caller asks
// to keep lone surrogates: then an unpaired UTF-16 surrogate is written as its own 3-byte sequence
// (the "generalised" UTF-8 that a text cut inside a surrogate pair needs to survive a round trip)
// and such a sequence reads back as that surrogate. Valid texts give plain UTF-8 either way.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

enum class LoneSurrogates { Replace, Keep };

// Writes the UTF-16 form of bytes[0..size) to `out`, which must hold `size` units; returns the
// number of units written.
std::size_t utf8ToUtf16(const char* bytes, std::size_t size, char16_t* out,
                        LoneSurrogates surrogates = LoneSurrogates::Replace);
// Replaces `out` by the UTF-16 form of bytes[0..size).
void utf8ToUtf16(const char* bytes, std::size_t size, std::vector<char16_t>& out,
                 LoneSurrogates surrogates = LoneSurrogates::Replace);
// Appends the UTF-8 form of units[0..count) to `out`.
void appendUtf16AsUtf8(const char16_t* units, std::size_t count, std::string& out,
                       LoneSurrogates surrogates = LoneSurrogates::Replace);
