/*
 * Reads and writes one block-filter variable as a <CInputVar> element. Attributes holding their
 * defaults are left out, and reading puts those defaults back.
 */
#include "columnar/actions/CInputVar.h"

namespace {

QString nameOr(const QString& text, const QString& defaultName) {
    // An absent or empty attribute gives the default name, so the three names read here are never
    // empty.
    return text.isEmpty() ? defaultName : text;
}

}  // namespace

void CInputVar::readFromXml(const XMLNode& node) {
    column = xmltoa(node.getAttribute(QStringLiteral("column")), QLatin1String(""));
    varNameMin = nameOr(node.getAttribute(QStringLiteral("varNameMin")), defaultNameMin());
    varNameMax = nameOr(node.getAttribute(QStringLiteral("varNameMax")), defaultNameMax());
    varNameHasNull =
        nameOr(node.getAttribute(QStringLiteral("varNameHasNull")), defaultNameHasNull());
    // isNumber defaults to true and meta to 'U'; writeToXml omits exactly these values.
    isNumber = xmltob(node.getAttribute(QStringLiteral("isNumber")), true);
    meta = QLatin1Char(xmltoc(node.getAttribute(QStringLiteral("meta")), 'U'));
    const QString min = node.getAttribute(QStringLiteral("valueMin"));
    const QString max = node.getAttribute(QStringLiteral("valueMax"));
    // valueMin and valueMax are read as numbers or as texts according to isNumber. The other pair
    // keeps whatever it held before.
    if (isNumber) {
        numberMin = xmltof(min, 0.0);
        numberMax = xmltof(max, 0.0);
    } else {
        textMin = xmltoa(min, QLatin1String(""));
        textMax = xmltoa(max, QLatin1String(""));
    }
}

void CInputVar::writeToXml(QTextStream& out) const {
    const ToXMLStringTool escaper;
    // Each optional attribute begins with the closing quote of the one before, and the final `'/>`
    // closes the last. Column "a" alone gives <CInputVar column='a'/>.
    out << "    <CInputVar column='" << escaper.toXML(column);
    if (varNameMax != defaultNameMax()) out << "' varNameMax='" << escaper.toXML(varNameMax);
    if (varNameMin != defaultNameMin()) out << "' varNameMin='" << escaper.toXML(varNameMin);
    if (varNameHasNull != defaultNameHasNull())
        out << "' varNameHasNull='" << escaper.toXML(varNameHasNull);
    if (!isNumber) out << "' isNumber='0";
    if (meta != QLatin1Char('U')) out << "' meta='" << meta;
    if (isNumber) {
        // Zero numbers and empty texts are left out, matching the read defaults of 0.0 and the
        // empty text.
        if (numberMax != 0) out << "' valueMax='" << numberMax;
        if (numberMin != 0) out << "' valueMin='" << numberMin;
    } else {
        if (!textMax.isEmpty()) out << "' valueMax='" << escaper.toXML(textMax);
        if (!textMin.isEmpty()) out << "' valueMin='" << escaper.toXML(textMin);
    }
    out << "'/>\n";
}
