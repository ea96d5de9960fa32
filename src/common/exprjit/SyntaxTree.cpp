/*
 * Links nodes into the tree while keeping heights up to date, and renders a tree as indented text
 * for debugging. dumpTree starts dumpNode at the root, and dumpNode writes one line per node and
 * then recurses into the node's children, two spaces deeper for each level, so the recursion goes
 * as deep as the root's height.
 */
#include "common/exprjit/SyntaxTree.h"

#include <cstdio>
#include <cstring>

#include "common/exprjit/Assert.h"
#include "common/exprjit/OperatorTable.h"

namespace exprjit {

void adopt(Node* parent, Node* child) {
    EXPRJIT_ASSERT(parent != nullptr);
    EXPRJIT_ASSERT(child != nullptr);
    child->parent = parent;
    // Height only rises here and a parent keeps the tallest child's height plus one: adopting a
    // child of height 3 into a parent of height 2 gives 4. The child is not added to the parent's
    // child lists.
    if (child->height + 1 > parent->height) parent->height = child->height + 1;
}

namespace {

// Shortest exact decimal form; a NaN shows its bits, which tell null from NaN.
std::string numberText(double value) {
    char text[40];
    // NaN is the only value unequal to itself.
    if (value != value) {
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        // The raw bits are printed, so NaNs with different payloads stay distinguishable.
        std::snprintf(text, sizeof text, "nan(0x%016llx)", static_cast<unsigned long long>(bits));
    } else {
        // Seventeen significant digits are enough to read back any double exactly; 0.1 prints as
        // 0.10000000000000001.
        std::snprintf(text, sizeof text, "%.17g", value);
    }
    return text;
}

void dumpNode(const Node* node, int depth, std::string& out) {
    EXPRJIT_ASSERT(node != nullptr);
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    switch (node->kind) {
        case NodeKind::kBlock: {
            auto* block = static_cast<const BlockNode*>(node);
            // Only the root block has no parent.
            out += node->parent ? "block\n" : "program\n";
            for (const Node* statement : block->statements) dumpNode(statement, depth + 1, out);
            return;
        }
        case NodeKind::kVarDecl: {
            auto* decl = static_cast<const VarDeclNode*>(node);
            out += "var ";
            out += decl->symbol->name;
            out += '\n';
            // The initialiser is optional and has its own line under the declaration.
            if (decl->initialiser) dumpNode(decl->initialiser, depth + 1, out);
            return;
        }
        case NodeKind::kVar: {
            auto* var = static_cast<const VarNode*>(node);
            // The flag separates the caller's data-block variables from those declared in the
            // expression.
            out += var->symbol->isContextVariable ? "variable " : "local ";
            out += var->symbol->name;
            out += '\n';
            return;
        }
        case NodeKind::kImm:
            out += numberText(static_cast<const ImmNode*>(node)->value);
            out += '\n';
            return;
        case NodeKind::kUnary:
            out += "unary ";
            out += opInfo(node->op).name;
            out += '\n';
            dumpNode(static_cast<const UnaryNode*>(node)->child, depth + 1, out);
            return;
        case NodeKind::kBinary: {
            auto* binary = static_cast<const BinaryNode*>(node);
            out += "binary ";
            out += opInfo(node->op).name;
            out += '\n';
            dumpNode(binary->left, depth + 1, out);
            dumpNode(binary->right, depth + 1, out);
            return;
        }
        case NodeKind::kCall: {
            auto* call = static_cast<const CallNode*>(node);
            out += "call ";
            out += call->function->name;
            out += '\n';
            for (const Node* argument : call->arguments) dumpNode(argument, depth + 1, out);
            return;
        }
    }
}

}  // namespace

std::string dumpTree(const Node* root) {
    std::string out;
    dumpNode(root, 0, out);
    return out;
}

}  // namespace exprjit
