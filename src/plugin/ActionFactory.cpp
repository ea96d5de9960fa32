#include "plugin/ActionFactory.h"

#include <new>

namespace actionfactory {

namespace {

using Constructor = ActionItem* (*)(XMLNode, GlobalParameters*);

// The constructor for each index, null while that action is not built into the module.
constexpr Constructor kConstructors[kActionCount] = {
    nullptr,  // Calculator
    nullptr,  // FilterRows
    nullptr,  // ReadColumnarGel
    nullptr,  // writeColumnarGel
    nullptr,  // CalculatorVectorized
};

}  // namespace

ActionItem* create(int index) {
    if (index < 0 || index >= kActionCount || !kConstructors[index]) return nullptr;
    try {
        return kConstructors[index](XMLNode::emptyNode(), nullptr);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace actionfactory
