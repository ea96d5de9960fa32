// Small helpers of the reader's threads: whole reads from a host file, and the decoded length
// a Snappy body announces, bounded before anything is allocated for it.
// Stateless functions; a file belongs to the calling thread.
#pragma once

#include <cstddef>
#include <cstdint>

class MyReadFile;

// Reads up to n bytes, retrying short reads; returns the count read (fewer at the end of the
// file or on an error).
std::size_t readFully(MyReadFile& file, void* dst, std::size_t n);

// The decoded length announced by the Snappy body of n bytes at body. False when it does not
// decode or is more than a body of n bytes can hold (Snappy expands at most 64 bytes per
// 3-byte copy tag), so that a damaged length can never size a buffer beyond a fixed multiple
// of the bytes read.
bool announcedLength(const std::uint8_t* body, std::size_t n, std::size_t& length);
