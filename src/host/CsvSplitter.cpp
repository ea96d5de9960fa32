#include "host/CsvSplitter.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

namespace {

// Bytes after the data that the vector scans may read.
constexpr std::size_t kPadding = 64;

// Bit i set when byte i of the 64 at `p` is the delimiter, a LF or a CR.
std::uint64_t separatorMaskSse2(const char* p, char delimiter) {
    const __m128i d = _mm_set1_epi8(delimiter);
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    std::uint64_t mask = 0;
    for (int i = 0; i < 64; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, d), _mm_cmpeq_epi8(v, lf)),
                                         _mm_cmpeq_epi8(v, cr));
        mask |= std::uint64_t(static_cast<unsigned>(_mm_movemask_epi8(hit))) << i;
    }
    return mask;
}

__attribute__((target("avx2"))) std::uint64_t separatorMaskAvx2(const char* p, char delimiter) {
    const __m256i d = _mm256_set1_epi8(delimiter);
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i cr = _mm256_set1_epi8('\r');
    std::uint64_t mask = 0;
    for (int i = 0; i < 64; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const __m256i hit =
            _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, d), _mm256_cmpeq_epi8(v, lf)),
                            _mm256_cmpeq_epi8(v, cr));
        mask |= std::uint64_t(static_cast<unsigned>(_mm256_movemask_epi8(hit))) << i;
    }
    return mask;
}

bool hasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

// Drops the second quote of every "" pair of a complete quoted field's raw text, in place.
void unescapeInPlace(char* text, std::size_t& size) {
    char* out = text;
    for (const char* in = text; in != text + size; ++in) {
        *out++ = *in;
        if (*in == '"') ++in;
    }
    size = static_cast<std::size_t>(out - text);
}

}  // namespace

CsvSplitter::CsvSplitter() : separatorMask_(hasAvx2() ? &separatorMaskAvx2 : &separatorMaskSse2) {}

void CsvSplitter::loadWindow(const char* base, std::size_t start, std::size_t end) {
    windowBase_ = base;
    windowStart_ = start;
    window_ = separatorMask_(base + start, delimiter_);
    if (end - start < 64) window_ &= (std::uint64_t(1) << (end - start)) - 1;
}

inline std::size_t CsvSplitter::fieldEnd(const char* base, std::size_t p, std::size_t end) {
    if (base != windowBase_ || p < windowStart_ || p - windowStart_ >= 64) loadWindow(base, p, end);
    for (;;) {
        const std::uint64_t rest = window_ >> (p - windowStart_);
        if (rest) return p + static_cast<std::size_t>(__builtin_ctzll(rest));
        p = windowStart_ + 64;
        if (p >= end) return end;
        loadWindow(base, p, end);
    }
}

bool CsvSplitter::open(const QString& fileName, char delimiter, std::size_t blockSize,
                       QString* error) {
    close();
    blockSize_ = std::max<std::size_t>(blockSize, 1);
    delimiter_ = delimiter;
    eof_ = false;
    line_ = 1;
    error_.clear();
    windowBase_ = nullptr;
    file_.setFileName(fileName);
    const bool standardInput = fileName == QLatin1String("-");
    const bool opened =
        standardInput ? file_.open(stdin, QIODevice::ReadOnly) : file_.open(QIODevice::ReadOnly);
    if (!opened) {
        if (error) *error = file_.errorString();
        return false;
    }
    size_ = standardInput ? 0 : file_.size();
    return true;
}

void CsvSplitter::close() {
    if (file_.isOpen()) file_.close();
}

