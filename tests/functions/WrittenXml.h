// The text an object writes with its writeToXml(QTextStream&).
#pragma once

#include <QString>
#include <QTextStream>

namespace functionstest {

template <typename Writer>
QString writtenXml(const Writer& writer) {
    QString text;
    QTextStream out(&text);
    writer.writeToXml(out);
    out.flush();
    return text;
}

}  // namespace functionstest
