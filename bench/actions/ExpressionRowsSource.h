// ExpressionRowsSource: a benchmark source action handing out `rows` rows (attribute) by
// cycling through an ExpressionRows table, without copying or converting anything.
//
// Borrows the table, which must outlive the action. One output pin. Driven by one thread.
#pragma once

#include "ExpressionRows.h"
#include "host/ActionItem.h"

class ExpressionRowsSource : public ActionItem {
  public:
    ExpressionRowsSource(XMLNode node, GlobalParameters* gp, const ExpressionRows& table);

    QString getTypeName() const override { return QStringLiteral("ExpressionRowsSource"); }
    void save(QTextStream& out) override;
    bool init() override;
    void start() override { stepFunction = &ExpressionRowsSource::stepOnce; }
    ActionItem* newInstance(XMLNode node, GlobalParameters* gp) const override {
        return new ExpressionRowsSource(node, gp, table_);
    }

  private:
    static bool stepOnce(ActionItem* self);

    const ExpressionRows& table_;
    long long rows_;
    long long produced_ = 0;
    int next_ = 0;  // the table row handed out next
};
