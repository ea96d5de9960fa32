#include "common/exprjit/RangeProgram.h"

#include <algorithm>
#include <cstring>

#include "common/exprjit/Assert.h"
#include "common/exprjit/OperatorTable.h"
#include "common/exprjit/RangeArithmetic.h"

namespace exprjit {

namespace {

// The statement whose value the program stores, or nullptr when it stores the quiet NaN.
const Node* valueStatement(const BlockNode* block) {
    if (block->statements.size() == 0) return nullptr;
    const Node* last = block->statements[block->statements.size() - 1];
    if (last->kind == NodeKind::kBlock) return valueStatement(static_cast<const BlockNode*>(last));
    return last->kind == NodeKind::kVarDecl ? nullptr : last;
}

// Whether anything in the tree gives a variable a value (the grammar has the forms, although the
// tokenizer never produces the assignment operator).
bool assigns(const Node* node) {
    if (node->kind == NodeKind::kVarDecl && static_cast<const VarDeclNode*>(node)->initialiser)
        return true;
    if (node->kind == NodeKind::kBinary && node->op == kOpAssign) return true;
    bool found = false;
    forEachChild(node, [&](const Node* child) { found = found || assigns(child); });
    return found;
}

std::uint32_t inlineFormOf(const Node* node) {
    auto* call = static_cast<const CallNode*>(node);
    return (call->function->functionFlags & kFunctionInlineMask) >> kFunctionInlineShift;
}

// The NaN the generated code gives a program without a value and a variable without one.
double quietNaN() {
    const std::uint64_t bits = 0xFFF8000000000000u;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

RangeProgram::RangeProgram(const BlockNode* program) {
    const Node* value = valueStatement(program);
    if (assigns(program)) return;
    if (!value) {
        emitConstant(ranges::constant(quietNaN()));
    } else {
        Needs needs;
        if (measure(value, needs) > kMaxDepth) return;
        emit(value, needs);
    }
    understood_ = true;
}

std::uint32_t RangeProgram::measure(const Node* node, Needs& needs) {
    std::uint32_t need = 1;
    switch (node->kind) {
        case NodeKind::kUnary:
            need = measure(static_cast<const UnaryNode*>(node)->child, needs);
            break;
        case NodeKind::kBinary: {
            auto* binary = static_cast<const BinaryNode*>(node);
            const std::uint32_t left = measure(binary->left, needs);
            const std::uint32_t right = measure(binary->right, needs);
            need = left == right ? left + 1 : std::max(left, right);
            break;
        }
        case NodeKind::kCall: {
            // An inline form's arguments are evaluated in order; any other call is not looked into.
            if (inlineFormOf(node) == kInlineNone) break;
            const auto& arguments = static_cast<const CallNode*>(node)->arguments;
            for (std::uint32_t i = 0; i < arguments.size(); ++i)
                need = std::max(need, measure(arguments[i], needs) + i);
            break;
        }
        default:
            break;
    }
    needs[node] = need;
    return need;
}

void RangeProgram::emitConstant(const ValueRange& value) {
    Step step{StepKind::kConstant};
    step.value = value;
    steps_.push_back(step);
}

void RangeProgram::emit(const Node* node, const Needs& needs) {
    switch (node->kind) {
        case NodeKind::kImm:
            emitConstant(ranges::constant(static_cast<const ImmNode*>(node)->value));
            return;
        case NodeKind::kVar: {
            // A variable of the expression's own is never given a value: it reads as the NaN.
            const Symbol* symbol = static_cast<const VarNode*>(node)->symbol;
            if (!symbol->isContextVariable) return emitConstant(ranges::constant(quietNaN()));
            Step step{StepKind::kVariable};
            step.index = symbol->offset / 8;
            steps_.push_back(step);
            return;
        }
        case NodeKind::kUnary: {
            emit(static_cast<const UnaryNode*>(node)->child, needs);
            Step step{StepKind::kUnary};
            step.op = node->op;
            steps_.push_back(step);
            return;
        }
        case NodeKind::kBinary: {
            auto* binary = static_cast<const BinaryNode*>(node);
            Step step{StepKind::kBinary};
            step.op = node->op;
            step.swapped = needs.at(binary->right) > needs.at(binary->left);
            emit(step.swapped ? binary->right : binary->left, needs);
            emit(step.swapped ? binary->left : binary->right, needs);
            steps_.push_back(step);
            return;
        }
        case NodeKind::kCall: {
            const std::uint32_t form = inlineFormOf(node);
            if (form == kInlineNone) return emitConstant(ranges::anything());
            const auto& arguments = static_cast<const CallNode*>(node)->arguments;
            for (const Node* argument : arguments) emit(argument, needs);
            Step step{StepKind::kInlineForm};
            step.op = static_cast<std::uint8_t>(form);
            step.operands = static_cast<std::uint8_t>(arguments.size());
            steps_.push_back(step);
            return;
        }
        case NodeKind::kBlock:
        case NodeKind::kVarDecl:
            break;
    }
    EXPRJIT_ASSERT(!"an expression holds no statements");
}

ValueRange RangeProgram::evaluate(const ValueRange* ranges) const noexcept {
    if (!understood_) return ranges::anything();
    ValueRange stack[kMaxDepth];
    std::uint32_t top = 0;
    for (const Step& step : steps_) {
        switch (step.kind) {
            case StepKind::kConstant:
                stack[top++] = step.value;
                break;
            case StepKind::kVariable:
                stack[top++] = ranges::sanitised(ranges[step.index]);
                break;
            case StepKind::kUnary:
                stack[top - 1] = ranges::unary(step.op, stack[top - 1]);
                break;
            case StepKind::kBinary: {
                --top;
                const ValueRange& left = step.swapped ? stack[top] : stack[top - 1];
                const ValueRange& right = step.swapped ? stack[top - 1] : stack[top];
                stack[top - 1] = ranges::binary(step.op, left, right);
                break;
            }
            case StepKind::kInlineForm:
                top -= step.operands;
                stack[top] = ranges::inlineForm(step.op, stack + top);
                ++top;
                break;
        }
    }
    return stack[0];
}

}  // namespace exprjit
