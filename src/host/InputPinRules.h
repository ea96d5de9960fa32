// InputPinRules: how many input pins the plug-in's actions read, known to the host by type
// name, since the plug-in interface has no operation that tells it.
//
// Free function over constant data; safe from any thread.
#pragma once

#include <QString>

#include "host/XMLNode.h"

struct InputPinRange {
    int min = -1;  // -1: no rule for this type
    int max = -1;
};

// The range of input pins an action of `type` configured by `element` reads.
InputPinRange inputPinRangeForType(const QString& type, const XMLNode& element);
