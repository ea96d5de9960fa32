#include "functions/EngineText.h"

#include <algorithm>

#include "host/RowBuffer.h"
#include "host/Utf8.h"

namespace enginetext {

namespace {

constexpr char kNullMarker = '\xFF';
constexpr char kSurrogateLead = '\xED';  // U+D000 to U+DFFF, lone surrogates included

// The characters of a text: the text itself, or a copy in `storage` without markers.
const std::string& characters(const std::string& text, std::string& storage) {
    if (isPlain(text)) return text;
    storage = text;
    storage.erase(std::remove(storage.begin(), storage.end(), kNullMarker), storage.end());
    return storage;
}

bool isContinuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The UTF-16 units of the character that starts at text[i] (two for a pair, else the second is
// 0); an empty pair at the end of the text.
struct Units {
    unsigned first = 0;
    unsigned second = 0;
};

Units unitsAt(const std::string& text, std::size_t i) {
    Units units;
    if (i >= text.size()) return units;
    std::size_t end = i + 1;
    while (end < text.size() && isContinuation(text[end])) ++end;
    char16_t decoded[2] = {0, 0};
    utf8ToUtf16(text.data() + i, end - i, decoded, LoneSurrogates::Keep);
    // Every character sorts after the end of a text, the NUL character included.
    units.first = decoded[0] + 1u;
    units.second = decoded[1];
    return units;
}

// A lone high surrogate's 3-byte sequence (ED A0..AF xx) at the end of `text`.
bool endsWithHighSurrogate(const std::string& text) {
    const std::size_t n = text.size();
    return n >= 3 && static_cast<unsigned char>(text[n - 3]) == 0xED &&
           (static_cast<unsigned char>(text[n - 2]) & 0xF0) == 0xA0;
}

// A lone low surrogate's 3-byte sequence (ED B0..BF xx) at the start of `text`.
bool startsWithLowSurrogate(const std::string& text) {
    return text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xED &&
           (static_cast<unsigned char>(text[1]) & 0xF0) == 0xB0;
}

}  // namespace

const std::string& nullText() {
    static const std::string text(1, kNullMarker);
    return text;
}

std::string fromQString(const QString& text) {
    if (text.isNull()) return nullText();
    // Qt's conversion is the faster one, and the same for a text without surrogates.
    const auto surrogate = [](QChar c) { return c.isSurrogate(); };
    if (std::none_of(text.begin(), text.end(), surrogate)) return text.toStdString();
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    appendUtf16AsUtf8(reinterpret_cast<const char16_t*>(text.utf16()),
                      static_cast<std::size_t>(text.size()), out, LoneSurrogates::Keep);
    return out;
}

QString toQString(const std::string& text) {
    if (isNull(text)) return QString();
    std::string storage;
    const std::string& bytes = characters(text, storage);
    // Qt's conversion is the faster one, and the same for a text without the lead byte of a
    // surrogate's sequence.
    if (bytes.find(kSurrogateLead) == std::string::npos)
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QString result(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    const std::size_t units =
        utf8ToUtf16(bytes.data(), bytes.size(), reinterpret_cast<char16_t*>(result.data()),
                    LoneSurrogates::Keep);
    result.truncate(static_cast<qsizetype>(units));
    return result;
}

void assignUtf16(std::string& out, const char16_t* units, std::size_t count, bool missing) {
    out.clear();
    if (missing) {
        out.push_back(kNullMarker);
        return;
    }
    appendUtf16AsUtf8(units, count, out, LoneSurrogates::Keep);
}

const void* store(RowBuffer& buffer, const std::string& text) {
    if (isNull(text)) return buffer.bytesFromQString(QString());
    if (!isPlain(text)) return buffer.bytesFromQString(toQString(text));
    return buffer.bytesFromUtf8(text.data(), text.size(), LoneSurrogates::Keep);
}

std::string concatenate(const std::string& a, const std::string& b) {
    if (isNull(a)) return isNull(b) ? nullText() : b;
    if (isNull(b)) return a;
    if (!isPlain(a) || !isPlain(b)) return fromQString(toQString(a) + toQString(b));
    // Two halves of a surrogate pair meet: the pair becomes one 4-byte character, as it is in
    // the UTF-8 of the joined QString.
    if (endsWithHighSurrogate(a) && startsWithLowSurrogate(b)) {
        const std::string pair = a.substr(a.size() - 3) + b.substr(0, 3);
        std::string joined = a.substr(0, a.size() - 3);
        joined += fromQString(toQString(pair));
        joined.append(b, 3, std::string::npos);
        return joined;
    }
    return a + b;
}

int compare(const std::string& a, const std::string& b) {
    std::string storageA, storageB;
    const std::string& x = characters(a, storageA);
    const std::string& y = characters(b, storageB);
    const auto differ = std::mismatch(x.begin(), x.end(), y.begin(), y.end());
    auto i = static_cast<std::size_t>(differ.first - x.begin());
    if (i == x.size() && i == y.size()) return 0;
    // The bytes before i are equal, so both texts have a character starting where x's
    // character around i starts; UTF-8 byte order differs from UTF-16 order only above U+FFFF,
    // so the two characters are compared by their UTF-16 units.
    while (i > 0 && i < x.size() && isContinuation(x[i])) --i;
    const Units ux = unitsAt(x, i);
    const Units uy = unitsAt(y, i);
    if (ux.first != uy.first) return ux.first < uy.first ? -1 : 1;
    if (ux.second != uy.second) return ux.second < uy.second ? -1 : 1;
    return 0;
}

std::size_t utf16Length(const std::string& text) {
    std::size_t units = 0;
    for (const char byte : text) {
        const auto b = static_cast<unsigned char>(byte);
        if (byte == kNullMarker || isContinuation(byte)) continue;
        units += b >= 0xF0 ? 2 : 1;
    }
    return units;
}

}  // namespace enginetext
