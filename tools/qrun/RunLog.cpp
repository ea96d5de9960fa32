#include "RunLog.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

bool RunLog::openJson(const QString& fileName, QString* error) {
    json_.setFileName(fileName);
    if (!json_.open(QIODevice::WriteOnly | QIODevice::Append)) {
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
    if (json_.isOpen()) {
        const QJsonObject object{{QStringLiteral("level"), level},
                                 {QStringLiteral("action"), actionId},
                                 {QStringLiteral("text"), text}};
        json_.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
        json_.write("\n");
        json_.flush();
    }
}
