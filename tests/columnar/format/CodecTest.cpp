// The key codecs against the golden vectors (both kernel paths), their worked examples, and
// their behaviour on untrusted and undersized input.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "columnar/format/IntegerCodec.h"
#include "columnar/format/KeyCodec.h"
#include "columnar/format/SortedKeyCodec.h"

namespace cgel {
namespace {

// Every vector path below is this directory plus a case name and a suffix. The directory is built
// from the build-time define QUINDARA_TEST_DATA.
const std::string kVectors = std::string(QUINDARA_TEST_DATA) + "/codecs/";

// Reads the whole file and packs each four bytes into one little-endian word, whatever the host
// byte order; bytes 01 02 00 00 give 0x00000201. A missing file or a size that is not a multiple
// of four is recorded as a failure, but the test goes on, and the integer division drops 1 to 3
// trailing bytes.
std::vector<std::uint32_t> readWords(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    EXPECT_TRUE(f.good()) << path;
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.size() % 4, 0u) << path;
    std::vector<std::uint32_t> words(bytes.size() / 4);
    for (std::size_t i = 0; i < words.size(); ++i) {
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + 4 * i);
        words[i] = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                   std::uint32_t(b[3]) << 24;
    }
    return words;
}

// Codec inputs and outputs go through AlignedBuffer copies, because the codecs report kMisaligned
// for buffers off their alignment (see CapacityAndAlignmentRules).
AlignedBuffer<std::uint32_t> aligned(const std::vector<std::uint32_t>& v) {
    AlignedBuffer<std::uint32_t> buffer(v.size());
    std::copy(v.begin(), v.end(), buffer.data());
    return buffer;
}

// `words` goes in as the capacity from maxEncodedWords, and the result is cut at its value after
// the call. This is the same in/out use that decodeWith makes of `n`.
std::vector<std::uint32_t> encodeWith(IntegerCodec& codec, const std::vector<std::uint32_t>& in) {
    const AlignedBuffer<std::uint32_t> input = aligned(in);
    std::size_t words = maxEncodedWords(in.size());
    AlignedBuffer<std::uint32_t> out(words);
    EXPECT_EQ(codec.encode(input.data(), in.size(), out.data(), words), CodecStatus::kOk);
    return std::vector<std::uint32_t>(out.data(), out.data() + words);
}

// Decodes into a destination of exactly `capacity` integers.
CodecStatus decodeWith(IntegerCodec& codec, const std::vector<std::uint32_t>& stream,
                       std::size_t capacity, std::vector<std::uint32_t>& result) {
    // The stream is copied into an aligned buffer, so a std::vector's own alignment never affects
    // the status.
    const AlignedBuffer<std::uint32_t> input = aligned(stream);
    AlignedBuffer<std::uint32_t> out(capacity);
    // `n` carries the destination capacity in and the decoded count out.
    std::size_t n = capacity;
    const CodecStatus status = codec.decode(input.data(), stream.size(), out.data(), n);
    // On any failure the result is emptied, so callers never see a partly decoded tail.
    result.assign(out.data(), out.data() + (status == CodecStatus::kOk ? n : 0));
    return status;
}

// One line of the manifest: the case name, the integer count, and whether a sorted-codec file
// exists, which is the case when that field is not "-".
struct VectorCase {
    std::string name;
    std::size_t count;
    bool hasSorted;
};

