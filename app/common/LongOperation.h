// The one runner of long operations driven by one start button: begin, stop, resume, close.
#pragma once

// Archive and migrate, restore, publish and relocation each run a list of items from a saved
// position, one piece at a time from the event loop, so a press of the button (Stop) takes effect
// between pieces and the window stays responsive; during a long piece (a large copy) the work
// offers pump(), which lets the window repaint and take presses. A press while a piece runs only
// changes the state: a pause takes effect after the piece, a resume never starts a second loop,
// and closing lets the piece finish and runs nothing after it. No piece is run twice or cut
// short. A key the run needs (encryption) is held here for this run only and wiped when the
// run is done or closed.

#include <QObject>
#include <QString>
#include <functional>

namespace klv {

// The run state the one-button long operations share, with the numbers they record.
enum class LongOperationState { NotStarted = 0, Paused = 1, Running = 2, Done = 3 };

// The button's caption: "Begin &", "Resume &", "Stop &" or "Done &" followed by the action.
QString LongOperationCaption(LongOperationState state, const QString& action);

// Overwrites a secret's characters before it is let go.
void WipeText(QString& text);

class LongOperation : public QObject {
    Q_OBJECT
public:
    // What a press in state NotStarted does.
    enum class Begin {
        Start,  // prepared: the run starts
        Stay,   // the press ends, nothing started
        Empty   // nothing to run: the run is done at once
    };

    // The work, set by the owner before the first press.
    std::function<Begin()> begin;
    // Before the run starts or resumes (a key to settle, say); false ends the press unchanged.
    std::function<bool()> beforeRunning;
    // The number of items, and the piece that runs from a position (one item or a group of
    // them) and returns the position after it.
    std::function<int()> count;
    std::function<int(int position)> runFrom;

    explicit LongOperation(QObject* parent = nullptr);
    ~LongOperation() override;

    LongOperationState state() const { return state_; }
    int position() const { return position_; }
    bool pieceRunning() const { return inPiece_; }
    // A piece of several items ends early when this turns true (Stop pressed or the window
    // closing while it ran), so a pause still takes effect after the item under way.
    bool stopRequested() const { return state_ != LongOperationState::Running || closing_; }
    // The window is going: a piece that runs a group of items ends after the item under way.
    bool closing() const { return closing_; }

    // One press of the start button.
    void press();
    // The window goes: a piece under way finishes and nothing runs after it; the run is over
    // and the key wiped. True when nothing was running, so the owner may go at once.
    bool close();
    // Back to a run not started (the window shown afresh).
    void reset();

    // Lets the window repaint and take presses while a piece runs (for a long copy).
    static void pump();

    // The key of this run: empty until the owner settles one; wiped when the run ends.
    QString& key() { return key_; }

signals:
    void stateChanged(klv::LongOperationState state);
    // After each piece: the position reached out of the count.
    void progressed(int position, int count);
    // A press in state Done: the owner closes its window.
    void closeRequested();

private:
    void setState(LongOperationState state);
    void schedule();
    void runNext();

    LongOperationState state_ = LongOperationState::NotStarted;
    int position_ = 0;
    bool inPiece_ = false;
    bool scheduled_ = false;
    bool closing_ = false;
    bool busy_ = false;
    QString key_;
};

}  // namespace klv
