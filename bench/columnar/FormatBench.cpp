// Speed of the CGel format building blocks, on blocks of 5000 rows (the writer's default):
// - key codecs, encode and decode, in integers per second, over 200 different blocks of
//   random 0..15, small values with rare large outliers, and ascending values (steps 0..10);
// - blockChecksum in bytes per second;
// - Snappy compression of a number column and of a text column gathered in a ChunkChain.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "columnar/format/BlockChecksum.h"
#include "columnar/format/ChunkChain.h"
#include "columnar/format/IntegerCodec.h"
#include "columnar/format/SnappyBody.h"
#include "host/TextValue.h"

namespace {

using namespace cgel;

// Each data kind is spread over kBlocks blocks, cycled one per iteration, so that successive
// iterations encode or decode different values.
constexpr std::size_t kRows = 5000;
constexpr std::size_t kBlocks = 200;

enum Data { kSmall, kOutliers, kAscending };

// A fixed seed per call gives the encode and decode benchmarks of one data kind identical blocks.
// Each buffer has columnArrayEntries(kRows) entries, and only the first kRows are filled.
std::vector<AlignedBuffer<std::uint32_t>> makeBlocks(Data data) {
    std::mt19937 random(20240611);
    std::vector<AlignedBuffer<std::uint32_t>> blocks;
    for (std::size_t b = 0; b < kBlocks; ++b) {
        AlignedBuffer<std::uint32_t> block(columnArrayEntries(kRows));
        // Ascending blocks start between 1,000,000 and 1,999,999 and rise by 0 to 10 per row, so
        // they climb at most 50,000 over a block.
        std::uint32_t value = 1000000 + random() % 1000000;  // about 21 bits
        for (std::size_t i = 0; i < kRows; ++i) {
            switch (data) {
                case kSmall:
                    block[i] = random() % 16;
                    break;
                case kOutliers:
                    // The outlier case draws twice. About one value in 100 is a whole 32-bit
                    // generator output, and the rest are 0 to 15.
                    block[i] = random() % 100 == 0 ? random() : random() % 16;
                    break;
                case kAscending:
                    value += random() % 11;
                    block[i] = value;
                    break;
            }
        }
        blocks.push_back(std::move(block));
    }
    return blocks;
}

void encodeBench(benchmark::State& state, int codecType, Data data) {
    const auto blocks = makeBlocks(data);
    // The argument, set by pathArgs, is the SimdPath the codec is built for and also gives the
    // label.
    auto codec = makeIntegerCodec(codecType, SimdPath(state.range(0)));
    AlignedBuffer<std::uint32_t> out(encodeCapacityWords(kRows));
    std::size_t next = 0;
    std::size_t totalWords = 0;
    for (auto _ : state) {
        // words goes in as the capacity and comes back as the encoded length, so it is reset
        // before each call; totalWords sums the lengths.
        std::size_t words = encodeCapacityWords(kRows);
        codec->encode(blocks[next].data(), kRows, out.data(), words);
        benchmark::DoNotOptimize(out.data());
        totalWords += words;
        next = (next + 1) % kBlocks;
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kRows);
    // Mean encoded size: 2500 words for a 5000-integer block gives 32 * 2500 / 5000 = 16 bits per
    // integer.
    state.counters["bits/int"] = 32.0 * double(totalWords) / double(state.iterations() * kRows);
    state.SetLabel(simdPathName(SimdPath(state.range(0))));
}

void decodeBench(benchmark::State& state, int codecType, Data data) {
    const auto blocks = makeBlocks(data);
    auto codec = makeIntegerCodec(codecType, SimdPath(state.range(0)));
    // All blocks are encoded before timing and kept with their lengths in words, so the loop times
    // decoding alone.
    std::vector<AlignedBuffer<std::uint32_t>> streams;
    std::vector<std::size_t> sizes;
    for (const auto& block : blocks) {
        AlignedBuffer<std::uint32_t> stream(encodeCapacityWords(kRows));
        std::size_t words = stream.size();
        codec->encode(block.data(), kRows, stream.data(), words);
        streams.push_back(std::move(stream));
        sizes.push_back(words);
    }
    AlignedBuffer<std::uint32_t> out(columnArrayEntries(kRows));
    std::size_t next = 0;
    for (auto _ : state) {
        std::size_t n = out.size();
        // A failing status, or a row count other than kRows, ends the benchmark with an error
        // instead of timing bad output.
        if (codec->decode(streams[next].data(), sizes[next], out.data(), n) != CodecStatus::kOk ||
            n != kRows) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
        next = (next + 1) % kBlocks;
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kRows);
    state.SetLabel(simdPathName(SimdPath(state.range(0))));
}

void pathArgs(benchmark::internal::Benchmark* b) {
    // Every codec benchmark runs on the SSE path and on the portable one; the argument is the
    // SimdPath value.
    b->Arg(int(SimdPath::kSse))->Arg(int(SimdPath::kPortable));
}

// Registers benchmarks named like encodeBench/KeyCodec_random0to15. codecType and data are passed
// to the function, while codecName and dataName only form the name.
#define CODEC_BENCH(codecType, codecName, data, dataName)                                     \
    BENCHMARK_CAPTURE(encodeBench, codecName##_##dataName, codecType, data)->Apply(pathArgs); \
    BENCHMARK_CAPTURE(decodeBench, codecName##_##dataName, codecType, data)->Apply(pathArgs)

CODEC_BENCH(0, KeyCodec, kSmall, random0to15);
CODEC_BENCH(0, KeyCodec, kOutliers, outliers);
CODEC_BENCH(0, KeyCodec, kAscending, ascending);
CODEC_BENCH(1, SortedKeyCodec, kSmall, random0to15);
CODEC_BENCH(1, SortedKeyCodec, kOutliers, outliers);
CODEC_BENCH(1, SortedKeyCodec, kAscending, ascending);

void checksumBench(benchmark::State& state) {
    // Random bytes from a fixed seed: 40,000 bytes (the size of 5000 doubles) and 1,048,576 bytes.
    std::vector<std::uint8_t> data(std::size_t(state.range(0)));
    std::mt19937 random(1);
    for (auto& b : data) b = std::uint8_t(random());
    for (auto _ : state) benchmark::DoNotOptimize(blockChecksum(data.data(), data.size()));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(checksumBench)->Arg(40000)->Arg(1 << 20);

// A price-like number column: two decimals, slowly drifting.
std::vector<double> numberColumn() {
    std::mt19937 random(2);
    std::vector<double> values(kRows);
    double price = 100;
    for (auto& v : values) {
        // Each step moves the price by -1.00 to +1.00 in steps of 0.01, and v keeps the price cut
        // to hundredths through a long.
        price += double(int(random() % 201) - 100) / 100.0;
        v = double(long(price * 100)) / 100.0;
    }
    return values;
}

void snappyNumbersCompress(benchmark::State& state) {
    const std::vector<double> values = numberColumn();
    // Sized by maxCompressedLength for the 40,000 bytes of 5000 doubles, so compressFlat has room
    // for its worst case.
    std::vector<std::uint8_t> body(maxCompressedLength(values.size() * 8));
    std::size_t size = 0;
    for (auto _ : state) {
        size = compressFlat(values.data(), values.size() * 8, body.data());
        benchmark::DoNotOptimize(body.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * values.size() * 8));
    // Uncompressed bytes over compressed bytes of the last pass: 40,000 compressed into 16,000
    // would give 2.5.
    state.counters["ratio"] = double(values.size() * 8) / double(size);
}
BENCHMARK(snappyNumbersCompress);

void snappyNumbersUncompress(benchmark::State& state) {
    const std::vector<double> values = numberColumn();
    std::vector<std::uint8_t> body(maxCompressedLength(values.size() * 8));
    // Compressed once before timing and shrunk to the compressed length, so uncompressBody is
    // handed only the compressed bytes.
    body.resize(compressFlat(values.data(), values.size() * 8, body.data()));
    std::vector<double> out(values.size());
    for (auto _ : state) {
        std::size_t length = 0;
        // The output holds exactly the 40,000 uncompressed bytes, and length receives the count
        // written.
        uncompressBody(body.data(), body.size(), reinterpret_cast<std::uint8_t*>(out.data()),
                       out.size() * 8, length);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * values.size() * 8));
}
BENCHMARK(snappyNumbersUncompress);

// A text column of 5000 rows: product-like names of 10 to 60 units, some repeated.
void snappyTextChainCompress(benchmark::State& state) {
    std::mt19937 random(3);
    ChunkPool pool;
    ChunkChain chain(pool);
    const std::u16string words[] = {u"alpha", u"Beta ", u"gamma-", u"DELTA", u" epsilon", u"zeta"};
    std::vector<std::uint8_t> encoded;
    // The argument scales the texts: 1 gives 5000 and 4 gives 20,000.
    for (std::size_t i = 0; i < kRows * std::size_t(state.range(0)); ++i) {
        std::u16string text;
        while (text.size() < 10 + random() % 50) text += words[random() % 6];
        text += char16_t(u'0' + i % 10);
        // The buffer is resized per text to encodedSize, and only the byte count that write
        // returns is appended to the chain.
        encoded.resize(textvalue::encodedSize(std::uint32_t(text.size())));
        chain.append(encoded.data(),
                     textvalue::write(encoded.data(), text.data(), std::uint32_t(text.size())));
    }
    std::vector<std::uint8_t> body(maxCompressedLength(chain.size()));
    std::size_t size = 0;
    for (auto _ : state) {
        // compressChain compresses the chain's bytes across its chunks into one body; the chunks
        // counter reports how many chunks the chain holds.
        size = compressChain(chain, body.data());
        benchmark::DoNotOptimize(body.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * chain.size()));
    state.counters["ratio"] = double(chain.size()) / double(size);
    state.counters["chunks"] = double(chain.chunkCount());
}
BENCHMARK(snappyTextChainCompress)->Arg(1)->Arg(4);

}  // namespace

BENCHMARK_MAIN();