// Blank lines and lines starting with '#' are skipped. Only the name, count and sorted flag are
// kept from the five fields. If the manifest is absent the list comes back empty, and the count
// assertion in the golden test catches that.
std::vector<VectorCase> manifest() {
    std::vector<VectorCase> cases;
    std::ifstream f(kVectors + "manifest.txt");
    std::string line;
    while (std::getline(f, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        VectorCase c;
        std::string ascending, keyWords, sortedWords;
        fields >> c.name >> c.count >> ascending >> keyWords >> sortedWords;
        c.hasSorted = sortedWords != "-";
        cases.push_back(c);
    }
    return cases;
}

// Each TEST_P runs once per SimdPath listed in the instantiation below, so both kernel paths must
// give identical words.
class CodecPaths : public ::testing::TestWithParam<SimdPath> {};

// Every case of the golden set: encoding gives the recorded words exactly, and decoding the
// recorded words gives the input back.
TEST_P(CodecPaths, GoldenVectorsEncodeAndDecodeWordForWord) {
    KeyCodec key(GetParam());
    SortedKeyCodec sorted(GetParam());
    const std::vector<VectorCase> cases = manifest();
    // Pinning the case count makes a truncated or missing manifest fail, instead of looping over
    // nothing and passing.
    ASSERT_EQ(cases.size(), 183u);
    for (const VectorCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint32_t> in = readWords(kVectors + c.name + ".in.u32");
        ASSERT_EQ(in.size(), c.count);
        // The key codec is checked on every case; the sorted codec only where the manifest names a
        // sorted file.
        std::vector<std::pair<IntegerCodec*, std::string>> codecs{{&key, ".key.u32"}};
        if (c.hasSorted) codecs.emplace_back(&sorted, ".sorted.u32");
        for (const auto& [codec, suffix] : codecs) {
            SCOPED_TRACE(codec->name());
            const std::vector<std::uint32_t> expected = readWords(kVectors + c.name + suffix);
            // The whole encoded buffer is compared word for word, so any change in the output bits
            // fails here.
            EXPECT_EQ(encodeWith(*codec, in), expected);
            std::vector<std::uint32_t> decoded;
            // The destination holds exactly the recorded count, so a decoder that wrote even one
            // extra value would fail.
            ASSERT_EQ(decodeWith(*codec, expected, c.count, decoded), CodecStatus::kOk);
            EXPECT_EQ(decoded, in);
        }
    }
}

// Real library output with garbage in the places the format leaves undefined.
TEST_P(CodecPaths, DirtyStreamsDecodeIgnoringUndefinedBits) {
    // Only KeyCodec has dirty streams. Each must decode to the same input as its clean golden
    // file.
    KeyCodec key(GetParam());
    for (const char* name : {"small_n128", "outliers_n5000", "missing_n5000", "pforedge_n1024",
                             "outliers_n140000", "missing_n140000"}) {
        SCOPED_TRACE(name);
        const std::vector<std::uint32_t> in = readWords(kVectors + name + ".in.u32");
        std::vector<std::uint32_t> decoded;
        ASSERT_EQ(
            decodeWith(key, readWords(kVectors + "dirty/" + name + ".key.u32"), in.size(), decoded),
            CodecStatus::kOk);
        EXPECT_EQ(decoded, in);
    }
}

// Test names get the kernel name from simdPathName, so failures show which path broke.
INSTANTIATE_TEST_SUITE_P(Kernels, CodecPaths,
                         ::testing::Values(SimdPath::kPortable, SimdPath::kSse),
                         [](const auto& info) { return std::string(simdPathName(info.param)); });

// The worked examples of the word format, small enough to read.
TEST(KeyCodecs, WorkedExamples) {
    KeyCodec key;
    SortedKeyCodec sorted;
    struct Row {
        IntegerCodec* codec;
        std::vector<std::uint32_t> in;
        std::vector<std::uint32_t> words;
    };
    // An empty key stream is the single word 0. An empty sorted stream already carries three
    // further words after that 0, and each non-empty sorted example appends its payload after
    // those same four words.
    const std::vector<Row> rows{
        {&key, {}, {0}},
        {&sorted, {}, {0, 123456, 123456, 123456}},
        {&key, {1, 2, 300}, {0x00000000, 0x822c8281}},
        {&key,
         {0, 127, 128, 16383, 16384, 0xFFFFFFFF},
         {0x00000000, 0x8100ff80, 0x0000ff7f, 0x7f7f7f81, 0x00008f7f}},
        {&sorted, {1, 2, 300}, {0, 123456, 123456, 123456, 0x822a8181}},
        {&sorted, {10, 7}, {0, 123456, 123456, 123456, 0x7f7f7d8a, 0x00008f7f}},
    };
    for (const Row& row : rows) {
        // Each row is checked both ways: the exact words from encoding, then the original values
        // from decoding those words.
        EXPECT_EQ(encodeWith(*row.codec, row.in), row.words) << row.codec->name();
        std::vector<std::uint32_t> decoded;
        EXPECT_EQ(decodeWith(*row.codec, row.words, row.in.size(), decoded), CodecStatus::kOk);
        EXPECT_EQ(decoded, row.in);
    }
}

// Only codec types 0 and 1 exist; any other value, negative included, gives nullptr.
TEST(KeyCodecs, FactoryMakesTheTwoCodecs) {
    EXPECT_STREQ(makeIntegerCodec(0)->name(), "KeyCodec");
    EXPECT_STREQ(makeIntegerCodec(1)->name(), "SortedKeyCodec");
    EXPECT_EQ(makeIntegerCodec(2), nullptr);
    EXPECT_EQ(makeIntegerCodec(-1), nullptr);
}

TEST(KeyCodecs, CapacityAndAlignmentRules) {
    // The sizing helpers are pinned at these values, so any change to their formulas shows up
    // here.
    EXPECT_EQ(encodeCapacityWords(5000), 10016u);
    EXPECT_EQ(encodeCapacityWords(1), 32u);
    EXPECT_EQ(columnArrayEntries(5000), 5024u);

    std::vector<std::uint32_t> in(5000);
    std::mt19937 random(7);
    for (auto& v : in) v = random();
    const AlignedBuffer<std::uint32_t> input = aligned(in);
    // Four spare words keep the destination offset by one word at the decode call inside the
    // buffer.
    AlignedBuffer<std::uint32_t> out(encodeCapacityWords(in.size()) + 4);
    for (int type : {0, 1}) {
        auto codec = makeIntegerCodec(type);
        // Random 32-bit keys fit the writer's capacity; half of it does not.
        std::size_t words = encodeCapacityWords(in.size());
        ASSERT_EQ(codec->encode(input.data(), in.size(), out.data(), words), CodecStatus::kOk);
        // One word under the capacity must be refused, not overrun.
        std::size_t small = words - 1;
        EXPECT_EQ(codec->encode(input.data(), in.size(), out.data(), small),
                  CodecStatus::kOutputTooSmall);
        std::size_t n = in.size();
        // A destination one word past the aligned start is rejected as misaligned.
        EXPECT_EQ(codec->decode(out.data(), words, out.data() + 1, n), CodecStatus::kMisaligned);
        // `words` is reset to the full capacity, so that only the input offset on the next line
        // can cause the failure.
        words = encodeCapacityWords(in.size());
        EXPECT_EQ(codec->encode(input.data() + 1, 10, out.data(), words), CodecStatus::kMisaligned);
    }
}

// Streams from untrusted files: counts beyond the destination or the input, bad cookies,
// truncations and random damage are reported or decoded within bounds, never overrun (the
// sanitizer build checks the bounds).
TEST(KeyCodecs, UntrustedStreamsStayInBounds) {
    // Every damage case below starts from the same valid stream of this vector.
    const std::vector<std::uint32_t> in = readWords(kVectors + "outliers_n5000.in.u32");
    for (int type : {0, 1}) {
        auto codec = makeIntegerCodec(type);
        SCOPED_TRACE(codec->name());
        const std::vector<std::uint32_t> stream = encodeWith(*codec, in);
        std::vector<std::uint32_t> out;
        // A destination one short of the stream's count is reported as corrupted, not as too
        // small.
        EXPECT_EQ(decodeWith(*codec, stream, in.size() - 1, out), CodecStatus::kCorrupted);
        // An empty stream cannot hold even the count word.
        EXPECT_EQ(decodeWith(*codec, {}, 10, out), CodecStatus::kCorrupted);
        std::vector<std::uint32_t> lying = stream;
        lying[0] = 1u << 19;  // more integers than the stream holds
        EXPECT_EQ(decodeWith(*codec, lying, 1 << 20, out), CodecStatus::kCorrupted);
        lying[0] = 4992 + 128;  // more than the destination holds
        EXPECT_EQ(decodeWith(*codec, lying, 5000, out), CodecStatus::kCorrupted);
        // Only the sorted codec has the extra header words. Zeroing word 2, one of the three that
        // follow the count in the worked examples, must be caught.
        if (type == 1) {
            lying = stream;
            lying[2] = 0;
            EXPECT_EQ(decodeWith(*codec, lying, in.size(), out), CodecStatus::kCorrupted);
        }
        // Cut inside part A: the structure points past the end.
        for (std::size_t cut : {std::size_t(1), std::size_t(5), stream.size() / 2}) {
            const std::vector<std::uint32_t> part(stream.begin(), stream.begin() + cut);
            EXPECT_EQ(decodeWith(*codec, part, in.size(), out), CodecStatus::kCorrupted) << cut;
        }
        // Fixed seed, so any failure reproduces. Each round keeps 1 to size words of the stream
        // and flips one to three random bits.
        std::mt19937 random(11);
        for (int round = 0; round < 3000; ++round) {
            std::vector<std::uint32_t> damaged(stream.begin(),
                                               stream.begin() + 1 + random() % stream.size());
            for (int hits = 1 + random() % 3; hits > 0; --hits) {
                damaged[random() % damaged.size()] ^= 1u << (random() % 32);
            }
            const CodecStatus status = decodeWith(*codec, damaged, in.size(), out);
            // Damage may go unnoticed, but it must never yield another status or more values than
            // the destination, which is in.size(), holds.
            EXPECT_TRUE(status == CodecStatus::kOk || status == CodecStatus::kCorrupted);
            EXPECT_LE(out.size(), in.size());
        }
    }
}

}  // namespace
}  // namespace cgel
