// LoggedMessage: one message of a run's log as the tests compare it (level and exact text).
#pragma once

#include <QString>
#include <ostream>

struct LoggedMessage {
    int level = 0;  // 1 error, 2 warning, 3 information
    QString text;

    friend bool operator==(const LoggedMessage& a, const LoggedMessage& b) {
        return a.level == b.level && a.text == b.text;
    }
    friend std::ostream& operator<<(std::ostream& os, const LoggedMessage& m) {
        return os << '{' << m.level << ", \"" << m.text.toStdString() << "\"}";
    }
};
