/*
 * Deletes an earlier output file, polling while it stays locked. It makes one immediate attempt,
 * then up to timeoutSeconds attempts, each after a call to wait_. Before each wait it checks
 * whether the host stopped the run.
 */
#include "columnar/actions/PreviousFileRemover.h"

#include <QThread>

#include "host/ActionItem.h"
#include "host/FileServices.h"
#include "host/MainUI.h"

PreviousFileRemover::PreviousFileRemover(ActionItem& owner, int timeoutSeconds, Wait wait)
    : owner_(owner), timeoutSeconds_(timeoutSeconds), wait_(std::move(wait)) {
    // An empty Wait becomes a one-second sleep, so timeoutSeconds counts seconds.
    if (!wait_) wait_ = [] { QThread::sleep(1); };
}

bool PreviousFileRemover::isRunning() const {
    const GlobalParameters* gp = owner_.globalParameters();
    // Without global parameters the run counts as running, so the remover waits the full time.
    return !gp || gp->isRunning();
}

bool PreviousFileRemover::remove(const QString& fileName) const {
    KuvoFileInfo file(owner_.globalParameters(), fileName);
    // Each failed attempt is reported once, by the messages below, not by the host.
    if (!file.exists() || file.remove(false) == 0) return true;
    MainUI::addLog(2, QStringLiteral("Warning: File '%1' is locked. Waiting for the file to "
                                     "unlock...")
                          .arg(fileName));
    // With timeoutSeconds of 0 or less the loop never runs: a locked file fails the run right
    // after the warning.
    for (int attempt = 0; attempt < timeoutSeconds_; ++attempt) {
        if (!isRunning()) return false;
        wait_();
        if (!file.exists() || file.remove(false) == 0) {
            MainUI::addLog(3, QStringLiteral("File is unlocked!"));
            return true;
        }
    }
    owner_.fail(QStringLiteral("Error: Cannot delete previous file '%1'.").arg(fileName));
    return false;
}
