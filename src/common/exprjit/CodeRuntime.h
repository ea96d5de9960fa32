// The process-wide code runtime of the compiler and the one way generated code enters it.
//
// One asmjit JitRuntime, created on first use and never destroyed (so that code released during
// static destruction still finds it). `assembleCode` runs an emitter on a fresh x86::Compiler,
// finalises it (register allocation) and copies the machine code into executable memory; the
// first function the emitter adds is the entry point. Adding and releasing code is thread-safe
// (the runtime's allocator locks); each assembly uses only its own state.
#pragma once

#include <asmjit/x86.h>

#include <functional>

#include "common/exprjit/Diagnostics.h"

namespace exprjit {

// Builds one piece of code with `emit` and stores the address of its first function in `out`:
// kErrorOk, or kErrorNoMemory when asmjit reported an error or the code could not be placed.
// With kOptionDebugMachineCode the listing goes to the diagnostics' log.
std::uint32_t assembleCode(Diagnostics& diagnostics,
                           const std::function<void(asmjit::x86::Compiler&)>& emit, void** out);

// Gives code made by assembleCode back to the runtime.
void releaseCode(void* entry);

// Whether this processor has SSE4.1 (the rounding instruction), and AVX2.
bool hostHasSSE4_1();
bool hostHasAVX2();

}  // namespace exprjit
