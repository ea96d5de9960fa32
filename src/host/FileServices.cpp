/*
 * Opens files for reading as bytes through QFile, and answers existence, size and removal
 * questions by name through QFileInfo. Failures go to the MainUI log only when the caller asks for
 * it.
 */
#include "host/FileServices.h"

#include <QFileInfo>

#include "host/MainUI.h"

MyReadFile* MyReadFile::newMyReadFile(GlobalParameters*, const QString& fileName, bool,
                                      bool logErrors) {
    // The unique_ptr deletes the half-built reader when open fails, and release() hands ownership
    // to the caller only on success.
    std::unique_ptr<MyReadFile> file(new MyReadFile(fileName));
    if (!file->file_.open(QIODevice::ReadOnly)) {
        if (logErrors)
            MainUI::addLog(1, QStringLiteral("Cannot open file '%1' for reading: %2")
                                  .arg(fileName, file->file_.errorString()));
        return nullptr;
    }
    return file.release();
}

qint64 MyReadFile::read(void* buffer, qint64 size) {
    return file_.read(static_cast<char*>(buffer), size);
}

KuvoFileInfo::KuvoFileInfo(GlobalParameters*, const QString& fileName) : name_(fileName) {}

bool KuvoFileInfo::exists() const {
    return QFileInfo::exists(name_);
}

int KuvoFileInfo::remove(bool logErrors) {
    // A file that does not exist counts as removed, so it returns 0 and logs nothing.
    if (!QFileInfo::exists(name_) || QFile::remove(name_)) return 0;
    if (logErrors) MainUI::addLog(1, QStringLiteral("Cannot remove file '%1'.").arg(name_));
    return 1;
}

qint64 KuvoFileInfo::size() const {
    return QFileInfo(name_).size();
}
