#include "host/InputPinRules.h"

InputPinRange inputPinRangeForType(const QString& type, const XMLNode& element) {
    // Expression actions read their rows on pin 0 and an optional variable table on pin 1.
    if (type == QLatin1String("Calculator") || type == QLatin1String("FilterRows") ||
        type == QLatin1String("CalculatorVectorized"))
        return {1, 2};
    if (type == QLatin1String("writeColumnarGel")) return {1, 1};
    if (type == QLatin1String("ReadColumnarGel")) {
        // Column names on pin 1 (which needs pin 0 wired too), file names on pin 0.
        const bool listsColumnsOnPin =
            xmltoi(element.getAttribute(QStringLiteral("columnSelection")), 0) == 2 &&
            xmltob(element.getAttribute(QStringLiteral("readAllColumns")), true);
        if (listsColumnsOnPin) return {2, 2};
        if (xmltob(element.getAttribute(QStringLiteral("fileNameFromPin")), false)) return {1, 1};
        return {0, 0};
    }
    return {};
}
