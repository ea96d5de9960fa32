#include "host/CsvRecordReader.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t kBlockSize = 1 << 20;
// Bytes after the data that the vector scans may read.
constexpr std::size_t kPadding = 64;

std::size_t findFieldEndSse2(const char* p, std::size_t size, char delimiter) {
    const __m128i d = _mm_set1_epi8(delimiter);
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    for (std::size_t i = 0; i < size; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, d), _mm_cmpeq_epi8(v, lf)),
                                         _mm_cmpeq_epi8(v, cr));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
        if (mask) return std::min(size, i + static_cast<std::size_t>(__builtin_ctz(mask)));
    }
    return size;
}

__attribute__((target("avx2"))) std::size_t findFieldEndAvx2(const char* p, std::size_t size,
                                                             char delimiter) {
    const __m256i d = _mm256_set1_epi8(delimiter);
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i cr = _mm256_set1_epi8('\r');
    for (std::size_t i = 0; i < size; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const __m256i hit =
            _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, d), _mm256_cmpeq_epi8(v, lf)),
                            _mm256_cmpeq_epi8(v, cr));
        const unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(hit));
        if (mask) return std::min(size, i + static_cast<std::size_t>(__builtin_ctz(mask)));
    }
    return size;
}

}  // namespace

bool csvDelimiter(const QString& attribute, char& delimiter) {
    if (attribute.isEmpty()) {
        delimiter = ',';
        return true;
    }
    const char16_t c = attribute.at(0).unicode();
    if (attribute.size() != 1 || c > 0x7F || c == '"' || c == '\n' || c == '\r') return false;
    delimiter = static_cast<char>(c);
    return true;
}

bool CsvRecordReader::open(const QString& fileName, char delimiter, QString* error) {
    delimiter_ = delimiter;
    __builtin_cpu_init();
    findFieldEnd_ = __builtin_cpu_supports("avx2") ? &findFieldEndAvx2 : &findFieldEndSse2;
    buffer_.assign(kBlockSize + kPadding, 0);
    pos_ = end_ = 0;
    eof_ = false;
    file_.setFileName(fileName);
    const bool opened = fileName == QLatin1String("-") ? file_.open(stdin, QIODevice::ReadOnly)
                                                       : file_.open(QIODevice::ReadOnly);
    if (!opened) {
        if (error) *error = file_.errorString();
        return false;
    }
    size_ = fileName == QLatin1String("-") ? 0 : file_.size();
    return true;
}

bool CsvRecordReader::refill() {
    if (eof_) return false;
    // Keep the unconsumed bytes (a record cut by the end of the block) at the front.
    const std::size_t kept = end_ - pos_;
    if (pos_ > 0) std::memmove(buffer_.data(), buffer_.data() + pos_, kept);
    pos_ = 0;
    end_ = kept;
    std::size_t capacity = buffer_.size() - kPadding;
    if (kept == capacity) {  // one record longer than the buffer
        capacity *= 2;
        buffer_.resize(capacity + kPadding, 0);
    }
    const qint64 n = file_.read(buffer_.data() + end_, static_cast<qint64>(capacity - end_));
    if (n <= 0) {
        eof_ = true;
        return false;
    }
    end_ += static_cast<std::size_t>(n);
    std::memset(buffer_.data() + end_, 0, kPadding);
    return true;
}

CsvRecordReader::Status CsvRecordReader::next() {
    recordLine_ = line_;
    if (pos_ == end_ && !refill()) return Status::End;
    for (;;) {
        switch (parse()) {
            case Parse::Record:
                return Status::Record;
            case Parse::Error:
                return Status::Error;
            case Parse::NeedMore:
                // The record runs past the bytes read so far: read more and parse it again
                // (at the end of the input, parse() takes the end as the record's end).
                refill();
                break;
        }
    }
}

CsvRecordReader::Parse CsvRecordReader::parse() {
    fields_.clear();
    unescaped_.clear();
    unescapedFields_.clear();
    const char* const base = buffer_.data();
    const std::size_t end = end_;
    std::size_t p = pos_;
    long long lines = 0;  // line breaks inside quoted fields
    for (;;) {
        Field field;
        field.quoted = p < end && base[p] == '"';
        if (field.quoted) {
            ++p;
            std::size_t start = p;
            bool escaped = false;
            std::size_t escapedAt = 0;
            for (;;) {
                const void* quote = std::memchr(base + p, '"', end - p);
                const std::size_t q =
                    quote ? static_cast<std::size_t>(static_cast<const char*>(quote) - base) : end;
                lines += std::count(base + p, base + q, '\n');
                if (q == end || q + 1 == end) {
                    if (!eof_) return Parse::NeedMore;  // the quote may be doubled or missing
                    if (q == end) {
                        error_ = QStringLiteral("unterminated quoted field (opened on line %1)")
                                     .arg(recordLine_);
                        return Parse::Error;
                    }
                }
                if (q + 1 < end && base[q + 1] == '"') {
                    // A doubled quote: the field's text goes to the unescaped copy.
                    if (!escaped) {
                        escaped = true;
                        escapedAt = unescaped_.size();
                    }
                    unescaped_.append(base + start, q + 1 - start);
                    p = q + 2;
                    start = p;
                    continue;
                }
                if (escaped) {
                    unescaped_.append(base + start, q - start);
                    field.data = nullptr;
                    field.size = unescaped_.size() - escapedAt;
                    unescapedFields_.push_back(fields_.size());
                    // The offset waits in `data` until the copy stops growing.
                    field.data = reinterpret_cast<const char*>(escapedAt);
                } else {
                    field.data = base + start;
                    field.size = q - start;
                }
                p = q + 1;
                break;
            }
            if (p < end && base[p] != delimiter_ && base[p] != '\n' && base[p] != '\r') {
                error_ = QStringLiteral("unexpected character after a closing quote");
                return Parse::Error;
            }
        } else {
            const std::size_t n = findFieldEnd_(base + p, end - p, delimiter_);
            field.data = base + p;
            field.size = n;
            p += n;
        }
        fields_.push_back(field);
        if (p == end) {
            if (!eof_) return Parse::NeedMore;
            break;  // the input ends the record
        }
        const char c = base[p++];
        if (c == delimiter_) continue;
        if (c == '\r') {
            if (p == end && !eof_) return Parse::NeedMore;  // a LF may follow
            if (p < end && base[p] == '\n') ++p;
        }
        ++lines;  // the record's own line break
        break;
    }
    for (std::size_t i : unescapedFields_)
        fields_[i].data = unescaped_.data() + reinterpret_cast<std::size_t>(fields_[i].data);
    line_ += lines;
    consumed_ += static_cast<qint64>(p - pos_);
    pos_ = p;
    return Parse::Record;
}
