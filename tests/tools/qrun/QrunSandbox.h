// QrunSandbox: a temporary folder for one end-to-end case, holding the graph and data files
// the case writes, and a way to run the built qrun on them.
//
// Owns the folder: it is removed with the sandbox. qrun runs as a child process with the
// sandbox as its working folder (unless told otherwise), always loads the plug-in that was
// built next to it, and runs on the harness's thread count (TestThreads.h) unless the case
// gives its own --threads. Not thread-safe.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class QrunSandbox {
  public:
    struct Result {
        bool finished = false;  // false when qrun crashed or did not end in time
        int exitCode = -1;
        QByteArray out;
        QByteArray err;

        // Lines of standard error that start with `prefix` (e.g. "ERROR ").
        QStringList errLines(const QString& prefix = QString()) const;
    };

    using Environment = QList<QPair<QString, QString>>;

    QrunSandbox();
    // False when the temporary folder could not be made.
    bool isValid() const { return dir_.isValid(); }

    // The sandbox folder, without a trailing separator.
    QString root() const { return dir_.path(); }
    // Absolute path of a file given relative to the sandbox.
    QString path(const QString& relative) const;
    // Writes a file (creating its folders); returns false when it cannot.
    bool write(const QString& relative, const QByteArray& bytes) const;
    // The file's bytes; a null array when it cannot be read.
    QByteArray read(const QString& relative) const;
    bool exists(const QString& relative) const;

    // Runs qrun with `args`, in `workingDir` (relative to the sandbox; the sandbox itself when
    // empty), with `environment` added to the test's own environment.
    Result run(const QStringList& args, const Environment& environment = {},
               const QString& workingDir = QString()) const;

    struct RunOptions {
        Environment environment;
        QString workingDir;
        QString stdoutFile;        // standard output goes there instead of into Result::out
        qint64 maxFileBytes = -1;  // >= 0: a write past this file size fails ("File too large")
    };
    Result run(const QStringList& args, const RunOptions& options) const;

  private:
    QTemporaryDir dir_;
};
