#include "functions/EngineText.h"

#include <algorithm>

#include "host/Utf8.h"

namespace enginetext {

namespace {
constexpr char kNullMarker = '\xFF';
}

const std::string& nullText() {
    static const std::string text(1, kNullMarker);
    return text;
}

std::string fromQString(const QString& text) {
    if (text.isNull()) return nullText();
    return text.toStdString();
}

QString toQString(const std::string& text) {
    if (isNull(text)) return QString();
    if (text.find(kNullMarker) == std::string::npos)
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    std::string characters = text;
    characters.erase(std::remove(characters.begin(), characters.end(), kNullMarker),
                     characters.end());
    return QString::fromUtf8(characters.data(), static_cast<qsizetype>(characters.size()));
}

void assignUtf16(std::string& out, const char16_t* units, std::size_t count, bool missing) {
    out.clear();
    if (missing) {
        out.push_back(kNullMarker);
        return;
    }
    appendUtf16AsUtf8(units, count, out);
}

}  // namespace enginetext
