#include "RunLog.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

bool RunLog::openJson(const QString& fileName, QString* error) {
    json_.setFileName(fileName);
    // Unbuffered: a line that cannot be stored fails on its own write, not at a later flush.
    // A device or pipe has no end to append at.
    const QFileInfo info(fileName);
    const QIODevice::OpenMode where =
        info.exists() && !info.isFile() ? QIODevice::OpenMode() : QIODevice::Append;
    if (!json_.open(QIODevice::WriteOnly | where | QIODevice::Unbuffered)) {
        *error =
            QStringLiteral("cannot open the log file '%1': %2").arg(fileName, json_.errorString());
        return false;
    }
    return true;
}

void RunLog::write(int level, const QString& actionId, const QString& text) {
    if (!quiet_ || level == 1) {
        const char* name = level == 1 ? "ERROR" : level == 2 ? "WARNING" : "INFO";
        std::fprintf(stderr, "%s [%s] %s\n", name, actionId.toUtf8().constData(),
                     text.toUtf8().constData());
    }
    writeJson(level, actionId, text);
}

void RunLog::writeJson(int level, const QString& actionId, const QString& text) {
    if (!json_.isOpen() || failed_) return;
    const QJsonObject object{{QStringLiteral("level"), level},
                             {QStringLiteral("action"), actionId},
                             {QStringLiteral("text"), text}};
    QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    line.append('\n');
    // A short write stores part of the line; the write of the rest gives the reason.
    for (qsizetype at = 0; at < line.size();) {
        const qint64 written = json_.write(line.constData() + at, line.size() - at);
        if (written <= 0) {
            failed_ = true;
            std::fprintf(stderr, "qrun: writing the log file '%s' failed: %s\n",
                         json_.fileName().toUtf8().constData(),
                         json_.errorString().toUtf8().constData());
            return;
        }
        at += written;
    }
}
