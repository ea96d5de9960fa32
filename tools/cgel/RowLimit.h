// RowLimit: a pass-through action of the tool's graphs that hands on the first `limit` rows of
// its input pin and then reports its end, so that the action downstream stops and the source is
// read no further. One input pin, one output pin; rows are passed on by pointer, never copied.
// Runs on the graph runner's thread like every action.
#pragma once

#include <cstdint>

#include "host/ActionItem.h"

namespace cgeltool {

class RowLimit : public ActionItem {
  public:
    RowLimit(XMLNode node, GlobalParameters* gp, std::uint64_t limit);

    QString getTypeName() const override { return QStringLiteral("RowLimit"); }
    void save(QTextStream& out) override;
    bool init() override;
    void start() override { stepFunction = &RowLimit::stepOnce; }
    ActionItem* newInstance(XMLNode node, GlobalParameters* gp) const override {
        return new RowLimit(node, gp, limit_);
    }

  private:
    static bool stepOnce(ActionItem* self);
    bool step();
    bool end();

    std::uint64_t limit_;
    std::uint64_t passed_ = 0;
};

}  // namespace cgeltool
