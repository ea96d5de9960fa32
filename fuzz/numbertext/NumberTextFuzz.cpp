// libFuzzer target of the number readers on any UTF-16 text (the input's bytes taken in
// pairs; the text lies alone in its own buffer so that a read past it shows). Besides
// crashes and reads outside the text it stops when the readers disagree: a text that
// isIntegerText() accepts must read as a whole number (or the missing number), and one that
// isNumberText() accepts strictly must read as a number.
//   build-fuzz/bin/numbertext_fuzz -dict=fuzz/numbertext/numbertext.dict fuzz/numbertext/corpus
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "common/numbertext/NumberText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int count = int(size / 2);
    const std::unique_ptr<char16_t[]> text(new char16_t[std::size_t(count)]);
    for (int i = 0; i < count; ++i) {
        text[std::size_t(i)] = char16_t(data[2 * i] | data[2 * i + 1] << 8);
    }
    bool ok = false;
    const double value = parseNumberText(text.get(), count, ok);

    for (const bool strict : {false, true}) {
        const bool integer = isIntegerText(text.get(), count, strict);
        if (strict && integer && (!ok || (std::isfinite(value) && value != std::floor(value))))
            std::abort();
        const bool number = isNumberText(text.get(), count, strict, u'.', u',');
        if (strict && number && !ok) std::abort();
        isNumberText(text.get(), count, strict, u',', u'.');
    }
    return 0;
}
