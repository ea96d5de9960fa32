/*
 * Builds actions by index through a table of function pointers, one per action type, each making
 * that action from an XMLNode and GlobalParameters. create() rejects a bad index or an empty table
 * slot, calls the entry with an empty node and no parameters, and returns null when allocation
 * fails, so the caller gets either a new action it owns or null.
 */
#include "plugin/ActionFactory.h"

#include <new>

#include "actions/Calculator.h"
#include "actions/CalculatorVectorized.h"
#include "actions/FilterRows.h"
#include "columnar/actions/ReadColumnarGel.h"
#include "columnar/actions/WriteColumnarGel.h"

namespace actionfactory {

namespace {

using Constructor = ActionItem* (*)(XMLNode, GlobalParameters*);

// One instantiation per action type lets the table hold plain function pointers of a single
// signature.
template <typename Action>
ActionItem* construct(XMLNode node, GlobalParameters* gp) {
    return new Action(std::move(node), gp);
}

// The constructor for each index, null while that action is not built into the module.
constexpr Constructor kConstructors[kActionCount] = {
    &construct<Calculator>,       &construct<FilterRows>,           &construct<ReadColumnarGel>,
    &construct<WriteColumnarGel>, &construct<CalculatorVectorized>,
};

}  // namespace

ActionItem* create(int index) {
    // Checks both ends of the range before indexing, so a negative or too large index never reads
    // past the table.
    if (index < 0 || index >= kActionCount || !kConstructors[index]) return nullptr;
    try {
        return kConstructors[index](XMLNode::emptyNode(), nullptr);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace actionfactory
