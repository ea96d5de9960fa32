// The module's action factory: index -> a new, unconfigured action.
//
// Index 0 Calculator, 1 FilterRows, 2 ReadColumnarGel, 3 writeColumnarGel,
// 4 CalculatorVectorized. An index whose action is not part of this build gives null.
#pragma once

#include "host/ActionItem.h"

namespace actionfactory {

constexpr int kActionCount = 5;

// A new action built from an empty configuration and no parameters, or null.
ActionItem* create(int index);

}  // namespace actionfactory
