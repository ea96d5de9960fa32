// Parser: recursive descent over the tokens into a syntax tree.
//
// Statements (";", "{ ... }" blocks with their own scope, "var" declarations, expressions ended by
// ";" or the end of the text); expressions by precedence climbing over the operator table's
// precedences and associativity. Names resolve innermost scope first, then in the context:
// constants become immediates, variables references, intrinsics unary or binary nodes, context
// functions call nodes. Every error is reported through Diagnostics with the offending token's
// position and ends the parse.
//
// Nesting (parentheses, calls, blocks) is bounded by kMaxNesting and the height of the tree by
// kMaxTreeHeight, so that no text can exhaust the stack here or in the later passes; the number of
// nodes is bounded by kMaxNodes, so that no text can make code generation (whose register
// allocation grows faster than linearly) take long.
//
// One parser per compile; not thread-safe. The tree and its local symbols live in the zone; names
// view the text and the context, which must outlive the tree.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/exprjit/ContextBody.h"
#include "common/exprjit/Diagnostics.h"
#include "common/exprjit/SyntaxTree.h"
#include "common/exprjit/Tokenizer.h"

namespace exprjit {

class Parser {
  public:
    static constexpr std::uint32_t kMaxNesting = 256;
    static constexpr std::uint32_t kMaxTreeHeight = 1000;
    static constexpr std::uint32_t kMaxNodes = 10000;

    Parser(Zone& zone, const ContextBody& context, std::string_view text, Diagnostics& diagnostics);

    // Parses the whole text into `program` (an empty block). kErrorOk or the error's code.
    std::uint32_t parseProgram(BlockNode* program);

    // Number of variable slots the tree uses (context variables referenced, `var` declarations).
    std::uint32_t slotCount() const { return slotCount_; }

  private:
    struct Scope {
        Scope* parent;
        SymbolTable symbols;
    };
    // Which statements a position admits. The grammar has no position that refuses
    // either (the program and blocks admit all), so "Cannot declare a new variable here." and
    // "Cannot declare a new block-scope here." stay ready for a grammar that grows one.
    enum StatementFlags : std::uint32_t {
        kAllowVarDecls = 0x1,
        kAllowBlocks = 0x2,
        kAllowAll = kAllowVarDecls | kAllowBlocks,
    };

    std::uint32_t parseStatement(BlockNode* block, std::uint32_t allowed);
    std::uint32_t parseBlock(BlockNode* parent);
    std::uint32_t parseVarDecl(BlockNode* block);
    std::uint32_t parseExpression(Node*& out, bool nested);
    std::uint32_t parseBinary(Node*& out, unsigned maxPrecedence, bool nested);
    std::uint32_t parseUnary(Node*& out);
    std::uint32_t parsePrimary(Node*& out);
    std::uint32_t parseSymbol(Node*& out, const Token& name);
    std::uint32_t parseCall(Node*& out, const Token& name, const Symbol& function);

    // Warns (with kOptionVerbose) that the declaration at `position` hides `hidden`.
    void warnShadowing(std::uint32_t position, std::string_view name, const Symbol& hidden);

    // The symbol `name` stands for, innermost scope first, then the context; nullptr when none.
    // `owner` receives the scope that holds it (nullptr for the context).
    const Symbol* resolve(std::string_view name, std::uint32_t hash, Scope** owner) const;
    // The per-compile record of a context variable, made on its first reference.
    Symbol* contextVariable(const Symbol& variable);

    // Appends `child` to `parent` (a block's statement, a node's operand) and checks the height.
    std::uint32_t link(Node* parent, Node* child);
    std::uint32_t append(BlockNode* block, Node* statement);
    std::uint32_t enterNesting(std::uint32_t position);
    std::uint32_t tooDeep(std::uint32_t position, std::uint32_t limit);
    std::uint32_t noMemory() const;

    template <typename T, typename... Args>
    T* make(Args&&... args) {
        return zone_.make<T>(std::forward<Args>(args)...);
    }

    Zone& zone_;
    const ContextBody& context_;
    Tokenizer tokenizer_;
    Diagnostics& diagnostics_;
    const bool filterOperators_;  // kOptionFilterOperators: "&&", "||" and "!=" are operators
    Scope* scope_ = nullptr;
    SymbolTable contextVariables_;
    std::uint32_t slotCount_ = 0;
    std::uint32_t nesting_ = 0;
    std::uint32_t nodeCount_ = 0;
};

}  // namespace exprjit
