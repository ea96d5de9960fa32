// RowCheck: reads every value of a row the way a consumer would, so that a value pointing
// outside its buffer shows under AddressSanitizer and a text placed at an odd address stops
// the run. Header-only helper of the fuzz harnesses.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "host/OneRow.h"
#include "host/TextValue.h"

// A sum of every byte read, so that the reads cannot be left out.
inline std::uint64_t checkRow(const OneRow& row) {
    std::uint64_t sum = 0;
    for (int i = 0; i < row.numberOfColumns(); ++i) {
        const MetaInfo& meta = row.getMetaType(i);
        if (meta.isNumber()) {
            std::uint64_t bits;
            std::memcpy(&bits, row.col(i), sizeof bits);
            sum += bits;
        } else if (meta.isKey()) {
            sum += row.colAsKey(i);
        } else {
            const textvalue::View text = row.colAsTextView(i);
            if (text.missing) continue;
            if (reinterpret_cast<std::uintptr_t>(text.units) % 2 != 0) std::abort();
            for (std::uint32_t u = 0; u < text.count; ++u) sum += text.units[u];
        }
    }
    return sum;
}

// Keeps a value the compiler would otherwise drop with the reads that made it.
inline void keep(std::uint64_t value) {
    __asm__ volatile("" : : "g"(value) : "memory");
}
