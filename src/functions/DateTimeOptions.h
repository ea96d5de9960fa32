// DateTimeOptions: the date and time option block of one expression action (and of the block
// filter of the columnar reader).
//
// It holds the user's settings for elapsed times and date texts (read from and written to the
// attributes of the action's own XML element), the reference instant from which elapsed times are
// counted, the effective date format, and the two random generators of the expression
// environment: the first serves rand, rand1 and randN, the second whoami.
//
// Use by an action:
//
//     options.readFromXml(node);                    // at construction
//     options.owner = this;                         // the action that owns the block
//     ...
//     // at preparation, for each expression, with the texts expanded by the host:
//     const int result = options.prepare(expression, expandString(options.referenceTime),
//                                        expandString(options.dateFormat));
//     // 1: the reference time is unreadable (a warning; the reference is 1970-01-01 UTC)
//     // 2: the user's date format is empty while the expression needs it (an error)
//
// Then the environment is built (Environment.h); the functions that need the block keep a
// pointer to it, so it must outlive the engines built from it and must not move while they
// live. The action owns the block; `owner` is not owned. Not thread-safe: the block belongs to
// its action's thread (drawing random numbers changes it).
#pragma once

#include <QString>
#include <QTextStream>
#include <QtGlobal>
#include <random>

#include "host/XMLNode.h"

class ActionItem;

class DateTimeOptions {
  public:
    // The action owning the block: load() expands file names with it and the environment takes
    // the host's constants and global parameters from its GlobalParameters. May stay null (no
    // expansion, no global parameters, empty host texts).
    const ActionItem* owner = nullptr;

    // Unit of elapsed times: 0 second, 1 minute, 2 hour, 3 day, 4 week.
    int elapsedTimeUnit = 2;
    // Which date format the date functions use: 0 dateFormat, 1..6 a format of the system locale
    // (short/long date, short/long time, short/long date and time).
    int dateFormatType = 0;
    // Date texts and the reference time are UTC, and the current time is taken in UTC.
    bool isUTC = true;
    // Kept and written back; nothing consults it.
    bool emptyETToNull = true;
    // The action defines `_now` / `_nowS`.
    bool addNow = false;
    bool addNowS = false;
    // The reference instant as "yyyyMMdd hh:mm:ss" (before host variable expansion).
    QString referenceTime;
    // The user's own date format, used when dateFormatType is 0 (before expansion).
    QString dateFormat;
    // Non-zero: a date before the reference converts to 0 instead of null.
    int castToET1 = 0;
    // Non-zero: an empty or unreadable date text converts to 0 instead of null.
    int castToET2 = 0;
    // Seed of both random generators; -1 takes the seed from the clock.
    int seed = -1;

    // Results of prepare().
    enum PrepareResult { kPrepared = 0, kBadReferenceTime = 1, kMissingDateFormat = 2 };

    // Reads every attribute, with its default when absent.
    void readFromXml(const XMLNode& node);
    // Appends the attributes that differ from their defaults to the opening tag being written.
    void writeToXml(QTextStream& out) const;

    // Looks for the date functions the expression calls, seeds both generators, and sets the
    // reference and the effective format when the expression (or _now/_nowS) needs them.
    // `referenceTimeText` and `dateFormatText` are the two attributes after host expansion.
    int prepare(const QString& expression, const QString& referenceTimeText,
                const QString& dateFormatText);

    // Seeds both generators with `seed` (-1: the milliseconds of the current time, 0..999).
    void seedGenerators();

    // Whole units from the reference to now, truncated toward zero; 0 for an unknown unit.
    qint64 elapsedNow() const;
    // The current date and time written with the effective format.
    QString nowText() const;

    // Milliseconds since 1970-01-01T00:00:00 UTC of the reference (0 until prepared).
    qint64 reference() const { return reference_; }
    const QString& effectiveFormat() const { return effectiveFormat_; }
    // Milliseconds of one elapsed-time unit, 0 for a unit outside 0..4.
    static qint64 unitMilliseconds(int unit);

    // A generator drawn from before any seeding starts from the seed 5489.
    std::mt19937& randomGenerator() { return randomGenerator_; }
    std::mt19937& identityGenerator() { return identityGenerator_; }

  private:
    qint64 reference_ = 0;
    QString effectiveFormat_;
    std::mt19937 randomGenerator_;
    std::mt19937 identityGenerator_;
};
