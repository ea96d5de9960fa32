// Symbols of the expression language and the hash table that holds them.
//
// A Symbol is one named thing an expression can refer to: an intrinsic (an entry of the operator
// table), a constant, a variable (a byte offset into the caller's data block, or a variable
// declared with `var` inside the expression) or a function of the caller. The same record serves
// the context's table and the parser's scopes; who owns the record owns the bytes of its name.
//
// SymbolTable is an intrusive chained hash table keyed by name bytes, with the hash of
// `hashName` and buckets chosen by hash modulo the bucket count. It never owns its entries.
// Neither type is thread-safe for writing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace exprjit {

// h = byte 0, then h = h * 65599 + next byte, in 32-bit arithmetic; an empty name hashes to 0.
inline std::uint32_t hashStep(std::uint32_t hash, std::uint8_t byte) {
    return hash * 65599u + byte;
}

inline std::uint32_t hashName(std::string_view name) {
    if (name.empty()) return 0;
    std::uint32_t hash = static_cast<std::uint8_t>(name[0]);
    for (std::size_t i = 1; i < name.size(); ++i)
        hash = hashStep(hash, static_cast<std::uint8_t>(name[i]));
    return hash;
}

enum class SymbolKind : std::uint8_t { kIntrinsic, kConstant, kVariable, kFunction };

struct Node;

struct Symbol {
    Symbol* hashNext = nullptr;
    std::uint32_t hash = 0;
    std::string_view name;
    SymbolKind kind = SymbolKind::kConstant;

    // kIntrinsic: the operator table entry; its operand count is the argument count.
    std::uint8_t op = 0;
    // kConstant: the value.
    double value = 0.0;
    // kVariable of the context: byte offset into the data block, read-only flag.
    bool isContextVariable = false;
    bool readOnly = false;
    std::int32_t offset = 0;
    // kVariable during a compile: the code generator's slot, and for `var` declarations the
    // declaring node and whether the declaration is complete (the name is usable).
    std::uint32_t slot = 0;
    const Node* declaration = nullptr;
    bool declared = true;
    // kFunction: the address, its argument count (1 to 8) and the caller's flags.
    const void* address = nullptr;
    std::uint32_t argCount = 0;
    std::uint32_t functionFlags = 0;
};

class SymbolTable {
  public:
    SymbolTable() = default;
    SymbolTable(const SymbolTable&) = delete;
    SymbolTable& operator=(const SymbolTable&) = delete;

    Symbol* find(std::string_view name, std::uint32_t hash) const;
    // Adds `symbol` (its name must not be in the table yet). Throws std::bad_alloc when the bucket
    // array cannot grow; the table is unchanged then.
    void insert(Symbol* symbol);
    std::size_t size() const { return count_; }

    // Calls `visit` for every symbol, in no particular order.
    template <typename Visit>
    void forEach(Visit&& visit) const {
        for (Symbol* head : buckets_)
            for (Symbol* s = head; s; s = s->hashNext) visit(*s);
    }

  private:
    void grow();

    std::vector<Symbol*> buckets_;
    std::size_t count_ = 0;
};

}  // namespace exprjit
