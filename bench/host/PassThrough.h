// PassThrough: a benchmark action that hands every row of its input pin 0 to its output pin 0
// unchanged (column pointers only), to measure what one more action in a chain costs.
//
// One input pin, one output pin. Driven by one thread.
#pragma once

#include "host/ActionItem.h"

class PassThrough : public ActionItem {
  public:
    PassThrough(XMLNode node, GlobalParameters* gp) : ActionItem(node, gp) {}

    QString getTypeName() const override { return QStringLiteral("PassThrough"); }
    void save(QTextStream& out) override;
    void start() override { stepFunction = &PassThrough::stepOnce; }
    ActionItem* newInstance(XMLNode node, GlobalParameters* gp) const override {
        return new PassThrough(node, gp);
    }

  private:
    static bool stepOnce(ActionItem* self);
};
