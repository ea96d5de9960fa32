// Raw files of little-endian unsigned 32-bit words, read into codec-ready (aligned) buffers.
#pragma once

#include <cstdint>
#include <string>

#include "columnar/format/IntegerCodec.h"

namespace cgeltool {

struct RawWords {
    cgel::AlignedBuffer<std::uint32_t> words;
    std::size_t count = 0;
};

// Reads `path`; on failure returns false with a message in `error`.
bool readRawWords(const std::string& path, RawWords& result, std::string& error);
// Writes `count` words to `path`; on failure returns false with a message in `error`.
bool writeRawWords(const std::string& path, const std::uint32_t* words, std::size_t count,
                   std::string& error);

}  // namespace cgeltool
