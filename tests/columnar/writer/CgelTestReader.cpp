/*
 * Reads a CGel table back from its main file and column-set files, checks it against the format's
 * layout rules, and fills a ReadTable with the header fields, directory, sort entries and every
 * column's values. TableReader::run drives a fixed order: the 29-byte fixed header, then the
 * directory (which gives the set count), then the set files, then the meta stream of snappy
 * chunks. Each record in a chunk is one block; readRecord passes each set's part to readPart,
 * which follows the set file through nextOffset_ and checks each column body against its
 * statistics. Per-set maxima are gathered along the way and compared with the header's size table
 * at the end.
 */
#include "CgelTestReader.h"

#include <snappy.h>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "columnar/format/BlockChecksum.h"
#include "columnar/format/IntegerCodec.h"

namespace cgeltest {
namespace {

// Builds the value byte by byte, so it works on any host byte order and on unaligned positions in
// the byte vectors.
std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
// The low 32-bit word comes first, as in the file.
std::uint64_t le64(const std::uint8_t* p) {
    return std::uint64_t(le32(p)) | std::uint64_t(le32(p + 4)) << 32;
}

// A file that cannot be opened sets ok to false and gives an empty vector.
std::vector<std::uint8_t> slurp(const QString& name, bool& ok) {
    QFile f(name);
    ok = f.open(QIODevice::ReadOnly);
    const QByteArray bytes = ok ? f.readAll() : QByteArray();
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// The column-set file name, from the layout's naming rule.
QString setFileName(const QString& main, int g) {
    // For example, main "dir/t.quindara" with g 2 gives "dir/t.002.cs_quindara".
    QString base = main;
    const int dot = main.lastIndexOf('.');
    const int slash = std::max(main.lastIndexOf('/'), main.lastIndexOf('\\'));
    // A dot only counts as an extension when it comes after the last separator, so "a.b/t" keeps
    // its whole name as the base.
    if (dot > slash) base = main.left(dot);
    // Pads to three digits (7 becomes "007") but does not cut longer numbers.
    const QString number = QString::number(g).rightJustified(3, '0');
    return base + "." + number + (main.endsWith("quindara") ? ".cs_quindara" : ".cs");
}

// A text value: prefix (7 bits a byte, last byte flagged), then units.
bool readText(const std::uint8_t* data, std::size_t size, std::size_t& pos,
              std::optional<std::u16string>& text) {
    // The prefix holds the unit count plus one, 7 bits per byte with the low group first, and the
    // byte with the top bit set ends it; 0 means missing and 1 means empty. For example, 200 units
    // store 201 as 0x49 then 0x81.
    std::uint32_t value = 0;
    for (int i = 0;; ++i) {
        // A prefix may have at most four bytes, and it fails if the data runs out first.
        if (i == 4 || pos >= size) return false;
        const std::uint8_t b = data[pos++];
        value |= std::uint32_t(b & 0x7F) << (7 * i);
        if (b & 0x80) break;
    }
    if (value == 0) {
        text.reset();
        return true;
    }
    const std::size_t units = value - 1;
    // The prefix loop keeps pos at or below size, so this subtraction cannot wrap. Units are two
    // bytes each, low byte first.
    if (size - pos < 2 * units) return false;
    std::u16string s(units, u'\0');
    for (std::size_t i = 0; i < units; ++i)
        s[i] = char16_t(data[pos + 2 * i] | data[pos + 2 * i + 1] << 8);
    pos += 2 * units;
    text = std::move(s);
    return true;
}

// Returns false when the body is not valid snappy data.
bool unsnappy(const std::uint8_t* body, std::size_t n, std::string& out) {
    return snappy::Uncompress(reinterpret_cast<const char*>(body), n, &out);
}

struct Counts {
    std::uint32_t keys = 0, numbers = 0, texts = 0;
};
// Any type other than 'K' or 'F' is counted as a text column.
Counts countsOf(const std::vector<DirEntry>& set) {
    Counts c;
    for (const DirEntry& e : set) {
        if (e.type == 'K')
            ++c.keys;
        else if (e.type == 'F')
            ++c.numbers;
        else
            ++c.texts;
    }
    return c;
}

// The bytes of one set's part in a meta record: an 8-byte offset head, then per column a 4-byte
// size entry and a 1-byte missing flag; each key adds 8 bytes of min/max, each number adds 16 of
// min/max plus 1 NaN flag, and each text adds 164 of statistics. One key, one number and one text
// give 8+15+8+17+164 = 212.
std::size_t partSize(const std::vector<DirEntry>& set) {
    const Counts c = countsOf(set);
    return 8 + 5 * set.size() + 8 * c.keys + 17 * c.numbers + 164 * c.texts;
}

// The 82-byte half of text statistics expected for `s` (nullopt: no text).
void expectedHalf(const std::u16string& s, std::uint8_t* half) {
    // Byte 0 is 0x80 plus the unit count, followed by the units low byte first, with zeros after
    // them. An empty string gives 0x80 and 81 zeros. Callers pass at most 40 units, which fill 81
    // bytes.
    std::memset(half, 0, 82);
    half[0] = std::uint8_t(0x80 + s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        half[1 + 2 * i] = std::uint8_t(s[i]);
        half[2 + 2 * i] = std::uint8_t(s[i] >> 8);
    }
}

// Holds the state that the parsing steps share for one table. The output goes straight into t_;
// incomplete_ lets a file with a zero complete flag and no end marker pass.
class TableReader {
  public:
    TableReader(const QString& name, ReadTable& t, bool incomplete)
        : name_(name), t_(t), incomplete_(incomplete) {}

    std::string run() {
        bool ok = false;
        main_ = slurp(name_, ok);
        if (!ok) return "cannot open the main file";
        // The fixed header is 29 bytes: magic, complete flag, header length minus 9, row count,
        // column count, chunk read size and chunk size.
        if (main_.size() < 29 || le32(main_.data()) != 0x0059F440) return "bad magic or short";
        t_.complete = main_[4] != 0;
        if (!t_.complete && !incomplete_) return "complete flag is 0";
        t_.headerLength = 9 + le32(&main_[5]);
        t_.rowCount = le64(&main_[9]);
        t_.columnCount = le32(&main_[17]);
        t_.chunkReadSize = le32(&main_[21]);
        t_.chunkSize = le32(&main_[25]);
        // A table with no columns has no directory or set files and only needs the empty-table
        // check.
        if (t_.columnCount == 0) return readEmpty();
        if (std::string e = readDirectory(); !e.empty()) return e;
        if (std::string e = readSetFiles(); !e.empty()) return e;
        return readMetaStream();
    }

  private:
    std::string readEmpty() {
        // An empty table is exactly the 29-byte header followed by an 8-byte all-ones end marker,
        // 37 bytes in total.
        if (t_.headerLength != 29) return "empty table: header length is not 29";
        if (main_.size() != 37 || le64(&main_[29]) != ~0ull) return "empty table: no end marker";
        if (t_.rowCount != 0) return "empty table with rows";
        t_.endMarker = true;
        return "";
    }

    std::string readDirectory() {
        // The directory follows the size table, which holds 8 bytes per column (see
        // checkSizeTable).
        std::size_t pos = 29 + 8 * std::size_t(t_.columnCount);
        const std::size_t end = t_.headerLength;
        if (end > main_.size()) return "header truncated";
        // Both tests are needed because pos can already be past end, for example when the column
        // count is large, and end - pos would then wrap.
        auto need = [&](std::size_t n) { return end - pos >= n && pos <= end; };
        if (!need(5)) return "no B/G";
        t_.rowsPerBlock = le32(&main_[pos]);
        // The set count is a single byte.
        const int g = main_[pos + 4];
        pos += 5;
        std::vector<bool> seen(t_.columnCount, false);
        for (int s = 0; s < g; ++s) {
            if (!need(4)) return "no T";
            const std::uint32_t tcount = le32(&main_[pos]);
            pos += 4;
            std::vector<DirEntry> set;
            for (std::uint32_t i = 0; i < tcount; ++i) {
                DirEntry e;
                if (!need(9)) return "directory entry cut";
                e.position = le32(&main_[pos]);
                e.type = char(main_[pos + 4]);
                e.format = std::int32_t(le32(&main_[pos + 5]));
                pos += 9;
                std::optional<std::u16string> name;
                // Names are read only up to the header end. A missing name is rejected, but an
                // empty one is accepted.
                if (!readText(main_.data(), end, pos, name) || !name) return "bad column name";
                e.name = *name;
                if (!need(1)) return "no kind";
                e.kind = main_[pos++];
                // Each position from 0 to columnCount - 1 may appear once, across all sets.
                if (e.position >= t_.columnCount || seen[e.position]) return "bad position";
                seen[e.position] = true;
                const std::uint8_t expectKind = e.type == 'K' ? e.kind : 0;
                // Non-key columns need kind 0, and keys need a kind from 1 to 3.
                if (e.kind != expectKind || (e.type == 'K' && (e.kind < 1 || e.kind > 3))) {
                    return "kind does not match type";
                }
                set.push_back(e);
            }
            // Storage order: unsorted, ascending, descending keys, numbers, texts.
            auto rank = [](const DirEntry& e) {
                // Key kinds 1, 2 and 3 rank 0 to 2, numbers rank 3 and texts rank 4. Ranks must
                // not go down, but equal ranks may come in any order.
                return e.type == 'K' ? e.kind - 1 : e.type == 'F' ? 3 : 4;
            };
            for (std::size_t i = 1; i < set.size(); ++i) {
                if (rank(set[i - 1]) > rank(set[i])) return "storage order broken";
            }
            t_.sets.push_back(set);
        }
        if (!need(1)) return "no S";
        const int sorts = main_[pos++];
        for (int k = 0; k < sorts; ++k) {
            if (!need(5)) return "sort entry cut";
            // Each sort entry is a signed 32-bit value and one byte, kept as read.
            t_.sortEntries.emplace_back(std::int32_t(le32(&main_[pos])), main_[pos + 4]);
            pos += 5;
        }
        if (pos != end) return "header length does not match its contents";
        for (bool s : seen) {
            if (!s) return "a column is in no set";
        }
        // A record is a 4-byte row count followed by each set's part in set order.
        recordSize_ = 4;
        for (const auto& set : t_.sets) recordSize_ += partSize(set);
        t_.columns.resize(t_.columnCount);
        for (const auto& set : t_.sets) {
            for (const DirEntry& e : set) t_.columns[e.position].type = e.type;
        }
        return "";
    }

    std::string readSetFiles() {
        for (std::size_t g = 0; g < t_.sets.size(); ++g) {
            bool ok = false;
            // Set g's file is loaded whole. Its first block must start at offset 0, and its maxima
            // start at 0.
            setFiles_.push_back(slurp(setFileName(name_, int(g)), ok));
            if (!ok) return "cannot open column-set file " + std::to_string(g);
            nextOffset_.push_back(0);
            maxBody_.emplace_back(t_.sets[g].size(), 0);
            maxDecoded_.emplace_back(t_.sets[g].size(), 0);
        }
        return "";
    }

    std::string readMetaStream() {
        std::size_t pos = t_.headerLength;
        std::uint32_t largestC = 0, largestU = 0;
        for (;;) {
            // Each chunk has an 8-byte head: the compressed size and a checksum. A body size of
            // all ones with a second all-ones word is the end marker.
            if (main_.size() - pos < 8) {
                if (incomplete_) break;
                return "meta stream ends without end marker";
            }
            const std::uint32_t c = le32(&main_[pos]);
            if (c == 0xFFFFFFFF) {
                if (le32(&main_[pos + 4]) != 0xFFFFFFFF) return "bad end marker";
                t_.endMarker = true;
                pos += 8;
                break;
            }
            const std::uint32_t sum = le32(&main_[pos + 4]);
            // The check above guarantees 8 bytes remain, so this subtraction does not wrap.
            if (main_.size() - pos - 8 < c) {
                if (incomplete_) break;
                return "chunk cut short";
            }
            if (cgel::blockChecksum(&main_[pos + 8], c) != sum) return "chunk checksum";
            std::string records;
            if (!unsnappy(&main_[pos + 8], c, records)) return "chunk does not decode";
            // Records never span chunks.
            if (records.size() % recordSize_ != 0) return "chunk holds no whole records";
            largestC = std::max(largestC, c);
            largestU = std::max(largestU, std::uint32_t(records.size()));
            ++t_.chunks;
            for (std::size_t r = 0; r < records.size(); r += recordSize_) {
                if (std::string e = readRecord(reinterpret_cast<const std::uint8_t*>(&records[r]));
                    !e.empty()) {
                    return "block " + std::to_string(t_.blocks) + ": " + e;
                }
                ++t_.blocks;
            }
            pos += 8 + c;
        }
        // The trailing checks apply only when the complete flag is set, even if incomplete_
        // allowed an early stop.
        if (!t_.complete) return "";
        if (pos != main_.size()) return "bytes after the end marker";
        // The chunk read size is the largest compressed body plus its 8-byte head, so bodies of
        // 100 and 130 need 138. With no chunks it must be 8, and the chunk size must be 0.
        if (t_.chunkReadSize != largestC + 8 || t_.chunkSize != largestU) return "chunk maxima";
        if (t_.rowCount != rowsRead_) return "row count differs from the blocks";
        return checkSizeTable();
    }

    std::string checkSizeTable() {
        // For each set in set order, the size table holds n compressed maxima, then n decoded
        // maxima.
        const std::uint8_t* sizes = &main_[29];
        for (std::size_t g = 0; g < t_.sets.size(); ++g) {
            const std::size_t n = t_.sets[g].size();
            for (std::size_t i = 0; i < n; ++i) {
                if (le32(sizes + 4 * i) != maxBody_[g][i]) return "size table: compressed";
                if (le32(sizes + 4 * (n + i)) != maxDecoded_[g][i]) return "size table: decoded";
            }
            sizes += 8 * n;
            // The blocks must use up the set file exactly.
            if (nextOffset_[g] != setFiles_[g].size()) return "column-set file has extra bytes";
        }
        return "";
    }

    std::string readRecord(const std::uint8_t* record) {
        const std::uint32_t rows = le32(record);
        // Only the last block may hold fewer than rowsPerBlock rows. With 4 rows per block, 10
        // rows must be stored as 4, 4, 2.
        if (rows == 0 || rows > t_.rowsPerBlock) return "bad row count";
        if (lastShortBlock_) return "a short block is not the last";
        lastShortBlock_ = rows < t_.rowsPerBlock;
        rowsRead_ += rows;
        std::size_t at = 4;
        for (std::size_t g = 0; g < t_.sets.size(); ++g) {
            if (std::string e = readPart(g, record + at, rows); !e.empty()) {
                return "set " + std::to_string(g) + ": " + e;
            }
            at += partSize(t_.sets[g]);
        }
        return "";
    }

    std::string readPart(std::size_t g, const std::uint8_t* part, std::uint32_t rows) {
        const auto& set = t_.sets[g];
        const Counts counts = countsOf(set);
        const std::size_t tcount = set.size();
        const std::uint64_t head = le64(part);
        // The top bit chooses how size entries are read. When set, each entry is that column's
        // extent length. Otherwise it is the column's end relative to the block offset. With
        // offset 1000 and entries 30 and 50, the ends are 1030 and 1080 in the first case, 1030
        // and 1050 in the second.
        const bool sizes = head >> 63;
        const std::uint64_t offset = head & ~(1ull << 63);
        t_.sizesFormBlocks += sizes;
        // A set's blocks lie back to back in its file.
        if (offset != nextOffset_[g]) return "block offset is not where the last block ended";
        const std::uint8_t* table = part + 8;
        const std::uint8_t* keyStats = table + 4 * tcount;
        const std::uint8_t* numStats = keyStats + 8 * counts.keys;
        const std::uint8_t* textStats = numStats + 16 * counts.numbers;
        const std::uint8_t* missing = textStats + 164 * counts.texts;
        const std::uint8_t* nan = missing + tcount;
        const std::vector<std::uint8_t>& file = setFiles_[g];
        std::uint64_t start = offset;
        std::uint32_t key = 0, number = 0, text = 0;
        for (std::size_t c = 0; c < tcount; ++c) {
            const std::uint32_t entry = le32(table + 4 * c);
            const std::uint64_t end = sizes ? start + entry : offset + entry;
            // An extent is a 4-byte checksum followed by a body of at least one byte.
            if (end < start + 5 || end > file.size()) return "column extent out of the file";
            const std::uint8_t* body = &file[start + 4];
            const std::size_t bodySize = end - start - 4;
            if (cgel::blockChecksum(body, bodySize) != le32(&file[start])) return "column checksum";
            // Compressed maxima come from the largest body seen. Key and number decoded maxima are
            // fixed at a full block, while text decoded maxima are the largest body actually seen.
            maxBody_[g][c] = std::max(maxBody_[g][c], std::uint32_t(bodySize));
            std::string decoded;
            if (!unsnappy(body, bodySize, decoded)) return "column does not decode";
            const DirEntry& e = set[c];
            ColumnValues& out = t_.columns[e.position];
            const bool flag = missing[c] != 0;
            if (missing[c] > 1) return "missing flag not 0/1";
            std::string err;
            if (e.type == 'K') {
                err = checkKeys(e, decoded, rows, keyStats + 8 * key++, flag, out);
                maxDecoded_[g][c] = 4 * t_.rowsPerBlock;
            } else if (e.type == 'F') {
                // The NaN flags are indexed by the column's place among the numbers, not among all
                // columns.
                err = checkNumbers(decoded, rows, numStats + 16 * number, flag, nan[number], out);
                ++number;
                maxDecoded_[g][c] = 8 * t_.rowsPerBlock;
            } else {
                err = checkTexts(decoded, rows, textStats + 164 * text++, flag, out);
                maxDecoded_[g][c] = std::max(maxDecoded_[g][c], std::uint32_t(decoded.size()));
            }
            if (!err.empty()) return "column " + std::to_string(c) + ": " + err;
            // The next column starts where this one ended, and after the last column nextOffset_
            // holds the block's end.
            start = end;
        }
        nextOffset_[g] = start;
        return "";
    }

    std::string checkKeys(const DirEntry& e, const std::string& decoded, std::uint32_t rows,
                          const std::uint8_t* stats, bool flag, ColumnValues& out) {
        if (decoded.size() % 4 != 0) return "key body not whole words";
        // The extra word and the 256 spare keys give the codec room. n goes in as the capacity and
        // comes back as the decoded count, which must equal rows.
        cgel::AlignedBuffer<std::uint32_t> words(decoded.size() / 4 + 1);
        std::memcpy(words.data(), decoded.data(), decoded.size());
        cgel::AlignedBuffer<std::uint32_t> keys(rows + 256);
        // Kind 1 (unsorted) uses codec 0, and the other kinds use codec 1.
        auto codec = cgel::makeIntegerCodec(e.kind == 1 ? 0 : 1);
        std::size_t n = keys.size();
        if (codec->decode(words.data(), decoded.size() / 4, keys.data(), n) !=
                cgel::CodecStatus::kOk ||
            n != rows) {
            return "key codec";
        }
        // Reversing the decoded order of descending keys gives row order.
        if (e.kind == 3) std::reverse(keys.data(), keys.data() + n);
        std::uint32_t lo = 0xFFFFFFFF, hi = 0;
        bool any = false, anyMissing = false;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t k = keys[i];
            out.words.push_back(k);
            // Both 0xFFFFFFFE and 0xFFFFFFFF count as missing and are left out of the min/max.
            if (k >= 0xFFFFFFFE) {
                anyMissing = true;
                continue;
            }
            any = true;
            lo = std::min(lo, k);
            hi = std::max(hi, k);
        }
        // When every key is missing, min and max are both all ones.
        if (!any) lo = hi = 0xFFFFFFFF;
        if (le32(stats) != lo || le32(stats + 4) != hi) return "key min/max";
        if (flag != anyMissing) return "key missing flag";
        return "";
    }

    std::string checkNumbers(const std::string& decoded, std::uint32_t rows,
                             const std::uint8_t* stats, bool flag, std::uint8_t nanFlag,
                             ColumnValues& out) {
        if (decoded.size() != 8 * std::size_t(rows)) return "number body size";
        bool any = false, anyMissing = false, anyNaN = false;
        double lo = 0, hi = 0;
        for (std::size_t i = 0; i < rows; ++i) {
            const std::uint64_t bits = le64(reinterpret_cast<const std::uint8_t*>(&decoded[8 * i]));
            out.words.push_back(bits);
            double v;
            std::memcpy(&v, &bits, 8);
            // The all-ones pattern is tested before isnan, so it counts as missing rather than
            // NaN. Other NaNs are left out of the min/max. Infinities take part.
            if (bits == ~0ull) {
                anyMissing = true;
            } else if (std::isnan(v)) {
                anyNaN = true;
            } else if (!any) {
                lo = hi = v;
                any = true;
            } else {
                // std::min and std::max keep the first of two equal values, so rows 0.0 then -0.0
                // give a minimum with the bits of +0.
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        }
        // When there is no ordinary number, both stored bounds must be all ones.
        std::uint64_t loBits = ~0ull, hiBits = ~0ull;
        if (any) {
            std::memcpy(&loBits, &lo, 8);
            std::memcpy(&hiBits, &hi, 8);
        }
        if (le64(stats) != loBits || le64(stats + 8) != hiBits) return "number min/max";
        if (flag != anyMissing || nanFlag != (anyNaN ? 1 : 0)) return "number flags";
        return "";
    }

    std::string checkTexts(const std::string& decoded, std::uint32_t rows,
                           const std::uint8_t* stats, bool flag, ColumnValues& out) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(decoded.data());
        std::size_t pos = 0;
        std::optional<std::u16string> lo, hi;
        bool anyMissing = false;
        for (std::uint32_t r = 0; r < rows; ++r) {
            std::optional<std::u16string> text;
            if (!readText(data, decoded.size(), pos, text)) return "text value cut";
            out.texts.push_back(text);
            if (!text) {
                anyMissing = true;
                continue;
            }
            // Bounds use at most 40 units. For a longer text, the last unit of high is raised by
            // one and the last unit of low is lowered by one, so the cut bounds still enclose the
            // full text.
            std::u16string low = text->substr(0, 40), high = low;
            if (text->size() > 40) {
                high.back() = char16_t(high.back() + 1);
                low.back() = char16_t(low.back() - 1);
            }
            if (!lo || low < *lo) lo = low;
            if (!hi || high > *hi) hi = high;
        }
        if (pos != decoded.size()) return "bytes after the last text";
        std::uint8_t expected[164] = {};
        // When every text is missing, both halves are the empty form, 0x80 followed by zeros.
        expectedHalf(lo.value_or(u""), expected);
        expectedHalf(hi.value_or(u""), expected + 82);
        if (std::memcmp(expected, stats, 164) != 0) return "text statistics";
        if (flag != anyMissing) return "text missing flag";
        return "";
    }

    QString name_;
    ReadTable& t_;
    bool incomplete_;
    std::vector<std::uint8_t> main_;
    std::vector<std::vector<std::uint8_t>> setFiles_;
    std::vector<std::uint64_t> nextOffset_;
    std::vector<std::vector<std::uint32_t>> maxBody_;
    std::vector<std::vector<std::uint32_t>> maxDecoded_;
    std::size_t recordSize_ = 0;
    std::uint64_t rowsRead_ = 0;
    bool lastShortBlock_ = false;
};

}  // namespace

// Clears the table first, so earlier contents never mix with this read. Returns "" on success.
// Otherwise it returns the first failure, prefixed with where it happened, such as "block 3: set
// 0: column 2: key min/max".
std::string readTable(const QString& mainFile, ReadTable& table, bool incomplete) {
    table = ReadTable{};
    return TableReader(mainFile, table, incomplete).run();
}

}  // namespace cgeltest
