/*
 * Runs the binary at QRUN_PATH inside a temporary directory of its own and reports what it did.
 * The write, read and exists methods resolve relative names under that directory, so a test can
 * lay out its input files, run qrun there and then inspect what it produced. The run method builds
 * the child's environment, working directory, standard output target and optional file-size limit
 * from RunOptions, waits for the process and returns its exit code with everything it printed.
 * Result::errLines then picks lines out of standard error by prefix.
 */
#include "QrunSandbox.h"

#include <sys/resource.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <csignal>

#include "TestThreads.h"

namespace {
// How long run waits for qrun before killing it and reporting the run as not finished.
constexpr int kTimeoutMs = 60000;
}

// Decodes standard error as UTF-8, drops empty lines and keeps, in order, those starting with the
// prefix; an empty prefix keeps every non-empty line.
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
    // Parent folders are made first, so a name like "disk/out.csv" works without the folder
    // existing; a short write also counts as failure.
    if (!QDir().mkpath(QFileInfo(fileName).absolutePath())) return false;
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

QByteArray QrunSandbox::read(const QString& relative) const {
    QFile file(path(relative));
    // A file that cannot be opened gives a null array, unlike an existing empty file, which gives
    // "" below.
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    QByteArray bytes = file.readAll();
    // An empty file reads as an empty, not a null, array.
    if (bytes.isNull()) bytes = QByteArray("");
    return bytes;
}

bool QrunSandbox::exists(const QString& relative) const {
    return QFileInfo::exists(path(relative));
}

// Packs the environment and working directory into RunOptions and runs with every other option at
// its default.
QrunSandbox::Result QrunSandbox::run(const QStringList& args, const Environment& environment,
                                     const QString& workingDir) const {
    RunOptions options;
    options.environment = environment;
    options.workingDir = workingDir;
    return run(args, options);
}

QrunSandbox::Result QrunSandbox::run(const QStringList& args, const RunOptions& options) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // QRUN_PLUGIN is dropped so that a value in the caller's environment cannot reach qrun;
    // options.environment is applied afterwards and can set it again.
    env.remove(QStringLiteral("QRUN_PLUGIN"));
    for (const auto& [name, value] : options.environment) env.insert(name, value);

    QProcess process;
    process.setProcessEnvironment(env);
    // A working directory in the options is taken relative to the sandbox; none means the sandbox
    // root.
    process.setWorkingDirectory(options.workingDir.isEmpty() ? dir_.path()
                                                             : path(options.workingDir));
    if (!options.stdoutFile.isEmpty()) process.setStandardOutputFile(options.stdoutFile);
    // A negative maxFileBytes means no limit.
    if (options.maxFileBytes >= 0) {
        const rlim_t limit = static_cast<rlim_t>(options.maxFileBytes);
        // The modifier runs in the child after it is forked, so only qrun gets the limit, not the
        // test process.
        process.setChildProcessModifier([limit] {
            // Past the limit a write fails with EFBIG instead of raising SIGXFSZ.
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit size{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &size);
        });
    }
    // qrun gets the harness's thread count first: a --threads of the case's own comes later
    // and wins. (cgel's tests run cgel through this sandbox too; it has commands first.)
    QStringList allArgs;
    // Only a binary named qrun gets the leading --threads.
    if (QFileInfo(QStringLiteral(QRUN_PATH)).fileName() == QLatin1String("qrun"))
        allArgs << QStringLiteral("--threads") << QString::number(testsupport::testThreadCount());
    allArgs += args;
    process.start(QStringLiteral(QRUN_PATH), allArgs);

    Result result;
    // A crash counts as not finished, just as a timeout does.
    result.finished =
        process.waitForFinished(kTimeoutMs) && process.exitStatus() == QProcess::NormalExit;
    if (!result.finished) {
        // Killed and then waited for, so the exit code and the output read below belong to a
        // process that has ended.
        process.kill();
        process.waitForFinished();
    }
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}
