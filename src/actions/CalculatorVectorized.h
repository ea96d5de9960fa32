// CalculatorVectorized: a Calculator whose input variables stand for vectors of columns.
//
// A table on input pin 1 maps each variable to one input column, or to one column per vector
// element; every output variable is computed once per element, giving one output column per
// element, laid out element by element. Output variable names are muparserx expressions
// evaluated per element (`_n` is the element number as text, each input variable the name of
// its column for that element) that must give a text.
//
// Parallel copies made with clone() share the pin-1 table: the first copy to start reads it,
// the others wait for it (and give up when the run stops while they wait) and take the same
// vector size. Everything else is per copy. One thread drives a copy.
#pragma once

#include <QSet>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "actions/Calculator.h"

class CalculatorVectorized : public Calculator {
  public:
    CalculatorVectorized(XMLNode node, GlobalParameters* gp);

    QString getTypeName() const override { return QStringLiteral("CalculatorVectorized"); }
    ActionItem* clone() override;
    bool init() override;
    void start() override { stepFunction = &CalculatorVectorized::firstStep; }
    ActionItem* newInstance(XMLNode node, GlobalParameters* gp) const override {
        return new CalculatorVectorized(node, gp);
    }

    int vectorSize() const { return vectorSize_; }

  protected:
    // Reads the vector table and names every element's columns, so that consumers still see
    // them without any row.
    void declareColumnsWithoutRows() override;
    bool layOutOutputColumn(int index, OneRow& out, int& nextNewColumn) override;
    bool outputsPerElement() const override { return true; }

  private:
    // The pin-1 table, read once for every copy of the action.
    struct SharedTable {
        std::mutex mutex;
        std::condition_variable readDone;
        enum class State { Unread, Reading, Read } state = State::Unread;
        bool failed = false;
        int vectorSize = 1;
        std::vector<InputVar> vars;
    };

    static bool firstStep(ActionItem* self);
    static bool rowStep(ActionItem* self);
    bool processRow(const OneRow& row);
    // Reads the table (first copy) or waits for it; false when the run must end.
    bool takeVectorTable();
    bool readVectorTable(SharedTable& table);
    // The name of output variable `index` for element `element`; false on an error (logged).
    bool evaluateName(int index, int element, QString& name);
    // Names and types the columns of output variable `index`, one per element; false on an
    // error (logged): an output that would update a column, a name that is not a text, or a
    // name that an earlier output or element already gave.
    bool nameOutputColumns(int index, OneRow& out);

    std::shared_ptr<SharedTable> table_;
    int vectorSize_ = 1;
    bool tableTaken_ = false;    // this run's variables include the table's
    QSet<QString> outputNames_;  // the names given to new columns so far in this run
};
