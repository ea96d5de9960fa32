/*
 * Builds the native row function of a program: one scalar function that takes a result pointer and
 * a variable block, whose body the shared scalar emitter fills in and which assembleCode places
 * into executable memory. generateFunction decides once whether SSE4.1 may be used. emitFunction
 * then declares the two pointer arguments and lets the emitter load each variable from the block
 * when asked. It stores back only the written context variables and finally writes the program's
 * value to the result.
 */
#include "common/exprjit/CodeGenerator.h"

#include "common/exprjit/ExpressionEmitter.h"

namespace exprjit {

using namespace asmjit;

namespace {

void emitFunction(x86::Compiler& cc, const BlockNode* program, std::uint32_t slotCount,
                  bool sse41) {
    // The signature must match CompiledExpression::Function, because the entry is later cast to
    // that type; the host convention decides which registers carry the two pointers.
    FuncNode* function = cc.addFunc(FuncSignatureT<void, double*, void*>(CallConvId::kHost));
    x86::Gp result = cc.newIntPtr("pResult");
    x86::Gp variables = cc.newIntPtr("pVariables");
    function->setArg(0, result);
    function->setArg(1, variables);

    ExpressionEmitter emitter(cc, ExpressionEmitter::Lanes::kScalar, sse41, slotCount,
                              [&](const Symbol& symbol, const x86::Vec& reg) {
                                  cc.movsd(reg.as<x86::Xmm>(),
                                           x86::qword_ptr(variables, symbol.offset));
                              });
    const x86::Vec value = emitter.value(program);
    // Only context variables are written back to the block; other written variables never reach
    // memory.
    for (const auto& [symbol, reg] : emitter.writtenVariables())
        if (symbol->isContextVariable)
            cc.movsd(x86::qword_ptr(variables, symbol->offset), reg.as<x86::Xmm>());
    cc.movsd(x86::qword_ptr(result), value.as<x86::Xmm>());
    cc.endFunc();
}

}  // namespace

std::uint32_t generateFunction(const BlockNode* program, std::uint32_t slotCount,
                               Diagnostics& diagnostics, CompiledExpression::Function* out) {
    // The option overrides the processor: with kOptionDisableSSE4_1 the emitter gets false even on
    // a machine that has SSE4.1.
    const bool sse41 = !diagnostics.wants(kOptionDisableSSE4_1) && hostHasSSE4_1();
    void* entry = nullptr;
    const std::uint32_t error = assembleCode(
        diagnostics, [&](x86::Compiler& cc) { emitFunction(cc, program, slotCount, sse41); },
        &entry);
    // On failure `out` is left untouched.
    if (error == kErrorOk) *out = reinterpret_cast<CompiledExpression::Function>(entry);
    return error;
}

void releaseFunction(CompiledExpression::Function function) {
    releaseCode(reinterpret_cast<void*>(function));
}

}  // namespace exprjit
