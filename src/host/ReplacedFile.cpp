#include "host/ReplacedFile.h"

#include <unistd.h>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>

ReplacedFile::~ReplacedFile() {
    if (file_.isOpen()) abandon();
}

bool ReplacedFile::open(const QString& target) {
    target_ = target;
    realTarget_ = target;
    sideName_.clear();
    whole_ = 0;
    sideKept_ = false;
    targetExisted_ = false;
    error_.clear();
    // Unbuffered: every write reaches the system at once, so a failure shows on the write
    // that caused it, with its reason, and nothing is held back for a close that could fail.
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Unbuffered;
    bool opened;
    if (target == QLatin1String("-")) {
        std::fflush(stdout);  // what others wrote through stdio comes first
        opened = file_.open(STDOUT_FILENO, mode, QFileDevice::DontCloseHandle);
    } else {
        QFileInfo info(target);
        if (info.isSymLink()) {
            realTarget_ = info.symLinkTarget();
            info = QFileInfo(realTarget_);
        }
        targetExisted_ = info.exists();
        if (info.exists() && !info.isFile()) {
            // A device or pipe cannot be replaced: write to it directly.
            file_.setFileName(realTarget_);
            opened = file_.open(mode);
        } else {
            sideName_ = realTarget_ + QStringLiteral(".incomplete");
            file_.setFileName(sideName_);
            opened = file_.open(mode | QIODevice::Truncate);
        }
    }
    if (!opened) {
        error_ = file_.errorString();
        sideName_.clear();
    }
    return opened;
}

bool ReplacedFile::write(const char* data, qint64 size) {
    const qint64 total = size;
    while (size > 0) {
        const qint64 written = file_.write(data, size);
        if (written <= 0) {
            // A short write sets no reason; the retry of the rest fails with it.
            error_ = written < 0 ? file_.errorString() : QString::fromLocal8Bit(std::strerror(EIO));
            return false;
        }
        data += written;
        size -= written;
    }
    whole_ += total;
    return true;
}

bool ReplacedFile::commit() {
    if (!file_.isOpen()) return false;
    if (!hasSideFile()) {
        file_.close();
        return true;
    }
    // The data reach the disk before the name does, so the target is never an empty file
    // after a crash.
    if (::fdatasync(file_.handle()) != 0 && errno != EINVAL) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        abandon();
        return false;
    }
    file_.close();
    const QFileInfo earlier(realTarget_);
    if (earlier.exists()) QFile::setPermissions(sideName_, earlier.permissions());
    if (::rename(QFile::encodeName(sideName_).constData(),
                 QFile::encodeName(realTarget_).constData()) != 0) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        sideKept_ = true;
        return false;
    }
    return true;
}

void ReplacedFile::abandon() {
    if (!file_.isOpen()) return;
    if (!hasSideFile()) {
        file_.close();
        return;
    }
    // A write that failed midway may have stored part of its bytes: keep whole writes only.
    const bool cut = ::ftruncate(file_.handle(), whole_) == 0;
    file_.close();
    if (!cut) whole_ = QFileInfo(sideName_).size();
    sideKept_ = whole_ > 0;
    if (!sideKept_) QFile::remove(sideName_);
}
