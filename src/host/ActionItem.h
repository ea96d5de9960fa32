// ActionItem: the base class of every action the host runs (its own and the plug-ins').
//
// The host constructs an action from its XML element, calls init(), start(), then the step
// function until it returns true, then close(). A step that returns false has output at most
// one row per output pin. Rows arrive through getNextRowFromInPin() and leave through the
// output rows (getOutputRowForOutputPin() + setRowReadyForOutput()); a published row and
// everything it points to must stay valid until the action is stepped again.
//
// The virtual operations keep a fixed order, which plug-ins built against this declaration
// rely on; add new virtual operations only at the end.
// An action is driven by one thread at a time.
#pragma once

#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <vector>

#include "host/GlobalParameters.h"
#include "host/OneRow.h"
#include "host/XMLNode.h"

class ActionItem;

// Moves rows between actions; implemented by the host's graph runner.
class RowExchange {
  public:
    virtual ~RowExchange() = default;
    virtual OneRow* nextInputRow(ActionItem& consumer, int pin) = 0;
    virtual void publish(ActionItem& producer, int pin) = 0;
    virtual int inputPinCount(const ActionItem& consumer) const = 0;
    // The output row of the action feeding `pin` (its columns, even before any row came).
    virtual const OneRow* inputPinProducerRow(const ActionItem& consumer, int pin) const = 0;
    virtual bool mustComputeFull(const ActionItem& action) const = 0;
};

class ActionItem {
  public:
    using StepFunction = bool (*)(ActionItem*);

    ActionItem(XMLNode node, GlobalParameters* gp);

    // Slot order below is part of the plug-in binary interface.
    virtual QString getTypeName() const = 0;                                        // 0
    virtual QStringList getAlternativeNames() const;                                // 1
    virtual ActionItem* clone();                                                    // 2
    virtual void save(QTextStream& out) = 0;                                        // 3
    virtual bool init();                                                            // 4
    virtual bool close();                                                           // 5
    virtual void start() = 0;                                                       // 6
    virtual void wakeAll();                                                         // 7
    virtual float computeCompletion();                                              // 8
    virtual bool completionIn2Pass() const;                                         // 9
    virtual bool canRunInParallel(const QString& context, bool* out);               // 10
    virtual bool fullTableRequiredToComputeMetas(int pin, bool* out);               // 11
    virtual QString getHDFile() const;                                              // 12
    virtual QDateTime getHDTime() const;                                            // 13
    virtual void clearHDFile();                                                     // 14
    virtual ~ActionItem();                                                          // 15
    virtual ActionItem* newInstance(XMLNode node, GlobalParameters* gp) const = 0;  // 16

    // The step function installed by start(); the host calls it until it returns true.
    StepFunction stepFunction = nullptr;
    bool step() { return stepFunction(this); }

    // Set by the action: a warning or an error was reported during the run.
    bool warningFlag = false;
    bool errorFlag = false;

    GlobalParameters* globalParameters() const { return gp_; }
    void setGlobalParameters(GlobalParameters* gp) { gp_ = gp; }
    const XMLNode& node() const { return node_; }

    // Host attributes: the action's id and its input list as written in the graph.
    const QString& hostId() const { return hostId_; }
    const QString& hostInputs() const { return hostInputs_; }
    void setHostAttributes(const QString& id, const QString& inputs);

    int numberOfOutputPins() const { return static_cast<int>(outputRows_.size()); }
    // How many input pins the action reads: at least minInputPins(), at most maxInputPins().
    // -1 for both when the action declared nothing (the host then looks its type up, else
    // accepts any wiring). A graph that wires more or fewer pins is refused before running.
    int minInputPins() const { return minInputPins_; }
    int maxInputPins() const { return maxInputPins_; }
    void declareInputPins(int min, int max) {
        minInputPins_ = min;
        maxInputPins_ = max;
    }
    int numberOfInputPins() const { return exchange_ ? exchange_->inputPinCount(*this) : 0; }
    // Host side: connects the action to the runner that moves its rows; `slot` is the runner's
    // own index for it.
    void attach(RowExchange* exchange, int slot) {
        exchange_ = exchange;
        exchangeSlot_ = slot;
    }
    int exchangeSlot() const { return exchangeSlot_; }

    // Pins. getNextRowFromInPin() gives null at the end of the pin's rows (or for a pin that
    // is not connected).
    OneRow* getNextRowFromInPin(int pin) {
        return exchange_ ? exchange_->nextInputRow(*this, pin) : nullptr;
    }
    // The columns of an input pin as its producer has declared them; null when unconnected.
    const OneRow* inputPinColumns(int pin) const {
        return exchange_ ? exchange_->inputPinProducerRow(*this, pin) : nullptr;
    }
    OneRow* getOutputRowForOutputPin(int pin) {
        return &outputRows_[static_cast<std::size_t>(pin)];
    }
    void setRowReadyForOutput(int pin) {
        if (exchange_) exchange_->publish(*this, pin);
    }
    // Whether the host needs every row of the result (false when a preview is enough).
    bool mustComputeFull() const { return !exchange_ || exchange_->mustComputeFull(*this); }

    // Writes "<TYPE" and the host's attributes; the action writes the rest of its element.
    void saveAI(QTextStream& out, const QString& typeName, double version) const;

    // Host variable expansion (see GlobalParameters); unchanged without parameters.
    QString expandString(const QString& text) const;
    QString expandFile(const QString& file) const;
    QString expandOutputFile(const QString& file, const QString& value) const;

    // Marks the run failed: the error flag and the host's running state.
    void failRun();
    // Logs `message` as an error and marks the run failed; returns true, a step's "run over".
    bool fail(const QString& message);

  protected:
    void setNumberOfOutputPins(int n) { outputRows_.resize(static_cast<std::size_t>(n)); }

  private:
    XMLNode node_;
    GlobalParameters* gp_;
    QString hostId_;
    QString hostInputs_;
    std::vector<OneRow> outputRows_;
    RowExchange* exchange_ = nullptr;
    int exchangeSlot_ = -1;
    int minInputPins_ = -1;
    int maxInputPins_ = -1;
};

// The columns an action declares for one of its output pins.
struct PinOutMetaData {
    QStringList names;
    std::vector<MetaInfo> metas;
    SortInfos sortInfos;
};

// Progress and column labels of an output pin as a user interface would show them. A writer
// fills it from its own threads: every field below the mutex is read and written under it.
struct PinOutDataPreview {
    // One step of a writer's progress: record size, records written so far, bytes written.
    struct Progress {
        quint64 recordSize = 0;
        quint64 records = 0;
        quint64 offset = 0;
    };

    float progress = 0.0f;
    QStringList columnLabels;

    QMutex mutex;
    std::vector<Progress> progressList;
    // Both set when the writer closes its file complete; cleared when it starts writing.
    bool endReached = false;
    bool complete = false;
    std::vector<SortInfos::Key> sortEntries;  // column = position among the written columns
    QStringList columnNames;                  // written columns, in row order
    QStringList sortLabelledNames;            // the same, sorted ones prefixed "[k order] "
    std::vector<MetaInfo> columnTypes;
    std::vector<int> dateFormats;
};

// Checks the columns an action is about to write to `fileName`: when `check` is set, two
// written columns with the same (trimmed) name are a collision, which is logged as an error.
// Returns 0 when there is no collision.
int doCheckNameCollision(const OneRow& row, bool check, ActionItem* action,
                         const std::vector<int>& columns, const QString& fileName);

// White space trimming used by the host's texts (QChar::isSpace()).
QString myTrim(const QString& text);
QString myTrimLeft(const QString& text);
QString myTrimRight(const QString& text);
