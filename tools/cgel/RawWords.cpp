/*
 * Converts between files of raw bytes and arrays of 32-bit words stored little-endian, so a file
 * reads back the same values on any host. readRawWords loads the whole file into a byte buffer and
 * decodes it into the aligned buffer of a RawWords. writeRawWords encodes into a byte buffer and
 * writes it in one call. Both return false with a message in error when they fail.
 */
#include "RawWords.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "host/LittleEndian.h"

namespace cgeltool {
namespace {

// Reads errno as it is now, so it must be called right after the failing operation, before
// anything else can change errno.
std::string systemError() {
    return std::strerror(errno);
}

}  // namespace

bool readRawWords(const std::string& path, RawWords& result, std::string& error) {
    // Opening at the end lets tellg give the file size directly.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) {
        error = "cannot open '" + path + "' for reading: " + systemError();
        return false;
    }
    const std::streamoff size = file.tellg();
    if (size < 0) {
        error = "cannot read '" + path + "'";
        return false;
    }
    // A 10-byte file stops here, because 10 % 4 leaves 2.
    if (size % 4 != 0) {
        error = "'" + path + "' holds " + std::to_string(size) +
                " bytes, not a whole number of 32-bit words";
        return false;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), size)) {
        error = "cannot read '" + path + "': " + systemError();
        return false;
    }
    result.count = bytes.size() / 4;
    if (!result.words.resize(result.count)) {
        error = "not enough memory for '" + path + "'";
        return false;
    }
    // Each group of 4 bytes becomes one word, with the first byte as the lowest.
    for (std::size_t i = 0; i < result.count; ++i) result.words[i] = loadLE32(&bytes[4 * i]);
    return true;
}

bool writeRawWords(const std::string& path, const std::uint32_t* words, std::size_t count,
                   std::string& error) {
    std::vector<std::uint8_t> bytes(4 * count);
    for (std::size_t i = 0; i < count; ++i) storeLE32(&bytes[4 * i], words[i]);
    // trunc drops any longer earlier content, and flush makes write errors show up before the
    // function returns.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file ||
        !file.write(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<std::streamsize>(bytes.size())) ||
        !file.flush()) {
        error = "cannot write '" + path + "': " + systemError();
        return false;
    }
    return true;
}

}  // namespace cgeltool
