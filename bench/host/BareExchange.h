// BareExchange: the least a runner behind the host interface does for one source feeding one
// sink, as a yardstick for the GraphRunner's own cost per row. The sink's pull steps the source
// until it publishes a row or ends, and the sink sees that row's column pointers, copied into a
// row of its own. Nothing else: no statistics, stop requests, log scope, nesting bound or rows
// kept for later, so it runs nothing but that one pair.
//
// Borrows both actions, which must outlive it. Driven by one thread.
#pragma once

#include "host/ActionItem.h"

class BareExchange final : public RowExchange {
  public:
    BareExchange(ActionItem& source, ActionItem& sink);
    ~BareExchange() override;
    BareExchange(const BareExchange&) = delete;
    BareExchange& operator=(const BareExchange&) = delete;

    // Inits and starts both actions, steps the sink until it ends, and closes both. False when
    // an init or a close reports a failure.
    bool run();

    OneRow* nextInputRow(ActionItem& consumer, int pin) override;
    void publish(ActionItem& producer, int pin) override;
    int inputPinCount(const ActionItem& consumer) const override;
    const OneRow* inputPinProducerRow(const ActionItem& consumer, int pin) const override;
    bool mustComputeFull(const ActionItem&) const override { return true; }

  private:
    ActionItem& source_;
    ActionItem& sink_;
    const OneRow* arrived_ = nullptr;  // the row the source published for the pending pull
    bool sourceEnded_ = false;
    OneRow view_;  // the row the sink reads
};
