// GlobalParameters: the settings and state of one graph run that every action can see.
//
// Holds the running state, the graph's global parameters (name -> value, text or number), the
// memory budget, the default worker thread count, the working folder, the graph file name and
// the file-output suppression flag, and expands host variables in texts and file names.
// The running state is atomic (worker threads read it); everything else is set up before the
// run starts and only read while it runs.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <atomic>

class GlobalParameters {
  public:
    enum RunningState {
        Idle = 0,
        Preparing = 1,
        Running = 2,
        Stopping = 3,
        Stopped = 4,
        Failed = 5
    };

    struct Parameter {
        QString value;
        bool isText = false;
    };

    GlobalParameters();
    // Copies every setting and parameter of `other`, not its running state: the view of one
    // part of a threaded run, whose state the runner keeps apart.
    void copySettingsFrom(const GlobalParameters& other);

    RunningState runningState() const { return state_.load(std::memory_order_acquire); }
    void setRunningState(RunningState s) { state_.store(s, std::memory_order_release); }
    bool isRunning() const { return runningState() == Running; }
    // Asks a run to stop (an interrupt): the state becomes Stopping unless the run has already
    // stopped or failed. Lock-free, so a signal handler may call it.
    void requestStop() {
        RunningState s = state_.load(std::memory_order_acquire);
        while (s < Stopping && !state_.compare_exchange_weak(s, Stopping)) {
        }
    }

    // Global parameters, in the order they were first set.
    void setParameter(const QString& name, const QString& value, bool isText);
    bool hasParameter(const QString& name) const { return parameters_.contains(name); }
    Parameter parameter(const QString& name) const { return parameters_.value(name); }
    const QStringList& parameterNames() const { return parameterOrder_; }

    // Memory budget in MiB.
    qint64 memoryMiB() const { return memoryMiB_; }
    void setMemoryMiB(qint64 mib) { memoryMiB_ = mib; }
    // Default number of worker threads.
    int defaultThreadCount() const { return threads_; }
    void setDefaultThreadCount(int n) { threads_ = n; }
    // Threads a graph run leaves free beyond those that step its actions (the thread count less
    // the runner's stages), for actions that can use a helper thread of their own, such as
    // CsvRead reading ahead. Set by the runner before it initialises the actions; 0 until then.
    int spareThreads() const { return spareThreads_; }
    void setSpareThreads(int n) { spareThreads_ = n; }
    // Folder for temporary files, without a trailing separator.
    const QString& workingDir() const { return workingDir_; }
    void setWorkingDir(const QString& dir) { workingDir_ = dir; }
    // The graph file being run, as given.
    const QString& graphFile() const { return graphFile_; }
    void setGraphFile(const QString& file) { graphFile_ = file; }
    // True when actions must not write output files.
    bool fileOutputSuppressed() const { return suppressFileOutput_; }
    void setFileOutputSuppressed(bool s) { suppressFileOutput_ = s; }

    // Replaces every ${NAME} by the global parameter NAME, else by the environment variable
    // NAME; an unknown name stays as written.
    QString expandString(const QString& text) const;
    QString expandString2(const QString& text) const { return expandString(text); }
    // expandString(), then a relative path is resolved against the graph file's folder.
    QString expandFile(const QString& file) const;
    // expandFile() of `file` with ${SPLIT} replaced by `value`; without ${SPLIT} the value goes
    // right before the extension of the last path element (at the end when it has none).
    QString expandOutputFile(const QString& file, const QString& value) const;
    // `fileName` with `value` inserted right before the extension of its last path element, or
    // appended when that element has no extension: out.cgel + 7 -> out7.cgel, data + X -> dataX.
    static QString insertBeforeExtension(const QString& fileName, const QString& value);
    // The inverse of expandFile() for saving: an absolute path inside the graph file's folder
    // becomes relative to it; anything else is returned unchanged.
    QString contractFile(const QString& file) const;

  private:
    std::atomic<RunningState> state_{Idle};
    QHash<QString, Parameter> parameters_;
    QStringList parameterOrder_;
    qint64 memoryMiB_ = 512;
    int threads_;
    int spareThreads_ = 0;
    QString workingDir_;
    QString graphFile_;
    bool suppressFileOutput_ = false;
};
