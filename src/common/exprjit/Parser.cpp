/*
 * Recursive-descent parser that turns the tokenizer's stream into a syntax tree allocated from the
 * zone. Statements are parsed into blocks, with a stack of scopes for var declarations.
 * Expressions use precedence climbing, taking precedence and associativity from the operator
 * table, with prefix operators and primaries below them. Every node is attached through link,
 * which enforces the node-count and tree-height limits; NestingLevel and enterNesting bound the
 * nesting of blocks, parentheses and calls. Each function returns kErrorOk or the first error code
 * from diagnostics, and every caller stops at the first error.
 */
#include "common/exprjit/Parser.h"

#include <vector>

#include "common/exprjit/Assert.h"
#include "common/exprjit/OperatorTable.h"

namespace exprjit {

namespace {

// The binary operator a token stands for, kOpNone when it is not one. "&&", "||" and "!=" are
// operators of the row-filter language only.
Op binaryOpOf(TokenKind kind, bool filterOperators) {
    // Without the filter option, the filter tokens map to kOpNone, and parseBinary reports them as
    // unexpected tokens.
    switch (kind) {
        case TokenKind::kAdd:
            return kOpAdd;
        case TokenKind::kSub:
            return kOpSub;
        case TokenKind::kMul:
            return kOpMul;
        case TokenKind::kDiv:
            return kOpDiv;
        case TokenKind::kMod:
            return kOpMod;
        case TokenKind::kLt:
            return kOpLt;
        case TokenKind::kLe:
            return kOpLe;
        case TokenKind::kGt:
            return kOpGt;
        case TokenKind::kGe:
            return kOpGe;
        case TokenKind::kEq:
            return kOpEq;
        case TokenKind::kAssign:
            return kOpAssign;
        case TokenKind::kNe:
            return filterOperators ? kOpNe : kOpNone;
        case TokenKind::kLogAnd:
            return filterOperators ? kOpAnd : kOpNone;
        case TokenKind::kLogOr:
            return filterOperators ? kOpOr : kOpNone;
        default:
            return kOpNone;
    }
}

// Tokens that close an expression for some enclosing construct; parseBinary stops on them without
// consuming them and leaves the check to its caller.
bool endsExpression(TokenKind kind) {
    return kind == TokenKind::kComma || kind == TokenKind::kSemicolon ||
           kind == TokenKind::kColon || kind == TokenKind::kRParen || kind == TokenKind::kEnd;
}

// Larger than every precedence in the table (the largest is 15, for '='), so the outermost
// parseBinary accepts any operator.
constexpr unsigned kLoosestPrecedence = 255;

// Leaves one level of nesting when the parse function that entered it returns.
class NestingLevel {
  public:
    // The count is raised before enterNesting tests it and lowered on every return, errors
    // included, so the level being entered counts toward the limit.
    explicit NestingLevel(std::uint32_t& nesting) : nesting_(nesting) { ++nesting_; }
    ~NestingLevel() { --nesting_; }
    NestingLevel(const NestingLevel&) = delete;
    NestingLevel& operator=(const NestingLevel&) = delete;

