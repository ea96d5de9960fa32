// ChunkChain: appending across chunk boundaries, the chunk pool, the text iterator on values
// whose prefixes and units straddle chunks, and Snappy bodies of flat buffers and chains.
#include <gtest/gtest.h>
#include <snappy.h>

#include <algorithm>
#include <string>
#include <vector>

#include "columnar/format/ChunkChain.h"
#include "columnar/format/SnappyBody.h"
#include "host/TextValue.h"

namespace cgel {
namespace {

struct Value {
    bool missing;
    std::vector<char16_t> units;
};

// Builds a chain and, beside it, the same bytes flat and the values appended.
class ChainBuilder {
  public:
    explicit ChainBuilder(ChunkPool& pool) : chain(pool) {}

    void text(std::uint32_t count) {
        Value v{false, {}};
        for (std::uint32_t i = 0; i < count; ++i) v.units.push_back(char16_t(i * 31 + 7 + seed_));
        ++seed_;
        std::vector<std::uint8_t> bytes(textvalue::encodedSize(count));
        bytes.resize(textvalue::write(bytes.data(), v.units.data(), count));
        add(bytes, v);
    }
    void missing() { add({textvalue::kMissing}, Value{true, {}}); }
    // Missing values (one byte each) up to the given size of the chain.
    void fillTo(std::size_t size) {
        while (flat.size() < size) missing();
    }

    ChunkChain chain;
    std::vector<std::uint8_t> flat;
    std::vector<Value> values;

  private:
    void add(const std::vector<std::uint8_t>& bytes, Value v) {
        chain.append(bytes.data(), bytes.size());
        flat.insert(flat.end(), bytes.begin(), bytes.end());
        values.push_back(std::move(v));
    }
    int seed_ = 0;
};

std::vector<std::uint8_t> chainBytes(const ChunkChain& chain) {
    std::vector<std::uint8_t> bytes;
    chain.fragments([&](const std::uint8_t* data, std::size_t n) {
        bytes.insert(bytes.end(), data, data + n);
    });
    return bytes;
}

// Prefixes split over two chunks; units split with less and more than 80 bytes in the first
// chunk; a value spanning several chunks; missing and empty texts.
void buildStraddlingChain(ChainBuilder& b) {
    b.text(30000);
    b.fillTo(kChunkDataSize - 1);
    b.text(200);  // its 2-byte prefix straddles chunks 0 and 1
    b.text(10000);
    b.fillTo(2 * kChunkDataSize - 30);
    b.text(100);  // 29 unit bytes in chunk 1: head gathered from both chunks
    b.text(20000);
    b.fillTo(3 * kChunkDataSize - 100);
    b.text(60);      // 99 unit bytes in chunk 2, head in place, tail in chunk 3
    b.text(100000);  // spans chunks 3 to 6
    b.text(0);
    b.missing();
    b.text(41);
}

TEST(ChunkChain, AppendsAcrossChunksAndReturnsChunksToThePool) {
    ChunkPool pool;
    ChainBuilder b(pool);
    buildStraddlingChain(b);
    EXPECT_EQ(b.chain.size(), b.flat.size());
    EXPECT_EQ(b.chain.chunkCount(), (b.flat.size() + kChunkDataSize - 1) / kChunkDataSize);
    EXPECT_EQ(chainBytes(b.chain), b.flat);

    const std::size_t chunks = b.chain.chunkCount();
    b.chain.reset();
    EXPECT_EQ(b.chain.size(), 0u);
    EXPECT_EQ(b.chain.chunkCount(), 1u);
    EXPECT_EQ(pool.pooled(), chunks - 1);
    const std::vector<std::uint8_t> small{1, 2, 3};
    b.chain.append(small.data(), small.size());
    EXPECT_EQ(chainBytes(b.chain), small);
}

TEST(ChunkChain, TextIteratorReadsStraddlingValues) {
    ChunkPool pool;
    ChainBuilder b(pool);
    buildStraddlingChain(b);
    ChainTextIterator it(b.chain);
    ChainText text;
    std::size_t i = 0;
    while (it.next(text)) {
        ASSERT_LT(i, b.values.size());
        const Value& expected = b.values[i++];
        ASSERT_EQ(text.missing, expected.missing) << i;
        if (expected.missing) continue;
        ASSERT_EQ(text.units, expected.units.size()) << i;
        const std::size_t head = std::min<std::size_t>(text.units, ChainTextIterator::kHeadUnits);
        for (std::size_t u = 0; u < head; ++u) {
            const char16_t unit = char16_t(text.head[2 * u] | text.head[2 * u + 1] << 8);
            ASSERT_EQ(unit, expected.units[u]) << "value " << i << " unit " << u;
        }
    }
    EXPECT_FALSE(it.malformed());
    EXPECT_EQ(i, b.values.size());
}

TEST(ChunkChain, TextIteratorReportsACutValue) {
    ChunkPool pool;
    ChunkChain chain(pool);
    const std::uint8_t cut[] = {0x85, 'a', 0, 'b'};  // announces 4 units, holds 1.5
    chain.append(cut, sizeof cut);
    ChainTextIterator it(chain);
    ChainText text;
    EXPECT_FALSE(it.next(text));
    EXPECT_TRUE(it.malformed());
}

TEST(SnappyBody, ChainCompressesToOneStandardStream) {
    ChunkPool pool;
    ChainBuilder b(pool);
    buildStraddlingChain(b);
    ASSERT_GT(b.flat.size(), 65536u);
    std::vector<std::uint8_t> body(maxCompressedLength(b.chain.size()));
    body.resize(compressChain(b.chain, body.data()));

    std::string restored;
    ASSERT_TRUE(
        snappy::Uncompress(reinterpret_cast<const char*>(body.data()), body.size(), &restored));
    EXPECT_EQ(std::vector<std::uint8_t>(restored.begin(), restored.end()), b.flat);
}

TEST(SnappyBody, FlatRoundTripAndLengthCheck) {
    std::vector<std::uint8_t> data(100000);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = std::uint8_t(i % 251 ^ i / 1000);
    std::vector<std::uint8_t> body(maxCompressedLength(data.size()));
    body.resize(compressFlat(data.data(), data.size(), body.data()));

    std::vector<std::uint8_t> out(data.size());
    std::size_t length = 0;
    ASSERT_EQ(uncompressBody(body.data(), body.size(), out.data(), out.size(), length),
              UncompressStatus::kOk);
    EXPECT_EQ(length, data.size());
    EXPECT_EQ(out, data);

    EXPECT_EQ(uncompressBody(body.data(), body.size(), out.data(), out.size() - 1, length),
              UncompressStatus::kTooLarge);
    EXPECT_EQ(uncompressBody(body.data(), body.size() / 2, out.data(), out.size(), length),
              UncompressStatus::kCorrupted);
    const std::uint8_t garbage[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(uncompressBody(garbage, sizeof garbage, out.data(), out.size(), length),
              UncompressStatus::kCorrupted);
    EXPECT_EQ(uncompressBody(body.data(), 0, out.data(), out.size(), length),
              UncompressStatus::kCorrupted);
}

}  // namespace
}  // namespace cgel
