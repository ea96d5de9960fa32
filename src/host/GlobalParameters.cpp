/*
 * Holds the settings of a run: parameters live in a hash for lookup plus a list that keeps the
 * order they were first set. The expand functions rewrite ${NAME} references and then resolve
 * relative paths against the graph file's folder. expandOutputFile builds on expandFile and
 * insertBeforeExtension, and contractFile turns an absolute path back into a relative one for
 * saving.
 */
#include "host/GlobalParameters.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QtGlobal>

GlobalParameters::GlobalParameters()
    : threads_(qMax(1, QThread::idealThreadCount())), workingDir_(QDir::tempPath()) {}

void GlobalParameters::copySettingsFrom(const GlobalParameters& other) {
    parameters_ = other.parameters_;
    parameterOrder_ = other.parameterOrder_;
    memoryMiB_ = other.memoryMiB_;
    threads_ = other.threads_;
    spareThreads_ = other.spareThreads_;
    workingDir_ = other.workingDir_;
    graphFile_ = other.graphFile_;
    suppressFileOutput_ = other.suppressFileOutput_;
}

void GlobalParameters::setParameter(const QString& name, const QString& value, bool isText) {
    // Only a new name is appended, so setting a parameter again changes its value but keeps its
    // first position.
    if (!parameters_.contains(name)) parameterOrder_.append(name);
    parameters_.insert(name, Parameter{value, isText});
}

QString GlobalParameters::expandString(const QString& text) const {
    if (!text.contains(QLatin1String("${"))) return text;
    QString out;
    out.reserve(text.size());
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype open = text.indexOf(QLatin1String("${"), pos);
        // With no ${ left, or no closing brace after it, the rest is copied as it is: 'a${b' stays
        // 'a${b'.
        const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char('}'), open + 2);
        if (close < 0) {
            out += QStringView(text).mid(pos);
            break;
        }
        out += QStringView(text).mid(pos, open - pos);
        // For 'x${N}y' with N=5: open=1, close=4, name=mid(3,1)='N', giving 'x5y'.
        const QString name = text.mid(open + 2, close - open - 2);
        if (parameters_.contains(name)) {
            out += parameters_.value(name).value;
        } else if (qEnvironmentVariableIsSet(name.toLocal8Bit().constData())) {
            out += qEnvironmentVariable(name.toLocal8Bit().constData());
        } else {
            out += QStringView(text).mid(open, close + 1 - open);
        }
        // Inserted values are not scanned again, because pos moves past the closing brace.
        pos = close + 1;
    }
    return out;
}

QString GlobalParameters::expandFile(const QString& file) const {
    const QString expanded = expandString(file);
    // Empty names, '-' and absolute paths are returned as they are, and so is every path when no
    // graph file is set.
    if (expanded.isEmpty() || expanded == QLatin1String("-") || QDir::isAbsolutePath(expanded) ||
        graphFile_.isEmpty())
        return expanded;
    return QFileInfo(graphFile_).absoluteDir().filePath(expanded);
}

QString GlobalParameters::expandOutputFile(const QString& file, const QString& value) const {
    static const QString split = QStringLiteral("${SPLIT}");
    if (file.contains(split)) {
        QString withValue = file;
        withValue.replace(split, value);
        return expandFile(withValue);
    }
    return insertBeforeExtension(expandFile(file), value);
}

QString GlobalParameters::insertBeforeExtension(const QString& fileName, const QString& value) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const qsizetype sep =
        qMax(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
    QString named = fileName;
    // Requiring dot > sep ignores dots in folder names: 'a.d/out' + 7 gives 'a.d/out7'. When there
    // is neither a dot nor a separator, both are -1 and the value is appended.
    if (dot > sep) return named.insert(dot, value);
    return named + value;
}

QString GlobalParameters::contractFile(const QString& file) const {
    if (graphFile_.isEmpty() || !QDir::isAbsolutePath(file)) return file;
    const QDir graphDir = QFileInfo(graphFile_).absoluteDir();
    const QString relative = graphDir.relativeFilePath(file);
    // A path outside the graph folder comes back starting with '..', so it stays absolute.
    if (relative.startsWith(QLatin1String(".."))) return file;
    return relative;
}