  private:
    std::uint32_t& nesting_;
};

// printf's %.*s takes its length as an int.
int nameLength(std::string_view name) {
    return static_cast<int>(name.size());
}

}  // namespace

// The tokenizer and binaryOpOf receive the same filter option, read once here.
Parser::Parser(Zone& zone, const ContextBody& context, std::string_view text,
               Diagnostics& diagnostics)
    : zone_(zone),
      context_(context),
      tokenizer_(text, diagnostics.wants(kOptionFilterOperators)),
      diagnostics_(diagnostics),
      filterOperators_(diagnostics.wants(kOptionFilterOperators)) {}

std::uint32_t Parser::noMemory() const {
    return kErrorNoMemory;
}

std::uint32_t Parser::tooDeep(std::uint32_t position, std::uint32_t limit) {
    return diagnostics_.error(kErrorNestingTooDeep, position,
                              "The expression is nested too deeply (more than %u levels).", limit);
}

std::uint32_t Parser::enterNesting(std::uint32_t position) {
    return nesting_ > kMaxNesting ? tooDeep(position, kMaxNesting) : kErrorOk;
}

// The count is raised before the test, so the link that would make kMaxNodes + 1 nodes fails with
// kErrorTooLarge.
std::uint32_t Parser::link(Node* parent, Node* child) {
    // Every node but the program is linked once: this counts the nodes.
    if (++nodeCount_ > kMaxNodes)
        return diagnostics_.error(kErrorTooLarge, child->position,
                                  "The expression is too large (more than %u operations).",
                                  kMaxNodes);
    adopt(parent, child);
    // The height is read after adopt has attached the child, and a tree that is too tall is
    // reported at the parent's position.
    return parent->height > kMaxTreeHeight ? tooDeep(parent->position, kMaxTreeHeight) : kErrorOk;
}

std::uint32_t Parser::append(BlockNode* block, Node* statement) {
    // The statement enters the list before it is counted; if link then fails, it stays in the
    // list, but the parse stops anyway.
    if (!block->statements.append(zone_, statement)) return noMemory();
    return link(block, statement);
}

std::uint32_t Parser::parseProgram(BlockNode* program) {
    // The root scope lives in this stack frame, so scope_ is cleared before returning so that it
    // keeps no pointer to it afterwards.
    Scope root{nullptr, {}};
    scope_ = &root;
    std::uint32_t error = kErrorOk;
    // Statements are parsed until the end token or the first error.
    while (!error && tokenizer_.peek().kind != TokenKind::kEnd)
        error = parseStatement(program, kAllowAll);
    scope_ = nullptr;
    return error;
}

std::uint32_t Parser::parseStatement(BlockNode* block, std::uint32_t allowed) {
    const Token token = tokenizer_.peek();
    switch (token.kind) {
        // An empty statement adds no node.
        case TokenKind::kSemicolon:
            tokenizer_.next();
            return kErrorOk;
        case TokenKind::kLCurl:
            if (!(allowed & kAllowBlocks))
                return diagnostics_.error(kErrorInvalidSyntax, token.position,
                                          "Cannot declare a new block-scope here.");
            return parseBlock(block);
        case TokenKind::kVar:
            if (!(allowed & kAllowVarDecls))
                return diagnostics_.error(kErrorInvalidSyntax, token.position,
                                          "Cannot declare a new variable here.");
            return parseVarDecl(block);
        default:
            break;
    }

    Node* expression = nullptr;
    // nested is false here, so an assignment is allowed as a whole statement, as in x = 1;
    if (std::uint32_t error = parseExpression(expression, false)) return error;
    if (std::uint32_t error = append(block, expression)) return error;

    const Token end = tokenizer_.peek();
    if (end.kind == TokenKind::kSemicolon) {
        tokenizer_.next();
        return kErrorOk;
    }
    // The last statement may omit its ';'.
    if (end.kind == TokenKind::kEnd) return kErrorOk;
    return diagnostics_.error(kErrorInvalidSyntax, end.position,
                              "Expected a ';' after an expression.");
}

std::uint32_t Parser::parseBlock(BlockNode* parent) {
    const Token open = tokenizer_.next();
    // The '{' has been consumed. The level is entered before the check, so nesting that is too
    // deep fails at the offending '{'.
    NestingLevel level(nesting_);
    if (std::uint32_t error = enterNesting(open.position)) return error;

    auto* block = make<BlockNode>(open.position);
    if (!block) return noMemory();
    // The block is attached to its parent before its contents, so its statements are then linked
    // under a block that has already been counted.
    if (std::uint32_t error = append(parent, block)) return error;

    Scope scope{scope_, {}};
    scope_ = &scope;
    std::uint32_t error = kErrorOk;
    while (!error) {
        // An unclosed block is reported by parseStatement: an end token at the start of a
        // statement reaches parsePrimary, which gives "Unexpected end of the program."
        if (tokenizer_.peek().kind == TokenKind::kRCurl) {
            tokenizer_.next();
            break;
        }
        error = parseStatement(block, kAllowAll);
    }
    // The parent scope is restored on errors too, since this scope object goes away on return.
    scope_ = scope.parent;
    return error;
}

std::uint32_t Parser::parseVarDecl(BlockNode* block) {
    tokenizer_.next();  // "var"
    // Each name gets its own declaration node: var a = 1, b appends two statements to the block.
    for (bool first = true;; first = false) {
        const Token name = tokenizer_.next();
        if (name.kind != TokenKind::kSymbol)
            return diagnostics_.error(kErrorInvalidSyntax, name.position,
                                      first ? "Expected a variable name after 'var' keyword."
                                            : "Expected a variable name after colon ','.");
        const std::string_view text = tokenizer_.textOf(name);

        Scope* owner = nullptr;
        // A name found in the current scope cannot be redeclared, and neither can a non-variable
        // found anywhere, including context constants and functions. A variable of an outer scope
        // or of the context is hidden instead, with a warning.
        if (const Symbol* existing = resolve(text, name.hash, &owner)) {
            if (owner == scope_ || existing->kind != SymbolKind::kVariable)
                return diagnostics_.error(kErrorInvalidSyntax, name.position,
                                          "Attempt to redefine '%.*s'.", nameLength(text),
                                          text.data());
            warnShadowing(name.position, text, *existing);
        }

        auto* symbol = make<Symbol>();
        auto* decl = symbol ? make<VarDeclNode>(name.position, symbol) : nullptr;
        if (!decl) return noMemory();
        symbol->name = text;
        symbol->hash = name.hash;
        symbol->kind = SymbolKind::kVariable;
        // Slots are numbered in order of creation and share the counter with context variables
        // (contextVariable); the final count is Parser::slotCount.
        symbol->slot = slotCount_++;
        symbol->declaration = decl;
        symbol->declared = false;
        // The symbol is inserted before its initialiser is parsed, with declared false. So var x =
        // x finds the new x and fails with "being declared", instead of reading an outer x.
        scope_->symbols.insert(symbol);

        Token token = tokenizer_.next();
        // Without '=', the declaration has no initialiser, and the token read here is the one
        // after the name.
        if (token.kind == TokenKind::kAssign) {
            Node* initialiser = nullptr;
            if (std::uint32_t error = parseExpression(initialiser, false)) return error;
            decl->initialiser = initialiser;
            if (std::uint32_t error = link(decl, initialiser)) return error;
            token = tokenizer_.next();
        }
        symbol->declared = true;

        // token follows either the name or the initialiser; anything but ',', ';' or the end is an
        // error.
        if (token.kind != TokenKind::kComma && token.kind != TokenKind::kSemicolon &&
            token.kind != TokenKind::kEnd)
            return diagnostics_.error(kErrorInvalidSyntax, token.position, "Unexpected token.");
        // The declaration is appended after its initialiser has been linked, so the initialiser is
        // counted first.
        if (std::uint32_t error = append(block, decl)) return error;
        // A ',' continues with the next name; ';' or the end finishes the statement.
        if (token.kind != TokenKind::kComma) return kErrorOk;
    }
}

void Parser::warnShadowing(std::uint32_t position, std::string_view name, const Symbol& hidden) {
    // Shadowing warnings are issued only with the verbose option.
    if (!diagnostics_.wants(kOptionVerbose)) return;
    // A hidden symbol without a declaration node has no position to report.
    if (!hidden.declaration) {
        diagnostics_.warning(position, "Variable '%.*s' shadows a variable of the same name.",
                             nameLength(name), name.data());
        return;
    }
    std::uint32_t line, column;
    diagnostics_.lineAndColumn(hidden.declaration->position, line, column);
    diagnostics_.warning(position, "Variable '%.*s' shadows a variable declared at [%d:%d].",
                         nameLength(name), name.data(), static_cast<int>(line),
                         static_cast<int>(column));
}

std::uint32_t Parser::parseExpression(Node*& out, bool nested) {
    return parseBinary(out, kLoosestPrecedence, nested);
}

// Precedence climbing. After the first operand, each operator whose precedence is at most
// maxPrecedence is taken. Its right operand is parsed with a limit that admits only tighter
// operators, or equal ones for right-to-left entries. For a - b - c, the right operand of the
// first '-' is parsed with limit 5 and stops at the second '-' (6); the loop then builds (a - b) -
// c.
std::uint32_t Parser::parseBinary(Node*& out, unsigned maxPrecedence, bool nested) {
    Node* left = nullptr;
    if (std::uint32_t error = parseUnary(left)) return error;

    for (;;) {
        const Token token = tokenizer_.peek();
        if (endsExpression(token.kind)) break;
        const Op op = binaryOpOf(token.kind, filterOperators_);
        if (op == kOpNone)
            return diagnostics_.error(kErrorInvalidSyntax, token.position, "Unexpected token.");
        const OpInfo& info = opInfo(op);
        // A looser operator belongs to an enclosing call of parseBinary, so it is left in the
        // stream.
        if (info.precedence > maxPrecedence) break;
        tokenizer_.next();

        // For a + b = c, left is the a + b node, so this reports a target that is not a variable.
        if (info.isAssignment()) {
            if (left->kind != NodeKind::kVar)
                return diagnostics_.error(kErrorInvalidSyntax, token.position,
                                          "Can't assign to a non-variable.");
            const Symbol* target = static_cast<VarNode*>(left)->symbol;
            if (target->readOnly)
                return diagnostics_.error(kErrorInvalidSyntax, token.position,
                                          "Can't assign to a read-only variable '%.*s'.",
                                          nameLength(target->name), target->name.data());
            // Right operands, parenthesised expressions and arguments are parsed with nested true,
            // so a = b = c also fails here, at the second '='.
            if (nested)
                return diagnostics_.error(kErrorInvalidSyntax, token.position,
                                          "Invalid assignment inside an expression.");
        }

        // Operators of equal precedence group to the left unless the entry says otherwise.
        const unsigned rightMax = info.isRightToLeft() ? info.precedence : info.precedence - 1u;
        Node* right = nullptr;
        // Every operator that binaryOpOf returns has a precedence of at least 5, so precedence - 1
        // above cannot wrap.
        if (std::uint32_t error = parseBinary(right, rightMax, true)) return error;

        auto* node = make<BinaryNode>(token.position, op);
        if (!node) return noMemory();
        node->left = left;
        node->right = right;
        if (std::uint32_t error = link(node, left)) return error;
        if (std::uint32_t error = link(node, right)) return error;
        // The new node becomes the left operand of the next operator, which gives left grouping.
        left = node;
    }
    out = left;
    return kErrorOk;
}

std::uint32_t Parser::parseUnary(Node*& out) {
    // Prefix operators, outermost first; "+" has no effect.
    std::vector<Token> prefixes;
    // '+' prefixes are consumed without creating a node; '-' and '!' are kept.
    for (;;) {
        const Token& token = tokenizer_.peek();
        if (token.kind != TokenKind::kAdd && token.kind != TokenKind::kSub &&
            token.kind != TokenKind::kNot)
            break;
        if (token.kind != TokenKind::kAdd) {
            // The number of kept prefixes is bounded by the tree-height limit here, before any
            // node exists that link could check.
            if (prefixes.size() >= kMaxTreeHeight) return tooDeep(token.position, kMaxTreeHeight);
            prefixes.push_back(token);
        }
        tokenizer_.next();
    }

    Node* node = nullptr;
    if (std::uint32_t error = parsePrimary(node)) return error;
    // Prefixes are applied from the innermost outward, so -!x becomes Neg(Not(x)).
    for (auto it = prefixes.rbegin(); it != prefixes.rend(); ++it) {
        auto* unary = make<UnaryNode>(it->position, it->kind == TokenKind::kSub ? kOpNeg : kOpNot);
        if (!unary) return noMemory();
        unary->child = node;
        if (std::uint32_t error = link(unary, node)) return error;
        node = unary;
    }
    out = node;
    return kErrorOk;
}

std::uint32_t Parser::parsePrimary(Node*& out) {
    const Token token = tokenizer_.next();
    switch (token.kind) {
        // The number token's value becomes an immediate.
        case TokenKind::kNumber:
            out = make<ImmNode>(token.position, token.value);
            return out ? kErrorOk : noMemory();
        // Parentheses add no node; they only count toward the nesting limit and, through nested
        // true, forbid assignment inside them.
        case TokenKind::kLParen: {
            NestingLevel level(nesting_);
            if (std::uint32_t error = enterNesting(token.position)) return error;
            if (std::uint32_t error = parseExpression(out, true)) return error;
            const Token close = tokenizer_.next();
            if (close.kind != TokenKind::kRParen)
                return diagnostics_.error(kErrorInvalidSyntax, close.position,
                                          "Expected a ')' token.");
            return kErrorOk;
        }
        case TokenKind::kSymbol:
            return parseSymbol(out, token);
        case TokenKind::kEnd:
            return diagnostics_.error(kErrorInvalidSyntax, token.position,
                                      "Unexpected end of the program.");
        case TokenKind::kComma:
        case TokenKind::kSemicolon:
        case TokenKind::kColon:
        case TokenKind::kRParen:
            return diagnostics_.error(kErrorInvalidSyntax, token.position,
                                      "Expected an expression.");
        default:
            return diagnostics_.error(kErrorInvalidSyntax, token.position, "Unexpected token.");
    }
}

// Scopes are searched from the innermost outward, then the context. owner is null for a context
// symbol, which parseSymbol uses to tell local symbols from context ones. A local name therefore
// hides a context name.
const Symbol* Parser::resolve(std::string_view name, std::uint32_t hash, Scope** owner) const {
    for (Scope* scope = scope_; scope; scope = scope->parent) {
        if (const Symbol* symbol = scope->symbols.find(name, hash)) {
            *owner = scope;
            return symbol;
        }
    }
    *owner = nullptr;
    return context_.find(name, hash);
}

// Each context variable gets one copy per compile, found again by name and hash on later uses,
// with a slot of its own; the context's record is left unchanged.
Symbol* Parser::contextVariable(const Symbol& variable) {
    if (Symbol* known = contextVariables_.find(variable.name, variable.hash)) return known;
    auto* symbol = make<Symbol>(variable);
    if (!symbol) return nullptr;
    // hashNext is reset so that the copy does not keep the value of the context's record when it
    // is inserted.
    symbol->hashNext = nullptr;
    symbol->slot = slotCount_++;
    contextVariables_.insert(symbol);
    return symbol;
}

std::uint32_t Parser::parseSymbol(Node*& out, const Token& name) {
    const std::string_view text = tokenizer_.textOf(name);
    Scope* owner = nullptr;
    const Symbol* symbol = resolve(text, name.hash, &owner);
    if (!symbol)
        return diagnostics_.error(kErrorInvalidSyntax, name.position, "Unresolved symbol %.*s.",
                                  nameLength(text), text.data());

    switch (symbol->kind) {
        case SymbolKind::kConstant:
            // Constants become immediates at parse time, so the optimiser can fold them.
            out = make<ImmNode>(name.position, symbol->value);
            return out ? kErrorOk : noMemory();
        case SymbolKind::kVariable: {
            if (!symbol->declared)
                return diagnostics_.error(kErrorInvalidSyntax, name.position,
                                          "Can't use variable '%.*s' that is being declared.",
                                          nameLength(text), text.data());
            // Local symbols belong to this compile already; context ones get a record of their own.
            Symbol* variable = owner ? const_cast<Symbol*>(symbol) : contextVariable(*symbol);
            out = variable ? make<VarNode>(name.position, variable) : nullptr;
            return out ? kErrorOk : noMemory();
        }
        case SymbolKind::kIntrinsic:
        case SymbolKind::kFunction:
            return parseCall(out, name, *symbol);
    }
    EXPRJIT_ASSERT(!"every symbol kind is handled");
    return kErrorInvalidSyntax;
}

std::uint32_t Parser::parseCall(Node*& out, const Token& name, const Symbol& function) {
    const Token open = tokenizer_.next();
    if (open.kind != TokenKind::kLParen)
        return diagnostics_.error(kErrorInvalidSyntax, open.position,
                                  "Expected a '(' token after a function name.");
    NestingLevel level(nesting_);
    if (std::uint32_t error = enterNesting(open.position)) return error;

    // f() yields no arguments; otherwise expressions separated by ',' are read up to ')'.
    ZoneVector<Node*> arguments;
    if (tokenizer_.peek().kind == TokenKind::kRParen) {
        tokenizer_.next();
    } else {
        for (;;) {
            Node* argument = nullptr;
            // Arguments are parsed with nested true, so an assignment inside a call is an error.
            if (std::uint32_t error = parseExpression(argument, true)) return error;
            if (!arguments.append(zone_, argument)) return noMemory();
            const Token token = tokenizer_.next();
            if (token.kind == TokenKind::kRParen) break;
            if (token.kind != TokenKind::kComma)
                return diagnostics_.error(kErrorInvalidSyntax, token.position,
                                          "Expected either ',' or ')' token.");
        }
    }

    const bool intrinsic = function.kind == SymbolKind::kIntrinsic;
    // Intrinsics take their argument count from the table (1 or 2), and context functions take it
    // from argCount; sqrt(1, 2) fails here.
    const unsigned required = intrinsic ? opInfo(function.op).operandCount() : function.argCount;
    if (arguments.size() != required) {
        const std::string_view text = tokenizer_.textOf(name);
        return diagnostics_.error(kErrorInvalidSyntax, name.position,
                                  "Function '%.*s' requires %u argument(s) (%u provided).",
                                  nameLength(text), text.data(), required, arguments.size());
    }

    // Intrinsics become ordinary unary or binary nodes, so the optimiser folds and simplifies them
    // like operators. Their arguments are linked, and counted, only now, after the count check.
    if (intrinsic && required == 1) {
        auto* node = make<UnaryNode>(name.position, function.op);
        if (!node) return noMemory();
        node->child = arguments[0];
        out = node;
        return link(node, node->child);
    }
    if (intrinsic) {
        auto* node = make<BinaryNode>(name.position, function.op);
        if (!node) return noMemory();
        node->left = arguments[0];
        node->right = arguments[1];
        out = node;
        if (std::uint32_t error = link(node, node->left)) return error;
        return link(node, node->right);
    }
    // Context functions stay CallNodes, which the optimiser never folds.
    auto* node = make<CallNode>(name.position, &function);
    if (!node) return noMemory();
    node->arguments = arguments;
    out = node;
    for (Node* argument : arguments)
        if (std::uint32_t error = link(node, argument)) return error;
    return kErrorOk;
}

}  // namespace exprjit
