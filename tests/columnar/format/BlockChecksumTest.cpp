// blockChecksum on examples worked out by hand (derivations in the comments).
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "columnar/format/BlockChecksum.h"

namespace cgel {
namespace {

// n words whose four 16-bit values are all 1: after word j, s = 0xFFFF + j and
// t = 0xFFFF + sum over i <= j of (0xFFFF + i).
std::vector<std::uint8_t> onesWords(std::size_t words) {
    std::vector<std::uint8_t> bytes(8 * words, 0);
    for (std::size_t i = 0; i < bytes.size(); i += 2) bytes[i] = 1;
    return bytes;
}

TEST(BlockChecksum, HandComputedExamples) {
    struct Row {
        const char* what;
        std::vector<std::uint8_t> data;
        std::uint32_t expected;
    };
    std::vector<std::uint8_t> oneToThirteen(13);
    std::iota(oneToThirteen.begin(), oneToThirteen.end(), std::uint8_t(1));
    const std::vector<Row> rows{
        // All accumulators stay 0xFFFF; A = 4 * 0xFFFF folds to 0xFFFF, and so does B.
        {"empty", {}, 0xFFFFFFFFu},
        // h = 0201 0403 0605 0807; s = 0xFFFF + h folds to h + 0 (0x10200 -> 0x201, ...),
        // t = 0xFFFF + s = 0x201FF.. folds to 0x201, 0x403, 0x605, 0x807: A = B = 0x1410.
        {"one word", {1, 2, 3, 4, 5, 6, 7, 8}, 0x14101410u},
        // s = 0xFFFF + 352 = 0x1015F -> 0x160; t = 353 * 0xFFFF + 352 * 353 / 2 = 0x161F14F
        // -> 0xF2B0. A = 4 * 0x160 = 0x580; B = 4 * 0xF2B0 = 0x3CAC0 -> 0xCAC3.
        {"352 words", onesWords(352), 0xCAC30580u},
        // One more word after the fold: s = 0x161, t = 0xF2B0 + 0x161 = 0xF411.
        // A = 0x584; B = 4 * 0xF411 = 0x3D044 -> 0xD047.
        {"353 words", onesWords(353), 0xD0470584u},
        // Bytes 1..13: word 0 as above, word 1 = 09 0A 0B 0C 0D 00 00 00 (zero-padded).
        // s = 0x10C09 0x1100D 0x10611 0x10806 -> 0xC0A 0x100E 0x612 0x807, A = 0x2A31;
        // t = 0x30E08 0x3140E 0x30C14 0x3100B -> 0xE0B 0x1411 0xC17 0x100E, B = 0x3E41.
        {"13 bytes", oneToThirteen, 0x3E412A31u},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(blockChecksum(row.data.data(), row.data.size()), row.expected) << row.what;
    }
}

// The zero padding of a partial last word is part of the definition: appending explicit zero
// bytes up to the word boundary gives the same checksum, any other byte does not.
TEST(BlockChecksum, PartialWordIsZeroPadded) {
    std::vector<std::uint8_t> data(351 * 8 + 3);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = std::uint8_t(i * 7 + 3);
    const std::uint32_t partial = blockChecksum(data.data(), data.size());
    std::vector<std::uint8_t> padded = data;
    padded.resize(352 * 8, 0);
    EXPECT_EQ(blockChecksum(padded.data(), padded.size()), partial);
    padded.back() = 1;
    EXPECT_NE(blockChecksum(padded.data(), padded.size()), partial);
}

}  // namespace
}  // namespace cgel
