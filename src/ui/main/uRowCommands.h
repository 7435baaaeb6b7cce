#pragma once
// The commands of the grid's menu that reach from the selected rows to their
// files and mark them: "Open Containing Folder" (the files shown selected in
// the file manager, or their folders opened), "Copy Path" (the paths as text
// and as file: URIs), "Mark as Played" and "Mark as Not Played" (progress 100
// or 0 and the position cleared, recorded as every row change is). Each acts
// on every selected row.

#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

class QAction;
class QMenu;
class QMimeData;
class TItemGrid;
class TStatusBar;
class TfrmMain;

class TRowCommands : public QObject {
    Q_OBJECT
public:
    // Puts its commands into the grid's menu before `before`.
    TRowCommands(TfrmMain& main, TItemGrid& grid, TStatusBar& statusBar, QMenu& pumTable,
                 QAction* before);

    QAction* mnuOpenContainingFolder = nullptr;
    QAction* mnuCopyPath = nullptr;
    QAction* mnuMarkAsPlayed = nullptr;
    QAction* mnuMarkAsNotPlayed = nullptr;

    void OpenContainingFolder();
    void CopyPath();
    void MarkAsPlayed(bool played);

    // What "Copy Path" puts on the clipboard for these paths: plain text, one
    // path a line, and text/uri-list, one file: URI a line.
    static QMimeData* PathsMimeData(const QStringList& paths);

    // The folder windows opened at most when no file manager shows the items.
    static constexpr int MaxFolders = 10;

private:
    bool Allowed() const;
    std::vector<int> SelectedRows() const;
    QStringList SelectedPaths() const;
    void UpdateMenu();
    // Without a file manager on the session bus: each item's folder opened
    // with the desktop's opener.
    void OpenFolders(const QStringList& paths);

    TfrmMain& fMain;
    TItemGrid& fGrid;
    TStatusBar& fStatusBar;
};
