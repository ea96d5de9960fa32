// MemorySource: a benchmark source action handing out `rows` rows (attribute) by cycling
// through a MemoryTable, without copying or converting any value: each output row takes the
// table row's column pointers.
//
// Borrows the table, which must outlive the action. One output pin. Driven by one thread.
#pragma once

#include "MemoryTable.h"
#include "host/ActionItem.h"

class MemorySource : public ActionItem {
  public:
    MemorySource(XMLNode node, GlobalParameters* gp, const MemoryTable& table);

    QString getTypeName() const override { return QStringLiteral("MemorySource"); }
    void save(QTextStream& out) override;
    bool init() override;
    void start() override { stepFunction = &MemorySource::stepOnce; }
    ActionItem* newInstance(XMLNode node, GlobalParameters* gp) const override {
        return new MemorySource(node, gp, table_);
    }

  private:
    static bool stepOnce(ActionItem* self);

    const MemoryTable& table_;
    long long rows_;
    long long produced_ = 0;
    int next_ = 0;  // the table row handed out next
};
