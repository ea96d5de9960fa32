// ContextBody: the shared body of a CompilerContext.
//
// Reference-counted; a body whose count is 1 is changed in place, a shared one is cloned first
// (copy-on-write, see CompilerContext). The process-wide empty body is never changed and never
// freed. The body owns its symbols and the bytes of their names.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "common/exprjit/Symbol.h"

namespace exprjit {

struct ContextBody {
    std::atomic<std::uint32_t> references{1};
    SymbolTable symbols;
    // Owned records; a symbol's name views the string kept beside it.
    struct Entry {
        std::string name;
        Symbol symbol;
    };
    std::vector<std::unique_ptr<Entry>> entries;

    const Symbol* find(std::string_view name, std::uint32_t hash) const {
        return symbols.find(name, hash);
    }
    // Adds a copy of `symbol` under `name`; throws std::bad_alloc when memory runs out (the body is
    // unchanged then).
    void add(std::string_view name, const Symbol& symbol);
};

}  // namespace exprjit
