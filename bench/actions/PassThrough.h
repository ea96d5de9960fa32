// PassThrough: a benchmark action that hands every row of its input pin 0 on to its output pin
// unchanged, sharing the column pointers as Calculator does: the cost of one more action in a
// chain, without any computing.
//
// One input pin, one output pin. Driven by one thread.
#pragma once

#include "host/ActionItem.h"

class PassThrough : public ActionItem {
  public:
    PassThrough(XMLNode node, GlobalParameters* gp) : ActionItem(std::move(node), gp) {}

    QString getTypeName() const override { return QStringLiteral("PassThrough"); }
    void save(QTextStream& out) override;
    void start() override { stepFunction = &PassThrough::firstStep; }
    ActionItem* newInstance(XMLNode node, GlobalParameters* gp) const override {
        return new PassThrough(node, gp);
    }

  private:
    static bool firstStep(ActionItem* self);
    static bool stepOnce(ActionItem* self);

    int columns_ = 0;
};
