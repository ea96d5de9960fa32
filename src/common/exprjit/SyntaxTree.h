// The syntax tree of one compile.
//
// Node kinds: block (the program is the outermost block), variable declaration, variable
// reference, immediate, unary operation, binary operation and call of a context function. Every
// node knows its parent, its kind, its operator (unary and binary nodes), its position in the text
// and its height (1 for a leaf), which the parser bounds so that the recursive passes over the
// tree stay within a small stack. Nodes live in the compile's Zone and are never destroyed one by
// one. Unary intrinsics ("sqrt(x)") are unary nodes and binary intrinsics ("min(a, b)") binary
// nodes; call nodes are for functions of the context only.
//
// A tree belongs to one compile; not thread-safe.
#pragma once

#include <cstdint>
#include <string>

#include "common/exprjit/Symbol.h"
#include "common/exprjit/Zone.h"

namespace exprjit {

enum class NodeKind : std::uint8_t { kBlock, kVarDecl, kVar, kImm, kUnary, kBinary, kCall };

struct Node {
    Node(NodeKind kind, std::uint32_t position) : kind(kind), position(position) {}

    Node* parent = nullptr;
    NodeKind kind;
    std::uint8_t op = 0;  // kUnary, kBinary: the operator table entry
    std::uint32_t position;
    std::uint32_t height = 1;
};

struct BlockNode : Node {
    explicit BlockNode(std::uint32_t position) : Node(NodeKind::kBlock, position) {}
    ZoneVector<Node*> statements;
};

struct VarDeclNode : Node {
    VarDeclNode(std::uint32_t position, Symbol* symbol)
        : Node(NodeKind::kVarDecl, position), symbol(symbol) {}
    Symbol* symbol;
    Node* initialiser = nullptr;  // the grammar's "= expression"; absent in practice
};

struct VarNode : Node {
    VarNode(std::uint32_t position, Symbol* symbol)
        : Node(NodeKind::kVar, position), symbol(symbol) {}
    Symbol* symbol;
};

struct ImmNode : Node {
    ImmNode(std::uint32_t position, double value) : Node(NodeKind::kImm, position), value(value) {}
    double value;
};

struct UnaryNode : Node {
    UnaryNode(std::uint32_t position, std::uint8_t unaryOp) : Node(NodeKind::kUnary, position) {
        op = unaryOp;
    }
    Node* child = nullptr;
};

struct BinaryNode : Node {
    BinaryNode(std::uint32_t position, std::uint8_t binaryOp) : Node(NodeKind::kBinary, position) {
        op = binaryOp;
    }
    Node* left = nullptr;
    Node* right = nullptr;
};

struct CallNode : Node {
    CallNode(std::uint32_t position, const Symbol* function)
        : Node(NodeKind::kCall, position), function(function) {}
    const Symbol* function;
    ZoneVector<Node*> arguments;
};

// Calls `visit(child)` for every direct child of `node`, in order: a block's statements, a
// declaration's initialiser, the operands of an operation, the arguments of a call.
template <typename Visit>
void forEachChild(const Node* node, Visit&& visit) {
    switch (node->kind) {
        case NodeKind::kBlock:
            for (const Node* statement : static_cast<const BlockNode*>(node)->statements)
                visit(statement);
            return;
        case NodeKind::kVarDecl:
            if (const Node* initialiser = static_cast<const VarDeclNode*>(node)->initialiser)
                visit(initialiser);
            return;
        case NodeKind::kVar:
        case NodeKind::kImm:
            return;
        case NodeKind::kUnary:
            visit(static_cast<const UnaryNode*>(node)->child);
            return;
        case NodeKind::kBinary:
            visit(static_cast<const BinaryNode*>(node)->left);
            visit(static_cast<const BinaryNode*>(node)->right);
            return;
        case NodeKind::kCall:
            for (const Node* argument : static_cast<const CallNode*>(node)->arguments)
                visit(argument);
            return;
    }
}

// Links `child` under `parent` and raises the parent's height to cover it.
void adopt(Node* parent, Node* child);

// An indented, one-node-per-line rendering of the tree (kOptionDebugTree, explainExpression).
std::string dumpTree(const Node* root);

}  // namespace exprjit
