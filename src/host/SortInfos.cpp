/*
 * Converts one sort key to and from its five stored bytes, column index first, order code last.
 */
#include "host/SortInfos.h"

#include "host/LittleEndian.h"

void SortInfos::write(const Key& key, std::uint8_t* dst) {
    storeLE32(dst, static_cast<std::uint32_t>(key.column));
    dst[4] = key.order;
}

SortInfos::Key SortInfos::read(const std::uint8_t* src) {
    return Key{static_cast<std::int32_t>(loadLE32(src)), src[4]};
}
