// CsvRecordReader with and without read-ahead, over blocks small enough that records cross
// from one block (and one chunk of the helper's ring) to the next all the time.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "host/CsvRecordReader.h"

namespace {

bool writeFile(const QString& fileName, const std::string& bytes) {
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
               static_cast<qint64>(bytes.size());
}

// Everything a reader tells about a file, record by record, then how it stopped.
struct Reading {
    struct Record {
        std::vector<std::pair<std::string, bool>> fields;  // text, quoted
        long long line = 0;
        qint64 consumed = 0;
        bool operator==(const Record& o) const {
            return fields == o.fields && line == o.line && consumed == o.consumed;
        }
    };
    // A failing comparison shows the record.
    friend void PrintTo(const Record& r, std::ostream* out) {
        *out << "line " << r.line << ", consumed " << r.consumed << ":";
        for (const auto& field : r.fields)
            *out << (field.second ? " [\"" : " [") << testing::PrintToString(field.first) << "]";
    }
    std::vector<Record> records;
    CsvRecordReader::Status end = CsvRecordReader::Status::Record;
    long long endLine = 0;
    QString error;
};

Reading readAll(const QString& fileName, std::size_t blockSize, bool readAhead,
                char delimiter = ',') {
    Reading reading;
    CsvRecordReader reader(blockSize);
    QString error;
    if (!reader.open(fileName, delimiter, &error, readAhead)) {
        ADD_FAILURE() << error.toStdString();
        return reading;
    }
    for (;;) {
        const CsvRecordReader::Status status = reader.next();
        if (status != CsvRecordReader::Status::Record) {
            reading.end = status;
            reading.endLine = reader.line();
            reading.error = reader.error();
            // Once stopped, the reader stays where it stopped.
            EXPECT_EQ(reader.next(), status);
            EXPECT_EQ(reader.line(), reading.endLine);
            return reading;
        }
        Reading::Record record;
        for (const CsvRecordReader::Field& field : reader.fields())
            record.fields.emplace_back(std::string(field.data, field.size), field.quoted);
        record.line = reader.line();
        record.consumed = reader.consumed();
        reading.records.push_back(std::move(record));
    }
}

// What the random texts of a case may hold besides plain and empty fields ending with LF.
enum Feature : unsigned {
    kQuotes = 1,           // quoted fields holding the delimiter, "" and empty quoted fields
    kBreaksInQuotes = 2,   // LF, CR and CRLF inside quoted fields
    kMixedEnds = 4,        // records ending with CR or CRLF as well
    kNoFinalBreak = 8,     // the last record ends with the input
    kLongRecord = 16,      // a field of several thousand bytes
    kUnterminated = 32,    // the input ends inside a quoted field
    kStrayAfterQuote = 64  // a character after a closing quote, half-way through
};

struct TextCase {
    const char* name;
    unsigned features;
    char delimiter;
    friend void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }
};

std::string randomText(const TextCase& c, unsigned seed) {
    std::mt19937 random(seed);
    auto pick = [&random](int n) { return static_cast<int>(random() % unsigned(n)); };
    const std::string plain = "abcxyz0123456789 .-";
    std::string quoted = "ab ";
    quoted += c.delimiter;
    if (c.features & kBreaksInQuotes) quoted += "\n\r";
    const int records = 20 + pick(30);
    const int stray = c.features & kStrayAfterQuote ? records / 2 : -1;
    const int longAt = c.features & kLongRecord ? pick(records) : -1;
    std::string text;
    for (int r = 0; r < records; ++r) {
        const int fields = 1 + pick(6);
        for (int f = 0; f < fields; ++f) {
            if (f > 0) text += c.delimiter;
            if (r == longAt && f == 0) {
                text.append(5000 + static_cast<std::size_t>(pick(3000)), 'L');
                continue;
            }
            const int length = pick(4) == 0 ? 0 : 1 + pick(12);
            if ((c.features & kQuotes) && pick(3) == 0) {
                text += '"';
                for (int i = 0; i < length; ++i)
                    text +=
                        pick(6) == 0
                            ? std::string("\"\"")
                            : std::string(
                                  1, quoted[static_cast<std::size_t>(pick(int(quoted.size())))]);
                text += '"';
            } else {
                for (int i = 0; i < length; ++i)
                    text += plain[static_cast<std::size_t>(pick(int(plain.size())))];
            }
        }
        if (r == stray) {
            text += c.delimiter;
            text += "\"q\"x";
        }
        const bool last = r == records - 1;
        if (last && (c.features & kUnterminated)) {
            text += c.delimiter;
            text += "\"open, never closed\n";
            break;
        }
        if (last && (c.features & kNoFinalBreak)) break;
        static const char* const kEnds[] = {"\n", "\r", "\r\n"};
        text += (c.features & kMixedEnds) ? kEnds[pick(3)] : "\n";
    }
    return text;
}

