// asmjit's three debugging hooks, defined here rather than taken from the library archive.
//
// The archive's own definitions sit in an object that was not built as position-independent
// code (it reads `stderr` through a direct relocation), so a shared library that links them
// (the plug-in) cannot be built. Defining the hooks in every binary that uses the compiler keeps
// that object out of the link; the behaviour is the library's: messages to standard error, an
// abort on a failed assertion.
#include <asmjit/core.h>

#include <cstdio>
#include <cstdlib>

ASMJIT_BEGIN_NAMESPACE
namespace DebugUtils {

const char* errorAsString(Error err) noexcept {
    static thread_local char text[32];
    std::snprintf(text, sizeof text, "asmjit error %u", static_cast<unsigned>(err));
    return text;
}

void debugOutput(const char* str) noexcept {
    std::fputs(str, stderr);
}

void assertionFailed(const char* file, int line, const char* msg) noexcept {
    std::fprintf(stderr, "[asmjit] Assertion failed at %s (line %d):\n[asmjit] %s\n", file, line,
                 msg);
    std::abort();
}

}  // namespace DebugUtils
ASMJIT_END_NAMESPACE
