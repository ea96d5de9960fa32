/*
 * Derives the names of a table's files from its main file's name: the name of each column-set
 * file, and the one alternative name to try when opening fails.
 */
#include "columnar/format/FileNaming.h"

#include <algorithm>

namespace cgel {

QString columnSetFileName(const QString& mainName, int setNumber) {
    QString base = mainName;
    const qsizetype dot = mainName.lastIndexOf(QLatin1Char('.'));
    const qsizetype separator =
        std::max(mainName.lastIndexOf(QLatin1Char('/')), mainName.lastIndexOf(QLatin1Char('\\')));
    // lastIndexOf gives -1 when a character is absent, so a name without a '.' keeps its whole
    // text, and a dot inside a directory name is never cut.
    if (dot > separator) base.truncate(dot);
    const bool quindara = mainName.endsWith(QLatin1String("quindara"), Qt::CaseSensitive);
    return base + QStringLiteral(".%1.cs").arg(setNumber, 3, 10, QLatin1Char('0')) +
           (quindara ? kQuindaraSuffix : QString());
}

QString retryFileName(const QString& name, CgelFileRole role) {
    if (name.endsWith(kQuindaraSuffix, Qt::CaseSensitive)) {
        return name.left(name.size() - kQuindaraSuffix.size());
    }
    return role == CgelFileRole::kMainFile ? name + kQuindaraSuffix : QString();
}

}  // namespace cgel
