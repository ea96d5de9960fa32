/*
 * Packs a column meta type into 5 bytes and back: one type-code byte, then the format as 32 bits.
 */
#include "host/MetaInfo.h"

#include "host/LittleEndian.h"

void MetaInfo::saveInBuffer(std::uint8_t* dst) const {
    dst[0] = static_cast<std::uint8_t>(type);
    storeLE32(dst + 1, static_cast<std::uint32_t>(format));
}

MetaInfo MetaInfo::loadFromBuffer(const std::uint8_t* src) {
    return MetaInfo(static_cast<char>(src[0]), static_cast<std::int32_t>(loadLE32(src + 1)));
}
