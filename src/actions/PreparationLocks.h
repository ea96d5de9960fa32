// The process-wide locks that serialise the building of expression engines.
//
// Engine set-up and function registration of the expression libraries are not safe to run on
// several threads at once; evaluation is. All Calculator and CalculatorVectorized actions share
// one lock, all FilterRows actions another, the block filters of ReadColumnarGel a third.
#pragma once

#include <mutex>

std::mutex& calculatorPreparationLock();
std::mutex& filterRowsPreparationLock();
std::mutex& readColumnarFilterPreparationLock();
