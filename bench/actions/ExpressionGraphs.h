// The factory of the expression-action benchmark graphs: MemorySource over an ExpressionRows
// table, DiscardSink, Calculator and PassThrough (an action that hands rows on in Calculator's
// place).
//
// A free function; it keeps no state.
#pragma once

#include "ExpressionRows.h"
#include "host/Graph.h"

// `table` must outlive every graph that the factory builds.
Graph::ActionFactory expressionGraphFactory(const ExpressionRows& table);
