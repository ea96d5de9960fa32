/*
 * Gives the action base class its defaults, which return false, empty values or -1. Its real work
 * is copying an action through its XML form, writing the host attributes, expanding host variables
 * through the global parameters and marking a run failed. It also holds the free helpers that
 * check written column names and trim white space.
 */
#include "host/ActionItem.h"

#include <QSet>

#include "host/MainUI.h"

// node_ is declared before hostId_ and hostInputs_, so it is already initialised from the moved
// argument when their initialisers read its attributes; one output row means one output pin until
// the action sets another count.
ActionItem::ActionItem(XMLNode node, GlobalParameters* gp)
    : node_(std::move(node)),
      gp_(gp),
      hostId_(node_.getAttribute(QStringLiteral("id"))),
      hostInputs_(node_.getAttribute(QStringLiteral("in"))),
      outputRows_(1) {}

ActionItem::~ActionItem() = default;

QStringList ActionItem::getAlternativeNames() const {
    return {};
}

// The stream lives in its own scope so that it is destroyed, and its text flushed into xml, before
// parsing; the copy is rebuilt from its saved form and shares gp_, and an element that does not
// parse gives null.
ActionItem* ActionItem::clone() {
    QString xml;
    {
        QTextStream out(&xml);
        save(out);
    }
    QString error;
    const XMLNode copy = XMLNode::parseString(xml, &error);
    if (copy.isEmpty()) return nullptr;
    return newInstance(copy, gp_);
}

bool ActionItem::init() {
    // Clears the flags an earlier run may have left.
    warningFlag = false;
    errorFlag = false;
    return false;
}

bool ActionItem::close() {
    return false;
}
void ActionItem::wakeAll() {}
float ActionItem::computeCompletion() {
    return -1.0f;
}
bool ActionItem::completionIn2Pass() const {
    return false;
}

bool ActionItem::canRunInParallel(const QString&, bool* out) {
    if (out) *out = false;
    return false;
}

bool ActionItem::fullTableRequiredToComputeMetas(int, bool* out) {
    if (out) *out = false;
    return false;
}

QString ActionItem::getHDFile() const {
    return QString();
}
QDateTime ActionItem::getHDTime() const {
    return QDateTime();
}
void ActionItem::clearHDFile() {}

void ActionItem::setHostAttributes(const QString& id, const QString& inputs) {
    hostId_ = id;
    hostInputs_ = inputs;
}

// No closing '>' is written, so the element stays open. An empty id or input list is left out, and
// version 2.5 is written as version='2.5'.
void ActionItem::saveAI(QTextStream& out, const QString& typeName, double version) const {
    const ToXMLStringTool escaper;
    out << '<' << typeName;
    if (!hostId_.isEmpty()) out << " id='" << escaper.toXML(hostId_) << '\'';
    if (!hostInputs_.isEmpty()) out << " in='" << escaper.toXML(hostInputs_) << '\'';
    out << " version='" << QString::number(version) << '\'';
}

QString ActionItem::expandString(const QString& text) const {
    return gp_ ? gp_->expandString(text) : text;
}

QString ActionItem::expandFile(const QString& file) const {
    return gp_ ? gp_->expandFile(file) : file;
}

// Without parameters this one does not return its input unchanged, unlike the other two
// expansions: it expands with default-constructed parameters.
QString ActionItem::expandOutputFile(const QString& file, const QString& value) const {
    if (gp_) return gp_->expandOutputFile(file, value);
    GlobalParameters defaults;
    return defaults.expandOutputFile(file, value);
}

bool ActionItem::fail(const QString& message) {
    MainUI::addLog(1, message);
    failRun();
    // Returning true lets a step function end with return fail(...).
    return true;
}

void ActionItem::failRun() {
    errorFlag = true;
    if (gp_) gp_->setRunningState(GlobalParameters::Failed);
}

int doCheckNameCollision(const OneRow& row, bool check, ActionItem*,
                         const std::vector<int>& columns, const QString& fileName) {
    // Names are compared after trimming, so "a" and " a" collide; the first duplicate is logged
    // and ends the check.
    if (!check) return 0;
    QSet<QString> seen;
    for (int column : columns) {
        const QString name = myTrim(row.colName(column));
        if (seen.contains(name)) {
            MainUI::addLog(
                1,
                QStringLiteral("Column name '%1' is written twice to '%2'.").arg(name, fileName));
            return 1;
        }
        seen.insert(name);
    }
    return 0;
}

QString myTrim(const QString& text) {
    return text.trimmed();
}

QString myTrimLeft(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace()) ++i;
    // The index stops at the first non-space, so "  ab" gives i = 2 and "ab"; with nothing to
    // remove the text itself is returned.
    return i == 0 ? text : text.mid(i);
}

QString myTrimRight(const QString& text) {
    qsizetype n = text.size();
    while (n > 0 && text.at(n - 1).isSpace()) --n;
    return n == text.size() ? text : text.left(n);
}
