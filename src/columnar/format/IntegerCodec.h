// IntegerCodec: the common interface of the key-column codecs, their factory and the
// array rules that their callers follow.
//
// A codec turns an array of unsigned 32-bit integers into a stream of 32-bit words and back.
// The stream describes its own length: decoding needs the exact word count of the stream and
// finds the integer count from it. Decoders take untrusted input: a stream that does not
// parse, or whose counts exceed the input or the destination, gives kCorrupted; nothing is
// ever read or written outside the given arrays.
//
// Arrays: input and output pointers must be 16-byte aligned (the stream's padding words are
// placed relative to a 16-byte boundary); other pointers give kMisaligned. Callers allocate
// their arrays with AlignedBuffer (128-byte aligned) and round the length of a column array up
// to a multiple of 32 entries (columnArrayEntries), and give an encoder a capacity of
// encodeCapacityWords(rows).
//
// A codec object keeps scratch buffers between calls and is not thread-safe; give each thread
// its own. Its output depends only on the input of the call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "columnar/format/BitPacking.h"

namespace cgel {

enum class CodecStatus {
    kOk,
    kOutputTooSmall,  // encode: the stream does not fit in the given capacity
    kCorrupted,       // decode: the stream does not parse or does not fit the destination
    kMisaligned,      // a pointer is not 16-byte aligned
};

const char* codecStatusText(CodecStatus status);

class IntegerCodec {
  public:
    virtual ~IntegerCodec() = default;

    // Encodes n integers. On entry `words` is the capacity of `out` in words, on success the
    // number of words written. kOutputTooSmall leaves the contents of `out` unspecified.
    virtual CodecStatus encode(const std::uint32_t* in, std::size_t n, std::uint32_t* out,
                               std::size_t& words) = 0;

    // Decodes a stream of exactly `words` words. On entry `n` is the capacity of `out` in
    // integers, on success the number of integers decoded.
    virtual CodecStatus decode(const std::uint32_t* in, std::size_t words, std::uint32_t* out,
                               std::size_t& n) = 0;

    virtual const char* name() const = 0;
};

// Which codec the factory makes.
enum class CodecType : int {
    kKey = 0,        // KeyCodec, for unsorted key columns
    kSortedKey = 1,  // SortedKeyCodec, for ascending and descending key columns
};

// Creates a KeyCodec (argument 0) or a SortedKeyCodec (argument 1); null for any other value.
std::unique_ptr<IntegerCodec> makeIntegerCodec(int type, SimdPath path = bestSimdPath());

// The alignment of every array handed to a codec by the writer and the reader.
constexpr std::size_t kArrayAlignment = 128;
// Column arrays hold a multiple of this many entries.
constexpr std::size_t kArrayGranule = 32;

inline std::size_t roundUp(std::size_t n, std::size_t granule) {
    return (n + granule - 1) / granule * granule;
}
// Entries of the array that holds one key or number column of a block of `rows` rows.
inline std::size_t columnArrayEntries(std::size_t rows) {
    return roundUp(rows, kArrayGranule);
}
// The capacity the writer gives an encoder for a block of `rows` integers: always enough.
inline std::size_t encodeCapacityWords(std::size_t rows) {
    return roundUp(2 * rows, kArrayGranule);
}
// A capacity that is enough for any input of n integers with either codec (for inputs whose
// size is not a writer's block size).
std::size_t maxEncodedWords(std::size_t n);

inline bool isAligned16(const void* p) {
    return (reinterpret_cast<std::uintptr_t>(p) & 15) == 0;
}

// An owning, 128-byte aligned array of T, zero-initialised, with a length rounded up to
// kArrayGranule entries. Move-only. An allocation failure leaves it empty (data() null).
template <class T>
class AlignedBuffer {
  public:
    AlignedBuffer() = default;
    explicit AlignedBuffer(std::size_t n) { resize(n); }
    AlignedBuffer(AlignedBuffer&& other) noexcept : data_(other.data_), size_(other.size_) {
        other.data_ = nullptr;
        other.size_ = 0;
    }
    AlignedBuffer& operator=(AlignedBuffer&& other) noexcept {
        if (this != &other) {
            std::free(data_);
            data_ = other.data_;
            size_ = other.size_;
            other.data_ = nullptr;
            other.size_ = 0;
        }
        return *this;
    }
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;
    ~AlignedBuffer() { std::free(data_); }

    // Discards the contents and makes room for at least n entries (all zero). False when the
    // allocation fails; the buffer is then empty.
    bool resize(std::size_t n) {
        std::free(data_);
        data_ = nullptr;
        size_ = 0;
        if (n > SIZE_MAX / sizeof(T) / 2) return false;
        size_ = roundUp(n == 0 ? 1 : n, kArrayGranule);
        data_ = static_cast<T*>(
            std::aligned_alloc(kArrayAlignment, roundUp(size_ * sizeof(T), kArrayAlignment)));
        if (data_ == nullptr) {
            size_ = 0;
            return false;
        }
        for (std::size_t i = 0; i < size_; ++i) data_[i] = T();
        return true;
    }

    T* data() { return data_; }
    const T* data() const { return data_; }
    std::size_t size() const { return size_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }

  private:
    T* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace cgel
