// clearUpperVectorState: leaves the upper halves of the vector registers clean.
//
// Library routines (memcpy, memmove) may use 256- and 512-bit registers and return with their
// upper halves in use; on some processors every later SSE instruction then runs far slower
// until the state is cleared. The writer's per-row and per-column paths end with this, so
// neither its own code nor the host's code after it pays that. One instruction; safe from any
// thread.
#pragma once

inline void clearUpperVectorState() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    static const bool hasAvx = __builtin_cpu_supports("avx");
    if (hasAvx) asm volatile("vzeroupper");
#endif
}
