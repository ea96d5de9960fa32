#include "common/exprjit/RangeProgram.h"

#include <algorithm>
#include <cstring>
#include <functional>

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

// The operands of an operation (a unary or binary node, a call of an inline form) into `out`, and
// their count; 0 for a leaf and for a call that is not looked into.
std::uint32_t operandsOf(const Node* node, const Node** out) {
    switch (node->kind) {
        case NodeKind::kUnary:
            out[0] = static_cast<const UnaryNode*>(node)->child;
            return 1;
        case NodeKind::kBinary:
            out[0] = static_cast<const BinaryNode*>(node)->left;
            out[1] = static_cast<const BinaryNode*>(node)->right;
            return 2;
        case NodeKind::kCall: {
            const auto& arguments = static_cast<const CallNode*>(node)->arguments;
            if (inlineFormOf(node) == kInlineNone || arguments.size() > RangeProgram::kMaxOperands)
                return 0;
            for (std::uint32_t i = 0; i < arguments.size(); ++i) out[i] = arguments[i];
            return arguments.size();
        }
        default:
            return 0;
    }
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
    const Node* operands[kMaxOperands];
    const std::uint32_t count = operandsOf(node, operands);
    std::uint32_t sorted[kMaxOperands];
    for (std::uint32_t i = 0; i < count; ++i) sorted[i] = measure(operands[i], needs);
    std::sort(sorted, sorted + count, std::greater<>());
    // Evaluated deepest first, the k-th operand waits on k values below it.
    std::uint32_t need = 1;
    for (std::uint32_t k = 0; k < count; ++k) need = std::max(need, sorted[k] + k);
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
            return emitConstant(ranges::constant(static_cast<const ImmNode*>(node)->value));
        case NodeKind::kVar: {
            // A variable of the expression's own is never given a value: it reads as the NaN.
            const Symbol* symbol = static_cast<const VarNode*>(node)->symbol;
            if (!symbol->isContextVariable) return emitConstant(ranges::constant(quietNaN()));
            Step step{StepKind::kVariable};
            step.index = symbol->offset / 8;
            steps_.push_back(step);
            return;
        }
        case NodeKind::kUnary:
        case NodeKind::kBinary:
        case NodeKind::kCall:
            break;
        case NodeKind::kBlock:
        case NodeKind::kVarDecl:
            EXPRJIT_ASSERT(!"an expression holds no statements");
            return;
    }

    const Node* operands[kMaxOperands];
    Step step{node->kind == NodeKind::kUnary    ? StepKind::kUnary
              : node->kind == NodeKind::kBinary ? StepKind::kBinary
                                                : StepKind::kInlineForm};
    step.op =
        static_cast<std::uint8_t>(node->kind == NodeKind::kCall ? inlineFormOf(node) : node->op);
    step.operands = static_cast<std::uint8_t>(operandsOf(node, operands));
    if (step.operands == 0) return emitConstant(ranges::anything());  // a call not looked into
    std::stable_sort(step.order, step.order + step.operands, [&](std::uint8_t a, std::uint8_t b) {
        return needs.at(operands[a]) > needs.at(operands[b]);
    });
    for (std::uint32_t k = 0; k < step.operands; ++k) emit(operands[step.order[k]], needs);
    steps_.push_back(step);
}

ValueRange RangeProgram::apply(const Step& step, const ValueRange* operands) {
    switch (step.kind) {
        case StepKind::kUnary:
            return ranges::unary(step.op, operands[0]);
        case StepKind::kBinary:
            return ranges::binary(step.op, operands[0], operands[1]);
        case StepKind::kInlineForm:
            return ranges::inlineForm(step.op, operands);
        default:
            EXPRJIT_ASSERT(!"only operations take operands");
            return ranges::anything();
    }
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
            default: {
                top -= step.operands;
                ValueRange operands[kMaxOperands];
                for (std::uint32_t k = 0; k < step.operands; ++k)
                    operands[step.order[k]] = stack[top + k];
                stack[top++] = apply(step, operands);
                break;
            }
        }
    }
    return stack[0];
}

}  // namespace exprjit
