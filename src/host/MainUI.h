// MainUI: the host's user-facing services — the log, installation identity, disk-full prompt.
//
// Messages go to one process-wide LogSink installed by the host before a run (the only
// process-wide mutable state of the host besides the log's own lock). Each message is tagged
// with the id of the action whose step, init or close is running on the calling thread
// (ActionLogScope); messages from worker threads carry the id of the action that started them
// when that action wraps them in a scope, else an empty id. addLog() is thread-safe.
#pragma once

#include <QString>
#include <QtGlobal>

class LogSink {
  public:
    virtual ~LogSink() = default;
    // level 1 error, 2 warning, 3 information. Called under the log lock.
    virtual void write(int level, const QString& actionId, const QString& text) = 0;
};

// Takes the messages of one thread instead of the sink (see ActionLogScope::setDiverter), e.g.
// to deliver them later, in order with the rows they came with.
class LogDiverter {
  public:
    virtual ~LogDiverter() = default;
    virtual void divert(int level, const QString& actionId, const QString& text) = 0;
};

class MainUI {
  public:
    static void addLog(int level, const QString& text);
    // A message logged earlier by the action `actionId`, delivered now (diverted again when
    // the calling thread diverts its messages).
    static void addLogFrom(int level, const QString& actionId, const QString& text);
    // The identity of this host installation.
    static QString quindaraID();
    // A random 64-bit number, for identifiers that should not repeat.
    static quint64 getNearUniqueRandomID();
    // Asked when a write to `fileName` could not store `bytes` bytes. The host is headless: it
    // logs an error and answers false ("give up"); a true answer would mean "space was freed,
    // retry".
    static bool displayOutOfDiskSpace(const QString& fileName, qint64 bytes, bool canRetry);

    // Host side: installs the sink (null restores the default, which writes to stderr).
    static void setLogSink(LogSink* sink);
};

// Tags the log messages of the current thread with an action id while it lives. The id can be
// changed in place (setActionId), which costs no thread-local lookup: a runner keeps one scope
// per thread and re-tags it for every action it steps. `actionId` must outlive its use here.
class ActionLogScope {
  public:
    explicit ActionLogScope(const QString& actionId);
    ~ActionLogScope();
    ActionLogScope(const ActionLogScope&) = delete;
    ActionLogScope& operator=(const ActionLogScope&) = delete;

    const QString& actionId() const { return *id_; }
    void setActionId(const QString& actionId) { id_ = &actionId; }
    // Messages of this scope's thread go to `diverter` (null: to the sink) while it is set.
    void setDiverter(LogDiverter* diverter) { diverter_ = diverter; }

    static const QString& currentActionId();

  private:
    friend class MainUI;
    const QString* id_;
    const ActionLogScope* previous_;
    LogDiverter* diverter_ = nullptr;
};
