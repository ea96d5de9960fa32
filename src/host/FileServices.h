// File services of the host: a buffered read-only file (MyReadFile) and file information
// (KuvoFileInfo). File names are expanded by the caller (ActionItem::expandFile).
// Each object is used by one thread at a time.
#pragma once

#include <QFile>
#include <QString>
#include <memory>

class GlobalParameters;

class MyReadFile {
  public:
    // Opens `fileName` for reading; null when it cannot be opened (the reason is logged when
    // `logErrors` is set). `binary` is accepted for compatibility: files are always read as
    // bytes.
    static MyReadFile* newMyReadFile(GlobalParameters* gp, const QString& fileName, bool binary,
                                     bool logErrors);

    // Reads up to `size` bytes; returns the count read, 0 at the end, -1 on error.
    qint64 read(void* buffer, qint64 size);
    bool seek(qint64 offset) { return file_.seek(offset); }
    qint64 pos() const { return file_.pos(); }
    qint64 size() const { return file_.size(); }
    bool atEnd() const { return file_.atEnd(); }
    const QString& fileName() const { return name_; }
    QString errorString() const { return file_.errorString(); }

  private:
    explicit MyReadFile(const QString& fileName) : name_(fileName), file_(fileName) {}
    QString name_;
    QFile file_;
};

class KuvoFileInfo {
  public:
    KuvoFileInfo(GlobalParameters* gp, const QString& fileName);
    bool exists() const;
    // Removes the file; 0 when it was removed (or did not exist), non-zero when it could not be.
    // With `logErrors` the failure is logged.
    int remove(bool logErrors);
    qint64 size() const;
    const QString& fileName() const { return name_; }

  private:
    QString name_;
};
