#include "columnar/reader/ReadSupport.h"

#include <snappy.h>

#include "host/FileServices.h"

namespace {

// Bytes one compressed byte can decode to, rounded up (a 3-byte copy tag gives 64 bytes).
constexpr std::size_t kMaxExpansion = 22;

}  // namespace

std::size_t readFully(MyReadFile& file, void* dst, std::size_t n) {
    auto* out = static_cast<char*>(dst);
    std::size_t done = 0;
    while (done < n) {
        const qint64 got = file.read(out + done, qint64(n - done));
        if (got <= 0) break;
        done += std::size_t(got);
    }
    return done;
}

bool announcedLength(const std::uint8_t* body, std::size_t n, std::size_t& length) {
    std::size_t announced = 0;
    if (!snappy::GetUncompressedLength(reinterpret_cast<const char*>(body), n, &announced)) {
        return false;
    }
    if (announced > kMaxExpansion * n) return false;
    length = announced;
    return true;
}
