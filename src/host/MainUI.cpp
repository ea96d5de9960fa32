/*
 * Sends each log message to the diverter of the calling thread's innermost ActionLogScope or,
 * under one process-wide mutex, to the installed sink, which starts as a stderr writer. Scopes
 * form a per-thread stack through a thread-local pointer: each constructor pushes itself and each
 * destructor restores the scope it found, so scopes on a thread must end in reverse order of
 * creation.
 */
#include "host/MainUI.h"

#include <QRandomGenerator>
#include <QSysInfo>
#include <QTextStream>
#include <mutex>

namespace {

class StderrSink : public LogSink {
  public:
    void write(int level, const QString& actionId, const QString& text) override {
        static const char* const kLevels[] = {"LOG", "ERROR", "WARNING", "INFO"};
        // Levels outside 1..3 print as LOG: level 0 or 7 both give "LOG [id] text".
        const char* levelName = level >= 1 && level <= 3 ? kLevels[level] : kLevels[0];
        QTextStream err(stderr);
        err << levelName << " [" << actionId << "] " << text << '\n';
    }
};

std::mutex& logMutex() {
    static std::mutex mutex;
    return mutex;
}

LogSink& defaultSink() {
    static StderrSink sink;
    return sink;
}

LogSink*& installedSink() {
    static LogSink* sink = &defaultSink();
    return sink;
}

const QString& noActionId() {
    static const QString empty;
    return empty;
}

thread_local const ActionLogScope* currentScope = nullptr;

}  // namespace

void MainUI::addLog(int level, const QString& text) {
    addLogFrom(level, ActionLogScope::currentActionId(), text);
}

void MainUI::addLogFrom(int level, const QString& actionId, const QString& text) {
    // A diverted message never takes the log lock and never reaches the sink here.
    if (currentScope && currentScope->diverter_) {
        currentScope->diverter_->divert(level, actionId, text);
        return;
    }
    std::lock_guard<std::mutex> lock(logMutex());
    installedSink()->write(level, actionId, text);
}

void MainUI::setLogSink(LogSink* sink) {
    std::lock_guard<std::mutex> lock(logMutex());
    // Swapped under the write lock, so no write runs while the sink is being replaced.
    installedSink() = sink ? sink : &defaultSink();
}

QString MainUI::quindaraID() {
    const QByteArray machine = QSysInfo::machineUniqueId();
    return machine.isEmpty() ? QStringLiteral("quindara-standin")
                             : QStringLiteral("quindara-") + QString::fromLatin1(machine.left(16));
}

quint64 MainUI::getNearUniqueRandomID() {
    return QRandomGenerator::global()->generate64();
}

bool MainUI::displayOutOfDiskSpace(const QString& fileName, qint64 bytes, bool /*canRetry*/) {
    addLog(1, QStringLiteral("Out of disk space: could not write %1 bytes to '%2'.")
                  .arg(bytes)
                  .arg(fileName));
    return false;
}

// The scope found on this thread is kept so the destructor can restore it; id_ points at the
// caller's string rather than copying it.
ActionLogScope::ActionLogScope(const QString& actionId) : id_(&actionId), previous_(currentScope) {
    currentScope = this;
}

ActionLogScope::~ActionLogScope() {
    currentScope = previous_;
}

const QString& ActionLogScope::currentActionId() {
    return currentScope ? currentScope->actionId() : noActionId();
}
