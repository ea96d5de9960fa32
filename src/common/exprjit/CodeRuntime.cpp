/*
 * Owns the single JIT runtime and the path every generated function takes into executable memory.
 * Each call gets a fresh code holder and compiler, an error handler that records asmjit's first
 * error and an optional listing; the result is then placed in the runtime. Releasing code and the
 * processor feature queries go through the same runtime and the host's CPU information.
 */
#include "common/exprjit/CodeRuntime.h"

namespace exprjit {

namespace {

using namespace asmjit;

JitRuntime& runtime() {
    static JitRuntime* instance = new JitRuntime();
    return *instance;
}

// Keeps the first error asmjit reports; generation goes on and is discarded at the end.
class FirstError : public ErrorHandler {
  public:
    void handleError(asmjit::Error error, const char*, BaseEmitter*) override {
        // Later errors are ignored, so the first one is what gets recorded; any error at all
        // discards the code.
        if (first == asmjit::kErrorOk) first = error;
    }
    asmjit::Error first = asmjit::kErrorOk;
};

}  // namespace

std::uint32_t assembleCode(Diagnostics& diagnostics,
                           const std::function<void(x86::Compiler&)>& emit, void** out) {
    JitRuntime& jit = runtime();
    CodeHolder code;
    if (code.init(jit.environment()) != asmjit::kErrorOk) return kErrorNoMemory;
    FirstError errors;
    code.setErrorHandler(&errors);
    StringLogger listing;
    if (diagnostics.wants(kOptionDebugMachineCode)) code.setLogger(&listing);

    x86::Compiler cc(&code);
    emit(cc);
    cc.finalize();
    // An error raised while emitting or during finalize fails the whole piece before anything is
    // added to the runtime.
    if (errors.first != asmjit::kErrorOk) return kErrorNoMemory;

    void* entry = nullptr;
    if (jit.add(&entry, &code) != asmjit::kErrorOk || !entry) return kErrorNoMemory;
    // The listing is sent only after the code was placed successfully.
    if (diagnostics.wants(kOptionDebugMachineCode))
        diagnostics.dump(OutputLog::kMessageMachineCode, listing.data());
    *out = entry;
    return kErrorOk;
}

void releaseCode(void* entry) {
    runtime().release(entry);
}

bool hostHasSSE4_1() {
    return CpuInfo::host().hasFeature(CpuFeatures::X86::kSSE4_1);
}

bool hostHasAVX2() {
    return CpuInfo::host().hasFeature(CpuFeatures::X86::kAVX2);
}

}  // namespace exprjit
