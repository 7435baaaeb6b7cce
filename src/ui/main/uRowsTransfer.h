#pragma once
// Entries carried between collections: Cut, Copy and Paste of the grid's
// selected rows (Ctrl+X, Ctrl+C, Ctrl+V and the grid's menu), and rows
// dragged from the grid onto a collection in the tree (a move, or a copy
// with Ctrl). The clipboard holds the entries with every field in the
// program's own format, their files as a list of URLs (a file manager pastes
// the files) and their paths as plain text. A move takes every entry; a copy
// adds those the collection does not hold yet, as an import does, and tells
// the duplicates as an import tells them. Each command is one undo step.

#include "journal/uChanges.h"

#include <QObject>
#include <QString>

#include <vector>

class QAction;
class QMimeData;
class TfrmMain;

class TRowsTransfer : public QObject {
    Q_OBJECT
public:
    // The program's own format of entries on the clipboard and in a drag.
    static QString MimeType() { return QStringLiteral("application/x-quendrix-sortelle-entries"); }

    explicit TRowsTransfer(TfrmMain& window);

    QAction* mnuCut = nullptr;
    QAction* mnuCopy = nullptr;
    QAction* mnuPaste = nullptr;
    void Cut();
    void Copy();
    void Paste();
    // The entries of `data` moved or copied into the collection `target`;
    // the collection shown stays shown. False when nothing could be done.
    bool DropOnCollection(const QMimeData& data, std::int32_t target, bool copy);

    // The selected rows of the collection shown, as the clipboard and a drag
    // carry them; nullptr when none is selected.
    QMimeData* SelectedRowsData(bool cut) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The entries added at the end of the collection shown, as one change:
    // all of them, or (`duplicates` counted) those it does not hold yet.
    int AddEntries(const std::vector<TEntryValues>& entries, bool skipDuplicates, int& duplicates);
    void UpdateActions();
    TfrmMain& w;
};
