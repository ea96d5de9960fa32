// PreviousFileRemover: removes an earlier output file before a new file of that name is
// written, waiting while the file is locked.
//
// A file that exists and cannot be removed is taken as locked: a warning is logged and the
// removal is retried after each wait of one second, at most `timeoutSeconds` times, giving up
// as soon as the host's running state is no longer "running" (the run was stopped). A file
// still there after the last wait is an error that fails the run. The wait is injectable so
// that tests need not sleep. Used by one thread at a time.
#pragma once

#include <QString>
#include <functional>

class ActionItem;

class PreviousFileRemover {
  public:
    using Wait = std::function<void()>;

    // `owner` logs the messages and its run is failed; `wait` defaults to a one-second sleep.
    PreviousFileRemover(ActionItem& owner, int timeoutSeconds, Wait wait = Wait());

    // True when no file of that name is left; false when it is still there (after the error,
    // or without any message when the run was stopped while waiting).
    bool remove(const QString& fileName) const;

  private:
    bool isRunning() const;

    ActionItem& owner_;
    int timeoutSeconds_;
    Wait wait_;
};
