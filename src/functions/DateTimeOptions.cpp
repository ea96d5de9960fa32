/*
 * Reads and writes the option attributes of an action's XML element, and prepares the block for
 * one expression. prepare scans the expression text for the names of date functions to decide
 * whether the reference instant and the effective format must be set, reseeds both random
 * generators, and reports a status. elapsedNow and nowText then read the stored reference and
 * format, so they give meaningful results only after prepare has run.
 */
#include "functions/DateTimeOptions.h"

#include <QDateTime>
#include <QLatin1String>
#include <QLocale>
#include <chrono>

namespace {

// Calls that compare, print or parse dates need the effective format; calls that count elapsed
// times need the reference; the conversions between the two need both. Each name carries its
// opening parenthesis so that "toETF(" is not taken for "toET(".
const char* const kCallsNeedingBoth[] = {"toET(", "toETF(", "toDate("};
const char* const kCallsNeedingReference[] = {"etAdd(",        "etDiffInMonth(",
                                              "etDiffInYear(", "etWeekNumber(",
                                              "etDayOfWeek(",  "etFirstDayOfYear("};
const char* const kCallsNeedingFormat[] = {"dateAdd(",          "dateAddS(",
                                           "datePrint(",        "dateDiffInMonth(",
                                           "dateDiffInYear(",   "dateDiffInDay(",
                                           "dateDiffInSecond(", "dateTimeLT(",
                                           "dateTimeLE(",       "dateLT(",
                                           "dateLE(",           "dateWeekNumber(",
                                           "dateDayOfWeek(",    "dateFirstDayOfYear(",
                                           "dateEOM(",          "dateEOQ("};

// A plain substring test, so a name inside a longer identifier or a quoted text also counts:
// "mydateAdd(" contains "dateAdd(".
template <std::size_t N>
bool callsAny(const QString& expression, const char* const (&names)[N]) {
    for (const char* name : names)
        if (expression.contains(QLatin1String(name))) return true;
    return false;
}

const QLatin1String kReferenceTimeFormat("yyyyMMdd hh:mm:ss");

// The locale format chosen by dateFormatType 1..6.
QString localeFormat(int type) {
    // The system locale is read on each call, so a locale change between preparations changes the
    // format; any type other than 1..5 takes the long date-and-time format, and prepare passes
    // only 1..6.
    const QLocale locale = QLocale::system();
    switch (type) {
        case 1:
            return locale.dateFormat(QLocale::ShortFormat);
        case 2:
            return locale.dateFormat(QLocale::LongFormat);
        case 3:
            return locale.timeFormat(QLocale::ShortFormat);
        case 4:
            return locale.timeFormat(QLocale::LongFormat);
        case 5:
            return locale.dateTimeFormat(QLocale::ShortFormat);
        default:
            return locale.dateTimeFormat(QLocale::LongFormat);
    }
}

// Writes " name='value'" with a leading blank, so the attribute appends to an opening tag already
// being written.
void writeInteger(QTextStream& out, const char* name, int value) {
    out << ' ' << name << "='" << value << '\'';
}

void writeText(QTextStream& out, const char* name, const QString& value) {
    out << ' ' << name << "='" << ToXMLStringTool().toXML(value) << '\'';
}

}  // namespace

// The defaults equal the member initializers and the values that writeToXml leaves out, so writing
// and then reading restores every field.
void DateTimeOptions::readFromXml(const XMLNode& node) {
    elapsedTimeUnit = xmltoi(node.getAttribute(QStringLiteral("elapsedTimeUnit")), 2);
    dateFormatType = xmltoi(node.getAttribute(QStringLiteral("dateFormatType")), 0);
    isUTC = xmltob(node.getAttribute(QStringLiteral("isUTC")), true);
    emptyETToNull = xmltob(node.getAttribute(QStringLiteral("emptyETToNull")), true);
    addNow = xmltob(node.getAttribute(QStringLiteral("addNow")), false);
    addNowS = xmltob(node.getAttribute(QStringLiteral("addNowS")), false);
    referenceTime = xmltoa(node.getAttribute(QStringLiteral("referenceTime")), QString());
    dateFormat = xmltoa(node.getAttribute(QStringLiteral("dateFormat")), QString());
    castToET1 = xmltoi(node.getAttribute(QStringLiteral("castToET1")), 0);
    castToET2 = xmltoi(node.getAttribute(QStringLiteral("castToET2")), 0);
    seed = xmltoi(node.getAttribute(QStringLiteral("seed")), -1);
}

