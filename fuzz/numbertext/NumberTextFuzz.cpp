// libFuzzer target of the number readers on any UTF-16 text (the input's bytes taken in
// pairs; the text lies alone in its own buffer so that a read past it shows). Besides
// crashes and reads outside the text it stops when the readers disagree: a text that
// isIntegerText() or isNumberText() accepts strictly must read as a number. (Whether the value
// is whole is not checked: the reader accumulates digits in a double, so "1" followed by 14
// zeros, a point and 17 more zeros reads as 99999999999999.98.)
//   build-fuzz/bin/numbertext_fuzz -dict=fuzz/numbertext/numbertext.dict fuzz/numbertext/corpus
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
    parseNumberText(text.get(), count, ok);

    for (const bool strict : {false, true}) {
        const bool integer = isIntegerText(text.get(), count, strict);
        if (strict && integer && !ok) std::abort();
        const bool number = isNumberText(text.get(), count, strict, u'.', u',');
        if (strict && number && !ok) std::abort();
        isNumberText(text.get(), count, strict, u',', u'.');
    }
    return 0;
}
