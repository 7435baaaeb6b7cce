#pragma once
// Undo and redo of the user's edits of the catalogue. Every change the
// window's commands record in the journal (TJournal::Record) is also followed
// here: the changes one command makes become one step of a QUndoStack, so a
// new command gets Undo just by recording its change. A step ends when the
// window's event loop runs again, or, for a command that lets the loop run
// meanwhile (an import, a switch of collection), when its TUndoStepScope ends.
// Undo reverts the step's changes through the window (the tree's items, the
// grid's rows; a collection not shown is switched to first, as a click would)
// and journals what it did, so a start after a crash finds the undone state.

#include "journal/uChanges.h"

#include <QObject>
#include <QString>
#include <QUndoCommand>

#include <memory>
#include <vector>

class QAction;
class QUndoStack;
class TfrmMain;
class TRowStore;

// Identifies the rows of a table by their paths in order: a step checks it
// before it is undone, so rows that are no longer as it left them (another
// program's file read again, a sort that was not kept) are never changed
// by places that name other rows now.
quint64 RowsDigest(const TRowStore& rows);

class TUndo : public QObject {
    Q_OBJECT
public:
    explicit TUndo(TfrmMain& window);
    ~TUndo() override;

    QUndoStack& Stack() const { return *fStack; }
    // "Undo <what>" (Ctrl+Z) and "Redo <what>" (Ctrl+Shift+Z, Ctrl+Y).
    QAction* actUndo = nullptr;
    QAction* actRedo = nullptr;
    void Undo();
    void Redo();

    // A step that stays open until as many EndStep as BeginStep; `text`
    // names it ("Paste", "Move"), or the first change does.
    void BeginStep(const QString& text = {});
    void EndStep();
    // A change kept with the open step for Undo alone, not journalled: the
    // rows of a collection deleted with its node.
    void KeepWithStep(TChangePtr change);

    // Shows the collection, as a click on it does (the shown table is
    // written first when changed); false when it could not be.
    bool ShowTable(std::int32_t id);
    // True while Undo or Redo applies a step.
    bool Applying() const { return fApplying; }

private:
    friend class TUndoStep;
    void Recorded(const TChange& change);
    void CloseAutoStep();
    void Close();
    // Applies (or reverts) the step's changes through the window.
    void Run(class TUndoStep& step, bool revert);
    void Apply(const std::vector<const TChange*>& changes, bool revert);
    // Before a step is undone or redone: its collection shown and its rows
    // as the step expects them; otherwise the history is dropped and told.
    bool Fits(const class TUndoStep& step, bool undo);
    void Refuse(const QString& why);
    void UpdateActions();

    TfrmMain& w;
    QUndoStack* fStack = nullptr;
    std::unique_ptr<class TUndoStep> fOpen;
    int fDepth = 0;
    bool fAutoQueued = false;
    bool fApplying = false;
    QString fFailure;
};

class TUndoStep final : public QUndoCommand {
public:
    explicit TUndoStep(TUndo& owner) : fOwner(owner) {}
    void undo() override { fOwner.Run(*this, true); }
    void redo() override;

    std::vector<TChangePtr> Changes;
    // Changes kept for Undo alone; not journalled when the step was made.
    std::vector<bool> UndoOnly;
    // The collection shown when the step ended and its rows then (After)
    // and once undone (Before).
    std::int32_t CheckTable = -1;
    quint64 After = 0;
    quint64 Before = 0;
    bool HaveBefore = false;

private:
    TUndo& fOwner;
    bool fDone = true; // pushed after its changes were made
};

// Keeps one undo step open for as long as it lives.
class TUndoStepScope {
public:
    explicit TUndoStepScope(TUndo* undo, const QString& text = {}) : fUndo(undo) {
        if (fUndo)
            fUndo->BeginStep(text);
    }
    ~TUndoStepScope() {
        if (fUndo)
            fUndo->EndStep();
    }
    TUndoStepScope(const TUndoStepScope&) = delete;
    TUndoStepScope& operator=(const TUndoStepScope&) = delete;

private:
    TUndo* fUndo;
};