void DateTimeOptions::writeToXml(QTextStream& out) const {
    if (addNow) out << " addNow='1'";
    if (addNowS) out << " addNowS='1'";
    if (seed != -1) writeInteger(out, "seed", seed);
    if (elapsedTimeUnit != 2) writeInteger(out, "elapsedTimeUnit", elapsedTimeUnit);
    if (dateFormatType != 0) writeInteger(out, "dateFormatType", dateFormatType);
    if (!isUTC) out << " isUTC='0'";
    if (!emptyETToNull) out << " emptyETToNull='0'";
    if (!referenceTime.isEmpty()) writeText(out, "referenceTime", referenceTime);
    if (!dateFormat.isEmpty()) writeText(out, "dateFormat", dateFormat);
    if (castToET1 != 0) writeInteger(out, "castToET1", castToET1);
    if (castToET2 != 0) writeInteger(out, "castToET2", castToET2);
}

// _now is an elapsed time and needs the reference; _nowS is a date text and needs the format, so
// the two flags seed the needs before the expression is scanned.
int DateTimeOptions::prepare(const QString& expression, const QString& referenceTimeText,
                             const QString& dateFormatText) {
    bool needsReference = addNow;
    bool needsFormat = addNowS;
    if (callsAny(expression, kCallsNeedingBoth)) needsReference = needsFormat = true;
    if (callsAny(expression, kCallsNeedingReference)) needsReference = true;
    if (callsAny(expression, kCallsNeedingFormat)) needsFormat = true;

    // Seeding runs on every preparation, so with a fixed seed each preparation restarts the same
    // random sequences.
    seedGenerators();

    int result = kPrepared;
    if (needsReference) {
        QDateTime parsed = QDateTime::fromString(referenceTimeText, kReferenceTimeFormat);
        // The clock fields are UTC ones: this also accepts local times that a daylight-saving
        // change skips.
        if (isUTC) parsed.setTimeSpec(Qt::UTC);
        // An unreadable time, including an empty text, leaves the reference at 0 (the epoch) and
        // sets status 1, but preparation goes on to set the format.
        if (parsed.isValid()) {
            reference_ = parsed.toMSecsSinceEpoch();
        } else {
            reference_ = 0;
            result = kBadReferenceTime;
        }
    }
    // A dateFormatType outside 0..6 leaves effectiveFormat_ as the previous preparation set it, or
    // empty.
    if (needsFormat && dateFormatType >= 0 && dateFormatType <= 6) {
        if (dateFormatType == 0) {
            effectiveFormat_ = dateFormatText;
            // Status 2 replaces a status 1 set above, so the caller sees only the missing format
            // when both happen.
            if (dateFormatText.isEmpty()) result = kMissingDateFormat;
        } else {
            effectiveFormat_ = localeFormat(dateFormatType);
        }
    }
    return result;
}

void DateTimeOptions::seedGenerators() {
    // Any seed other than -1 is converted to an unsigned 32-bit value, so -2 becomes 4294967294.
    std::uint32_t value = static_cast<std::uint32_t>(seed);
    if (seed == -1) {
        // The milliseconds within the current second, so the clock yields one of only 1000 seeds.
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        value = static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(now).count() % 1000);
    }
    // Both generators get the same value and so give identical sequences until their draws
    // diverge.
    randomGenerator_.seed(value);
    identityGenerator_.seed(value);
}

qint64 DateTimeOptions::unitMilliseconds(int unit) {
    // Indexed by unit: second 1000, minute 60000, hour 3600000, day 86400000, week 604800000
    // milliseconds.
    static const qint64 kMilliseconds[] = {1000, 60000, 3600000, 86400000, 604800000};
    return unit >= 0 && unit <= 4 ? kMilliseconds[unit] : 0;
}

qint64 DateTimeOptions::elapsedNow() const {
    const qint64 unit = unitMilliseconds(elapsedTimeUnit);
    if (unit == 0) return 0;
    // Integer division truncates toward zero: with hours, 5400000 ms after the reference gives 1
    // and 5400000 ms before it gives -1.
    return (QDateTime::currentMSecsSinceEpoch() - reference_) / unit;
}

QString DateTimeOptions::nowText() const {
    const QDateTime now = isUTC ? QDateTime::currentDateTimeUtc() : QDateTime::currentDateTime();
    return now.toString(effectiveFormat_);
}
