#include "host/ReplacedFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

QString systemReason() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Whether `name` is still the file open as `fd`.
bool namesFile(const QByteArray& name, int fd) {
    struct stat held;
    struct stat named;
    return ::fstat(fd, &held) == 0 && ::stat(name.constData(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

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
            return openSideFile(mode);
        }
    }
    if (!opened) {
        error_ = file_.errorString();
        sideName_.clear();
    }
    return opened;
}

bool ReplacedFile::openSideFile(QIODevice::OpenMode mode) {
    // Two writers of one target (two actions of a graph, or two runs) would share one side
    // file: the second would empty what the first wrote, both would write into it, and the
    // first to finish would put the mix in place of the target. So the side file is held
    // under an exclusive lock from its opening until its name is gone, and emptied only once
    // the lock is held; a writer that cannot take the lock fails and leaves it alone.
    const QByteArray name = QFile::encodeName(sideName_);
    const QString busy = QStringLiteral("another writer is writing it (in this run or another)");
    const auto fail = [this](const QString& reason) {
        error_ = reason;
        sideName_.clear();
        return false;
    };
    // The file locked may have been renamed into place by the writer that held it before:
    // then the name is tried again, and the next try finds a new file or another writer.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) return fail(systemReason());
        if (!file_.open(fd, mode, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            return fail(file_.errorString());
        }
        // From here on file_ owns fd.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const QString reason = errno == EWOULDBLOCK ? busy : systemReason();
            file_.close();
            return fail(reason);
        }
        if (!namesFile(name, fd)) {
            file_.close();
            continue;
        }
        if (::ftruncate(fd, 0) == 0) return true;
        const QString reason = systemReason();
        file_.close();
        return fail(reason);
    }
    return fail(busy);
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
        error_ = systemReason();
        abandon();
        return false;
    }
    const QFileInfo earlier(realTarget_);
    if (earlier.exists()) QFile::setPermissions(sideName_, earlier.permissions());
    // Renamed before it is closed: the lock holds until the side file's name is gone, so no
    // other writer opens and empties it in between.
    const bool renamed = ::rename(QFile::encodeName(sideName_).constData(),
                                  QFile::encodeName(realTarget_).constData()) == 0;
    if (!renamed) error_ = systemReason();
    file_.close();
    sideKept_ = !renamed;
    return renamed;
}

void ReplacedFile::abandon() {
    if (!file_.isOpen()) return;
    if (!hasSideFile()) {
        file_.close();
        return;
    }
    // A write that failed midway may have stored part of its bytes: keep whole writes only.
    const bool cut = ::ftruncate(file_.handle(), whole_) == 0;
    if (!cut) whole_ = file_.size();
    sideKept_ = whole_ > 0;
    // Removed while still locked, like the rename of commit().
    if (!sideKept_) QFile::remove(sideName_);
    file_.close();
}
