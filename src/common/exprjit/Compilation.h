// Compilation: the front end of one compile, shared by every product of the compiler (a row
// function, a block filter, a filter's interval analysis).
//
// Owns the compile's zone and diagnostics; `build` parses the text in the context, sends the tree
// dumps the options ask for and runs the optimiser. The tree and the per-compile variable records
// live in the zone until the Compilation is destroyed; names view the text and the context, which
// must outlive it.
//
// One object per compile; not thread-safe. Throws std::bad_alloc when memory runs out (the
// public compile functions turn it into kErrorNoMemory).
#pragma once

#include <cstdint>
#include <new>
#include <string_view>

#include "common/exprjit/Diagnostics.h"
#include "common/exprjit/ExprJit.h"
#include "common/exprjit/SyntaxTree.h"
#include "common/exprjit/Zone.h"

namespace exprjit {

class Compilation {
  public:
    Compilation(const CompilerContext& context, std::string_view text, std::uint32_t options,
                OutputLog* log);
    Compilation(const Compilation&) = delete;
    Compilation& operator=(const Compilation&) = delete;

    // Parses and optimises the text: kErrorOk, or the error's code (kErrorInvalidArgument for a
    // text of 4 GiB or more).
    std::uint32_t build();

    // After a successful build: the optimised program and the number of variable slots it uses.
    BlockNode* program() const { return program_; }
    std::uint32_t slotCount() const { return slotCount_; }
    Diagnostics& diagnostics() { return diagnostics_; }

  private:
    const CompilerContext& context_;
    std::string_view text_;
    Diagnostics diagnostics_;
    Zone zone_;
    BlockNode* program_ = nullptr;
    std::uint32_t slotCount_ = 0;
};

// The whole compile of one generated function: builds the tree of `text` and hands it to
// `generate` (generateFunction, generateBlockFilter), which stores the function in `out`.
// kErrorOk, or the error of either step (kErrorNoMemory when memory runs out).
template <typename Function>
std::uint32_t compileFunction(const CompilerContext& context, std::string_view text,
                              std::uint32_t options, OutputLog* log,
                              std::uint32_t (*generate)(const BlockNode*, std::uint32_t,
                                                        Diagnostics&, Function*),
                              Function* out) {
    try {
        Compilation compilation(context, text, options, log);
        if (std::uint32_t error = compilation.build()) return error;
        return generate(compilation.program(), compilation.slotCount(), compilation.diagnostics(),
                        out);
    } catch (const std::bad_alloc&) {
        return kErrorNoMemory;
    }
}

}  // namespace exprjit
