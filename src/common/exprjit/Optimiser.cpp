/*
 * Rewrites the syntax tree bottom-up. visit dispatches on the node kind and recurses into children
 * through replace, which stores the returned node back into the parent's slot and fixes its parent
 * link. Unary and binary operations on immediates are folded by reusing an operand's ImmNode, and
 * neutral immediate operands are dropped. An operation without an evaluate function records the
 * first error, and the pass continues.
 */
#include "common/exprjit/Optimiser.h"

#include "common/exprjit/Assert.h"
#include "common/exprjit/OperatorTable.h"

namespace exprjit {

namespace {

// Whether value leaves the other operand unchanged, testing only the flags passed for that side.
// The test uses ==, so -0.0 matches 0 and NaN matches nothing.
bool isNeutral(const OpInfo& info, double value, std::uint32_t zeroFlag, std::uint32_t oneFlag) {
    return ((info.flags & zeroFlag) && value == 0.0) || ((info.flags & oneFlag) && value == 1.0);
}

class Optimiser {
  public:
    explicit Optimiser(Diagnostics& diagnostics) : diagnostics_(diagnostics) {}

    std::uint32_t error() const { return error_; }

    // The node that replaces `node` (often `node` itself); the caller links it in.
    Node* visit(Node* node) {
        EXPRJIT_ASSERT(node != nullptr);
        switch (node->kind) {
            case NodeKind::kBlock:
                for (Node*& statement : static_cast<BlockNode*>(node)->statements)
                    replace(statement, node);
                return node;
            case NodeKind::kVarDecl: {
                auto* decl = static_cast<VarDeclNode*>(node);
                if (decl->initialiser) replace(decl->initialiser, node);
                return node;
            }
            case NodeKind::kVar:
            case NodeKind::kImm:
                return node;
            case NodeKind::kUnary:
                return visitUnary(static_cast<UnaryNode*>(node));
            case NodeKind::kBinary:
                return visitBinary(static_cast<BinaryNode*>(node));
            case NodeKind::kCall:
                for (Node*& argument : static_cast<CallNode*>(node)->arguments)
                    replace(argument, node);
                return node;
        }
        EXPRJIT_ASSERT(!"every node kind is handled");
        return node;
    }

  private:
    // visit may return a different node, so the slot is rewritten and reparented; otherwise the
    // parent would keep pointing at the node that was folded away.
    void replace(Node*& slot, Node* parent) {
        slot = visit(slot);
        slot->parent = parent;
    }

    // `imm` takes the place of `node` with the folded `value`.
    static Node* becomeImmediate(ImmNode* imm, const Node* node, double value) {
        // The position is taken from the folded operation, so a later diagnostic points at the
        // operator rather than at the operand that was reused.
        imm->value = value;
        imm->position = node->position;
        return imm;
    }

    Node* visitUnary(UnaryNode* node) {
        replace(node->child, node);
        if (node->child->kind != NodeKind::kImm) return node;
        const OpInfo& info = opInfo(node->op);
        if (!info.evaluate1) return fail(node, "Invalid unary operation '%s'.");
        auto* imm = static_cast<ImmNode*>(node->child);
        return becomeImmediate(imm, node, info.evaluate1(imm->value));
    }

    Node* visitBinary(BinaryNode* node) {
        replace(node->left, node);
        replace(node->right, node);
        const OpInfo& info = opInfo(node->op);
        const bool leftImm = node->left->kind == NodeKind::kImm;
        const bool rightImm = node->right->kind == NodeKind::kImm;
        if (leftImm && rightImm) {
            if (!info.evaluate2) return fail(node, "Invalid binary operation '%s'.");
            auto* left = static_cast<ImmNode*>(node->left);
            auto* right = static_cast<ImmNode*>(node->right);
            // The left immediate is reused for the result, and the right one is left unlinked.
            // Both sides are visited first, so 2 * 3 + 4 folds to 6 and then to 10.
            return becomeImmediate(left, node, info.evaluate2(left->value, right->value));
        }
        // Example: in x * (3 - 2) the right operand folds to 1, and Mul has kOpFlagNopIfRightOne,
        // so the node is replaced by x. Sub has only the right-zero flag, so 0 - x is kept.
        if (leftImm && isNeutral(info, static_cast<ImmNode*>(node->left)->value,
                                 kOpFlagNopIfLeftZero, kOpFlagNopIfLeftOne))
            return node->right;
        if (rightImm && isNeutral(info, static_cast<ImmNode*>(node->right)->value,
                                  kOpFlagNopIfRightZero, kOpFlagNopIfRightOne))
            return node->left;
        return node;
    }

    // Only the first error is kept; the node is returned unchanged so that the traversal goes on.
    Node* fail(Node* node, const char* format) {
        if (!error_)
            error_ = diagnostics_.error(kErrorInvalidSyntax, node->position, format,
                                        opInfo(node->op).name);
        return node;
    }

    Diagnostics& diagnostics_;
    std::uint32_t error_ = kErrorOk;
};

}  // namespace

std::uint32_t optimise(BlockNode* program, Diagnostics& diagnostics) {
    Optimiser optimiser(diagnostics);
    // The program is a block, and visit returns a block as is, so the result needs no relinking.
    optimiser.visit(program);
    return optimiser.error();
}

}  // namespace exprjit
