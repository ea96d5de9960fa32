/*
 * Hands rows from one source to one sink without a runner. The sink's pull in nextInputRow steps
 * the source until publish records the row on its output pin 0, or until the source ends. That row
 * is then copied into view_ for the sink. arrived_ and sourceEnded_ are the only state shared
 * between the pull and publish.
 */
#include "BareExchange.h"

BareExchange::BareExchange(ActionItem& source, ActionItem& sink) : source_(source), sink_(sink) {
    source_.attach(this, 0);
    sink_.attach(this, 1);
}

BareExchange::~BareExchange() {
    // Detaches both actions so that neither keeps a pointer to this exchange once it is gone.
    source_.attach(nullptr, -1);
    sink_.attach(nullptr, -1);
}

bool BareExchange::run() {
    if (source_.init() || sink_.init()) return false;
    source_.start();
    sink_.start();
    while (!sink_.step()) {
    }
    // Both closes run as separate steps, so the sink is closed even when the source's close fails.
    const bool sourceFailed = source_.close();
    const bool sinkFailed = sink_.close();
    return !sourceFailed && !sinkFailed;
}

OneRow* BareExchange::nextInputRow(ActionItem& consumer, int pin) {
    if (&consumer != &sink_ || pin != 0) return nullptr;
    while (!arrived_) {
        if (sourceEnded_) return nullptr;
        sourceEnded_ = source_.step();
    }
    // The sink reads its own copy, and clearing arrived_ makes the next pull step the source
    // again.
    view_.copyFrom(*arrived_);
    arrived_ = nullptr;
    return &view_;
}

void BareExchange::publish(ActionItem& producer, int pin) {
    if (&producer == &source_ && pin == 0) arrived_ = source_.getOutputRowForOutputPin(0);
}

int BareExchange::inputPinCount(const ActionItem& consumer) const {
    return &consumer == &sink_ ? 1 : 0;
}

const OneRow* BareExchange::inputPinProducerRow(const ActionItem& consumer, int pin) const {
    return &consumer == &sink_ && pin == 0 ? source_.getOutputRowForOutputPin(0) : nullptr;
}
