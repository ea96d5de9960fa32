#include "columnar/writer/OutputFile.h"

#include <cerrno>
#include <cstring>

#include "host/MainUI.h"

OutputFile::OutputFile(const QString& name, const WriterTestHooks& hooks)
    : name_(name), file_(name), hooks_(hooks) {
    faulty_ = hooks_.faultAfterBytes >= 0 && !hooks_.faultFileSuffix.isEmpty() &&
              name_.endsWith(hooks_.faultFileSuffix);
}

bool OutputFile::open() {
    // Unbuffered: every write reaches the system at once, so a full disk shows on the write
    // that caused it, and nothing is held back for a close that might fail silently.
    if (file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        return true;
    }
    error_ = QStringLiteral("Cannot open file '%1' for write: %2").arg(name_, file_.errorString());
    return false;
}

std::int64_t OutputFile::writeSome(const char* data, std::uint64_t n, QString& reason,
                                   bool& diskFull) {
    if (faulty_) {
        const std::int64_t left = hooks_.faultAfterBytes - stored_;
        if (left <= 0) {
            reason = QString::fromLocal8Bit(std::strerror(hooks_.faultErrno));
            diskFull = hooks_.faultErrno == ENOSPC;
            return -1;
        }
        if (n > std::uint64_t(left)) n = std::uint64_t(left);
    }
    const qint64 written = file_.write(data, qint64(n));
    if (written > 0) {
        stored_ += written;
        return written;
    }
    reason = file_.errorString();
    diskFull = file_.error() == QFileDevice::ResourceError;
    return -1;
}

bool OutputFile::writeAll(const void* data, std::uint64_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        QString reason;
        bool diskFull = false;
        const std::int64_t written = writeSome(p, n, reason, diskFull);
        if (written > 0) {
            p += written;
            n -= std::uint64_t(written);
            continue;
        }
        // Carry on after the bytes already stored when the host says space was freed.
        if (diskFull && MainUI::displayOutOfDiskSpace(name_, qint64(n), true)) continue;
        error_ = QStringLiteral("Cannot write to file '%1': %2").arg(name_, reason);
        return false;
    }
    return true;
}

bool OutputFile::writeAt(std::uint64_t offset, const void* data, std::uint64_t n) {
    if (!file_.seek(qint64(offset))) {
        error_ = QStringLiteral("Cannot write to file '%1': %2").arg(name_, file_.errorString());
        return false;
    }
    return writeAll(data, n);
}