// The records of a well-formed text, split one character at a time: the reference for the
// reader's vector scans. A line break inside quotes counts as a line; CRLF ends one record.
std::vector<Reading::Record> referenceRecords(const std::string& text, char delimiter) {
    std::vector<Reading::Record> records;
    const std::size_t n = text.size();
    std::size_t i = 0;
    long long line = 1;
    while (i < n) {
        Reading::Record record;
        record.line = line;
        for (;;) {
            std::string field;
            const bool quoted = text[i] == '"';
            if (quoted) {
                for (++i; !(text[i] == '"' && (i + 1 == n || text[i + 1] != '"')); ++i) {
                    if (text[i] == '"') ++i;  // the first of a doubled quote
                    if (text[i] == '\n') ++line;
                    field += text[i];
                }
                ++i;
            } else {
                for (; i < n && text[i] != delimiter && text[i] != '\n' && text[i] != '\r'; ++i)
                    field += text[i];
            }
            record.fields.emplace_back(field, quoted);
            if (i == n) break;
            const char end = text[i++];
            if (end == delimiter) continue;
            if (end == '\r' && i < n && text[i] == '\n') ++i;
            ++line;
            break;
        }
        records.push_back(std::move(record));
    }
    return records;
}

class ReadAheadDifferentialTest : public ::testing::TestWithParam<TextCase> {};

