// DiscardSink: a benchmark sink action that reads every row of its input pin 0, touches each
// value (keys, numbers, text lengths) and keeps nothing but a checksum.
//
// No output pin. Driven by one thread.
#pragma once

#include "host/ActionItem.h"

class DiscardSink : public ActionItem {
  public:
    DiscardSink(XMLNode node, GlobalParameters* gp);

    QString getTypeName() const override { return QStringLiteral("DiscardSink"); }
    void save(QTextStream& out) override;
    void start() override { stepFunction = &DiscardSink::stepOnce; }
    ActionItem* newInstance(XMLNode node, GlobalParameters* gp) const override {
        return new DiscardSink(node, gp);
    }

    long long rows() const { return rows_; }
    // A sum over every value read, so that reading cannot be optimised away.
    double checksum() const { return checksum_; }

  private:
    static bool stepOnce(ActionItem* self);

    long long rows_ = 0;
    double checksum_ = 0;
};
