// ReplacedFile: an output file that replaces its target only when all of it was written.
//
// For a regular file (or a name that does not exist yet) the bytes go to a side file
// `<target>.incomplete` beside it; commit() makes the side file the target in one rename, so
// an earlier target stays whole until then and no reader ever sees half of a new one.
// abandon() keeps the earlier target as it was and leaves in the side file the bytes of the
// writes that succeeded whole (the side file goes when it would be empty). Standard output
// ("-"), devices and pipes cannot be replaced: they are written directly and get no side file.
// The side file is locked (flock) while it is written, so a second writer of the same target,
// in this process or another, fails to open instead of writing into the first one's file.
//
// Writes are unbuffered and checked: a short write is retried with the rest, so a failure
// reports the system's reason ("No space left on device"). Owns its file; one thread at a time.
#pragma once

#include <QFile>
#include <QString>

class ReplacedFile {
  public:
    ReplacedFile() = default;
    ~ReplacedFile();
    ReplacedFile(const ReplacedFile&) = delete;
    ReplacedFile& operator=(const ReplacedFile&) = delete;

    // Opens for writing; false with error() set.
    bool open(const QString& target);
    // Writes all `size` bytes; false with error() set (the file stays open for abandon()).
    bool write(const char* data, qint64 size);
    // Puts the written bytes in place of the target; false with error() set.
    bool commit();
    // Gives up: the target is left as it was (a direct target keeps what reached it).
    void abandon();

    bool isOpen() const { return file_.isOpen(); }
    // True when the bytes go to a side file (the target itself is untouched until commit).
    bool hasSideFile() const { return !sideName_.isEmpty(); }
    const QString& target() const { return target_; }
    // The side file's name; empty for a direct target.
    const QString& sideName() const { return sideName_; }
    // Whether the target existed when the file was opened.
    bool targetExisted() const { return targetExisted_; }
    // Bytes of the writes that succeeded whole.
    qint64 bytesWritten() const { return whole_; }
    // After abandon(): whether the side file was kept (it holds at least one byte).
    bool sideFileKept() const { return sideKept_; }
    const QString& error() const { return error_; }

  private:
    bool openSideFile(QIODevice::OpenMode mode);

    QString target_;
    QString realTarget_;  // the file a symbolic link target points to, else target_
    QString sideName_;
    QFile file_;
    qint64 whole_ = 0;
    bool sideKept_ = false;
    bool targetExisted_ = false;
    QString error_;
};
