#pragma once
// The collection's menu commands that exchange files with other programs:
// "Export…" writes the collection shown as an M3U8 playlist or a CSV file
// (chosen by the name's extension), "Import Playlist…" imports the files an
// M3U/M3U8 playlist names through the ordinary import; a playlist dropped on
// the grid is imported the same way.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QMenu;
class TItemGrid;
class TStatusBar;
class TfrmMain;

class TCollectionFiles : public QObject {
    Q_OBJECT
public:
    // Puts its commands into the collection's menu: "Import Playlist…" after
    // `importFolder`, "Export…" in a group of its own after it.
    TCollectionFiles(TfrmMain& main, TItemGrid& grid, TStatusBar& statusBar, QMenu& pumCollection,
                     QAction* importFolder);

    QAction* mnuImportPlaylist = nullptr;
    QAction* mnuExport = nullptr;

    void Export();
    void ImportPlaylist();
    // Each playlist among `paths` is replaced by the files it names; what
    // the playlists left out (comments, web addresses) or could not be read
    // is added to `notes`, to be told with the import's own texts.
    static void ExpandPlaylists(QStringList& paths, QStringList& notes);

    // Seams for the tests: the save dialog of "Export…" (gets the suggested
    // name; empty for Cancel) and the open dialog of "Import Playlist…".
    using TFileChooser = std::function<QString(const QString& suggested)>;
    static void SetExportFileHandler(TFileChooser handler);
    static void SetPlaylistFileHandler(TFileChooser handler);

private:
    bool Allowed() const;
    void UpdateMenu();
    QString ShownCaption() const;

    TfrmMain& fMain;
    TItemGrid& fGrid;
    TStatusBar& fStatusBar;
    QString fLastFolder; // where the last export or playlist was
};