// The default block holds each whole text, whose records must be those of the reference when
// it is well formed: the reading every smaller block, with or without the helper thread, must
// match.
TEST_P(ReadAheadDifferentialTest, SameRecordsFieldsLinesAndStopAsOneBlock) {
    const TextCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fileName = dir.filePath(QStringLiteral("in.csv"));
    for (unsigned seed = 1; seed <= 12; ++seed) {
        ASSERT_TRUE(writeFile(fileName, randomText(c, seed)));
        const Reading expected =
            readAll(fileName, CsvSplitter::kDefaultBlockSize, false, c.delimiter);
        ASSERT_FALSE(expected.records.empty());
        if (!(c.features & (kUnterminated | kStrayAfterQuote))) {
            const std::vector<Reading::Record> reference =
                referenceRecords(randomText(c, seed), c.delimiter);
            ASSERT_EQ(expected.records.size(), reference.size()) << "seed " << seed;
            for (std::size_t i = 0; i < reference.size(); ++i) {
                ASSERT_EQ(expected.records[i].fields, reference[i].fields) << "record " << i;
                ASSERT_EQ(expected.records[i].line, reference[i].line) << "record " << i;
            }
        }
        for (const std::size_t blockSize : {1u, 2u, 7u, 64u, 1000u}) {
            for (const bool readAhead : {false, true}) {
                SCOPED_TRACE(testing::Message() << "seed " << seed << ", block " << blockSize
                                                << (readAhead ? ", read-ahead" : ""));
                const Reading got = readAll(fileName, blockSize, readAhead, c.delimiter);
                ASSERT_EQ(got.records.size(), expected.records.size());
                for (std::size_t i = 0; i < got.records.size(); ++i)
                    ASSERT_EQ(got.records[i], expected.records[i]) << "record " << i;
                EXPECT_EQ(got.end, expected.end);
                EXPECT_EQ(got.endLine, expected.endLine);
                EXPECT_EQ(got.error, expected.error);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ReadAheadDifferentialTest,
    ::testing::Values(
        TextCase{"PlainFieldsAndEmptyOnes", 0, ','},
        TextCase{"QuotedDelimitersAndEscapedQuotes", kQuotes, ','},
        TextCase{"LineBreaksInsideQuotes", kQuotes | kBreaksInQuotes, ','},
        TextCase{"CrAndCrlfRecordEnds", kQuotes | kBreaksInQuotes | kMixedEnds, ','},
        TextCase{"NoLineBreakAfterTheLastRecord", kQuotes | kMixedEnds | kNoFinalBreak, ','},
        TextCase{"RecordLongerThanTheBlock", kQuotes | kLongRecord, ','},
        TextCase{"UnterminatedQuoteAtTheEnd", kQuotes | kBreaksInQuotes | kUnterminated, ','},
        TextCase{"CharacterAfterAClosingQuote", kQuotes | kMixedEnds | kStrayAfterQuote, ','},
        TextCase{"SemicolonDelimiter", kQuotes | kBreaksInQuotes | kMixedEnds, ';'},
        TextCase{"TabDelimiter", kQuotes | kNoFinalBreak | kLongRecord, '\t'}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// The reference the differential cases compare against, spelled out on one text whose escaped
// field, line breaks and CRLF fall across blocks of three bytes.
TEST(CsvRecordReaderTest, SplitsQuotedTextAcrossSmallBlocks) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fileName = dir.filePath(QStringLiteral("in.csv"));
    ASSERT_TRUE(writeFile(fileName, "a,\"say \"\"hi\"\"\"\r\n\"x\ny\",\n,\"\"\r\"z\"\"\"\n"));
    for (const bool readAhead : {false, true}) {
        SCOPED_TRACE(readAhead ? "read-ahead" : "one thread");
        const Reading got = readAll(fileName, 3, readAhead);
        using R = Reading::Record;
        const std::vector<R> expected = {
            R{{{"a", false}, {"say \"hi\"", true}}, 1, 16},
            R{{{"x\ny", true}, {"", false}}, 2, 23},
            R{{{"", false}, {"", true}}, 4, 27},
            R{{{"z\"", true}}, 5, 33},
        };
        EXPECT_EQ(got.records, expected);
        EXPECT_EQ(got.end, CsvRecordReader::Status::End);
        EXPECT_EQ(got.endLine, 6);
    }
}

// A large file left after a few records: closing, reopening and destroying the reader stop the
// helper, which waits for a free chunk, without a hang or a leak.
TEST(CsvRecordReaderTest, StopsTheHelperWhenLeftEarly) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString large = dir.filePath(QStringLiteral("large.csv"));
    const QString small = dir.filePath(QStringLiteral("small.csv"));
    std::string text;
    for (int i = 0; i < 400000; ++i)
        text += std::to_string(i) + ",\"text, " + std::to_string(i) + "\"\n";
    ASSERT_TRUE(writeFile(large, text));
    ASSERT_TRUE(writeFile(small, "h\n1\n2\n"));

    QString error;
    {
        CsvRecordReader reader(4096);
        ASSERT_TRUE(reader.open(large, ',', &error, true));
        for (int i = 0; i < 3; ++i) ASSERT_EQ(reader.next(), CsvRecordReader::Status::Record);
        EXPECT_EQ(reader.fields()[0].size, 1u);
        // Reopened before the end: the first file's helper stops, the second file reads whole.
        ASSERT_TRUE(reader.open(small, ',', &error, true));
        int records = 0;
        while (reader.next() == CsvRecordReader::Status::Record) ++records;
        EXPECT_EQ(records, 3);
        ASSERT_TRUE(reader.open(large, ',', &error, true));
        ASSERT_EQ(reader.next(), CsvRecordReader::Status::Record);
        reader.close();
        ASSERT_TRUE(reader.open(large, ',', &error, true));
        ASSERT_EQ(reader.next(), CsvRecordReader::Status::Record);
    }  // destroyed while the helper is ahead
}

TEST(CsvRecordReaderTest, MissingFileFailsToOpenEitherWay) {
    for (const bool readAhead : {false, true}) {
        CsvRecordReader reader;
        QString error;
        EXPECT_FALSE(reader.open(QStringLiteral("/nonexistent/in.csv"), ',', &error, readAhead));
        EXPECT_FALSE(error.isEmpty());
    }
}

}  // namespace
