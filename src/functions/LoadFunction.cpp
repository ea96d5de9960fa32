/*
 * Reads a number from the first bytes of a file, honouring UTF-8 and UTF-16LE byte-order marks,
 * and offers it as muparser's load and as a muparserx callback. Both forms expand the name through
 * expandedName and end in readNumberFile. The muparserx callback adds a per-registration cache
 * keyed by the name as written.
 */
#include "functions/LoadFunction.h"

#include <QFile>
#include <memory>
#include <string>
#include <unordered_map>

#include "functions/CLocaleNumber.h"
#include "functions/DateTimeOptions.h"
#include "functions/EngineText.h"
#include "functions/MixedArguments.h"
#include "host/ActionItem.h"

namespace loadfunction {

namespace {

// Read cap: bytes holds one extra place for the terminator, and the UTF-16 buffer holds half the
// cap plus one.
constexpr int kMaxBytes = 40;

// atof's reading, whatever the process locale.
double readNumber(const char* text) {
    return strtodInCLocale(text);
}

// UTF-16 little-endian units as ASCII, up to the first unit that no number can hold.
double readUtf16Number(const unsigned char* bytes, int count) {
    char ascii[kMaxBytes / 2 + 1];
    int length = 0;
    // i + 1 < count drops an odd trailing byte. At most 38 bytes follow the mark, so at most 19
    // units reach ascii, within its 21 places.
    for (int i = 0; i + 1 < count; i += 2) {
        const unsigned unit = bytes[i] | (static_cast<unsigned>(bytes[i + 1]) << 8);
        if (unit == 0 || unit > 0x7F) break;
        ascii[length++] = static_cast<char>(unit);
    }
    ascii[length] = '\0';
    return readNumber(ascii);
}

QString expandedName(const QString& fileName, const DateTimeOptions& options) {
    return options.owner ? options.owner->expandFile(fileName) : fileName;
}

class LoadCallback : public mup::ICallback {
  public:
    LoadCallback(const FunctionEntry& entry, const char* name, const DateTimeOptions& options)
        : mup::ICallback(mup::cmFUNC, name, entry.argumentCount),
          entry_(&entry),
          options_(&options),
          cache_(std::make_shared<Cache>()) {}

    void Eval(mup::ptr_val_type& result, const mup::ptr_val_type* args, int) override {
        const std::string& fileName = mixedargs::text(*this, args, 0);
        // The key is the engine-form name before expansion, so two spellings of one path are read
        // separately; a -1 result is cached too.
        auto cached = cache_->find(fileName);
        if (cached == cache_->end()) {
            const double value =
                readNumberFile(expandedName(enginetext::toQString(fileName), *options_));
            cached = cache_->emplace(fileName, value).first;
        }
        mixedargs::setNumber(*result, cached->second);
    }

    const mup::char_type* GetDesc() const override { return entry_->description; }
    // The copy shares cache_ through the shared_ptr, so every clone of one registration sees the
    // same cache.
    mup::IToken* Clone() const override { return new LoadCallback(*this); }

  private:
    using Cache = std::unordered_map<std::string, double>;

    const FunctionEntry* entry_;
    const DateTimeOptions* options_;
    std::shared_ptr<Cache> cache_;
};

}  // namespace

double readNumberFile(const QString& fileName) {
    QFile file(fileName);
    // An empty name returns -1 without any attempt to open.
    if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly)) return -1.0;
    unsigned char bytes[kMaxBytes + 1];
    const qint64 count = file.read(reinterpret_cast<char*>(bytes), kMaxBytes);
    if (count < 0) return -1.0;
    // count is at most kMaxBytes, so the terminator fits in the extra byte and reading stops at
    // the end of the data.
    bytes[count] = '\0';
    if (count >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        return readNumber(reinterpret_cast<const char*>(bytes + 3));
    if (count >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
        return readUtf16Number(bytes + 2, static_cast<int>(count) - 2);
    return readNumber(reinterpret_cast<const char*>(bytes));
}

double loadNumeric(void* options, const char* fileName) {
    const auto& owner = *static_cast<const DateTimeOptions*>(options);
    return readNumberFile(expandedName(QString::fromUtf8(fileName), owner));
}

mup::ICallback* makeLoadCallback(const FunctionEntry& entry, const char* name,
                                 DateTimeOptions& options) {
    return new LoadCallback(entry, name, options);
}

}  // namespace loadfunction
