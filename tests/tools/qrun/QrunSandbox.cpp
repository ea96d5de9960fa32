#include "QrunSandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

namespace {
constexpr int kTimeoutMs = 60000;
}

QStringList QrunSandbox::Result::errLines(const QString& prefix) const {
    QStringList lines;
    for (const QString& line : QString::fromUtf8(err).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (line.startsWith(prefix)) lines.append(line);
    return lines;
}

QrunSandbox::QrunSandbox() : dir_(QDir::tempPath() + QStringLiteral("/qrun-e2e-XXXXXX")) {}

QString QrunSandbox::path(const QString& relative) const {
    return dir_.filePath(relative);
}

bool QrunSandbox::write(const QString& relative, const QByteArray& bytes) const {
    const QString fileName = path(relative);
    if (!QDir().mkpath(QFileInfo(fileName).absolutePath())) return false;
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

QByteArray QrunSandbox::read(const QString& relative) const {
    QFile file(path(relative));
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    QByteArray bytes = file.readAll();
    // An empty file reads as an empty, not a null, array.
    if (bytes.isNull()) bytes = QByteArray("");
    return bytes;
}

bool QrunSandbox::exists(const QString& relative) const {
    return QFileInfo::exists(path(relative));
}

QrunSandbox::Result QrunSandbox::run(const QStringList& args, const Environment& environment,
                                     const QString& workingDir) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QRUN_PLUGIN"));
    for (const auto& [name, value] : environment) env.insert(name, value);

    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(workingDir.isEmpty() ? dir_.path() : path(workingDir));
    process.start(QStringLiteral(QRUN_PATH), args);

    Result result;
    result.finished =
        process.waitForFinished(kTimeoutMs) && process.exitStatus() == QProcess::NormalExit;
    if (!result.finished) {
        process.kill();
        process.waitForFinished();
    }
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}
