// benchRows: how many rows a benchmark runs over. The environment variable
// QUINDARA_BENCH_ROWS (a positive whole number) overrides the benchmark's own default, so that
// scripts/bench.sh --quick can run the same programs on fewer rows.
#pragma once

#include <cstdint>
#include <cstdlib>

inline std::int64_t benchRows(std::int64_t fallback) {
    const char* text = std::getenv("QUINDARA_BENCH_ROWS");
    if (!text || !*text) return fallback;
    char* end = nullptr;
    const long long rows = std::strtoll(text, &end, 10);
    return rows > 0 && *end == '\0' ? std::int64_t(rows) : fallback;
}
