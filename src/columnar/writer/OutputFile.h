// OutputFile: one file the writer creates (the main file or a column-set file), written with
// every short write and error checked.
//
// writeAll() stores all bytes or reports why not: a full disk is shown to the host through
// MainUI::displayOutOfDiskSpace, and the write goes on with the bytes not yet stored only when
// the host answers "retry"; any other error, or "give up", ends in an error message naming
// the file and the system's reason. Test hooks can make writes fail after a byte budget.
// Used by one thread at a time (hand-overs between threads go through semaphores).
#pragma once

#include <QFile>
#include <QString>
#include <cstdint>

#include "columnar/writer/WriterTestHooks.h"

class OutputFile {
  public:
    OutputFile(const QString& name, const WriterTestHooks& hooks);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates or truncates the file for writing; false with error() set.
    bool open();
    // Appends n bytes at the current position; false with error() set.
    bool writeAll(const void* data, std::uint64_t n);
    // Writes n bytes at `offset`; false with error() set.
    bool writeAt(std::uint64_t offset, const void* data, std::uint64_t n);
    void close() { file_.close(); }

    const QString& name() const { return name_; }
    const QString& error() const { return error_; }
    // An open or a write has failed; what the file holds past that point is unknown.
    bool failed() const { return !error_.isEmpty(); }

  private:
    // One write attempt: the bytes stored (> 0), or -1 with reason and diskFull set.
    std::int64_t writeSome(const char* data, std::uint64_t n, QString& reason, bool& diskFull);

    QString name_;
    QFile file_;
    WriterTestHooks hooks_;
    bool faulty_ = false;      // the test hooks' fault applies to this file
    std::int64_t stored_ = 0;  // bytes written so far, for the test hooks' budget
    QString error_;
};