bool CsvSplitter::refill(Block& to, const Block& from) {
    windowBase_ = nullptr;  // the bytes move
    const std::size_t kept = from.end - from.pos;
    std::size_t capacity = std::max(to.bytes.size(), blockSize_ + kPadding) - kPadding;
    while (kept >= capacity) capacity *= 2;  // one record longer than the block
    if (to.bytes.size() < capacity + kPadding) to.bytes.resize(capacity + kPadding);
    // The bytes not yet split (a record cut by the end of the block) go to the front.
    if (&to == &from) {
        if (to.pos > 0) std::memmove(to.bytes.data(), to.bytes.data() + to.pos, kept);
    } else if (kept > 0) {
        std::memcpy(to.bytes.data(), from.bytes.data() + from.pos, kept);
    }
    to.pos = 0;
    to.end = kept;
    qint64 n = 0;
    if (!eof_) {
        n = file_.read(to.bytes.data() + kept, static_cast<qint64>(capacity - kept));
        eof_ = n <= 0;
        if (n > 0) to.end += static_cast<std::size_t>(n);
    }
    std::memset(to.bytes.data() + to.end, 0, kPadding);
    return n > 0;
}

CsvSplitter::Result CsvSplitter::needMore(std::vector<Field>& fields, std::size_t first) {
    fields.resize(first);
    return Result::NeedMore;
}

CsvSplitter::Result CsvSplitter::fail(std::vector<Field>& fields, std::size_t first,
                                      const QString& error) {
    fields.resize(first);
    error_ = error;
    return Result::Error;
}

CsvSplitter::Result CsvSplitter::split(Block& block, std::vector<Field>& fields) {
    const std::size_t first = fields.size();
    escaped_.clear();
    char* const base = block.bytes.data();
    const std::size_t end = block.end;
    std::size_t p = block.pos;
    long long lines = 0;  // line breaks inside quoted fields
    for (;;) {
        // The field is written in place, member by member: a Field built aside and copied in
        // is read back as one 16-byte load of two 8-byte stores, which the processor cannot
        // forward and waits for, on every field.
        const bool quoted = p < end && base[p] == '"';
        const char* data;
        std::size_t size;
        if (quoted) {
            ++p;
            const std::size_t start = p;
            bool escaped = false;
            for (;;) {
                const void* quote = std::memchr(base + p, '"', end - p);
                const std::size_t q =
                    quote ? static_cast<std::size_t>(static_cast<const char*>(quote) - base) : end;
                lines += std::count(base + p, base + q, '\n');
                if (q == end || q + 1 == end) {
                    if (!eof_)
                        return needMore(fields, first);  // the quote may be doubled or missing
                    if (q == end)
                        return fail(fields, first,
                                    QStringLiteral("unterminated quoted field (opened on line %1)")
                                        .arg(line_));
                }
                if (q + 1 < end && base[q + 1] == '"') {
                    escaped = true;
                    p = q + 2;
                    continue;
                }
                // The raw text, doubled quotes and all: unescaped once the record is complete.
                if (escaped) escaped_.push_back(fields.size());
                data = base + start;
                size = q - start;
                p = q + 1;
                break;
            }
            if (p < end && base[p] != delimiter_ && base[p] != '\n' && base[p] != '\r')
                return fail(fields, first,
                            QStringLiteral("unexpected character after a closing quote"));
        } else {
            const std::size_t fieldEnd = this->fieldEnd(base, p, end);
            data = base + p;
            size = fieldEnd - p;
            p = fieldEnd;
        }
        Field& field = fields.emplace_back();
        field.data = data;
        field.size = size;
        field.quoted = quoted;
        if (p == end) {
            if (!eof_) return needMore(fields, first);
            break;  // the input ends the record
        }
        const char c = base[p++];
        if (c == delimiter_) continue;
        if (c == '\r') {
            if (p == end && !eof_) return needMore(fields, first);  // a LF may follow
            if (p < end && base[p] == '\n') ++p;
        }
        ++lines;  // the record's own line break
        break;
    }
    for (std::size_t i : escaped_) {
        Field& field = fields[i];
        unescapeInPlace(base + (field.data - base), field.size);
    }
    line_ += lines;
    block.pos = p;
    return Result::Record;
}
