#pragma once
// Where the user left off: the tree's expanded nodes and the collection shown
// when the main window closed, the grid's columns shown and its sort, and the
// player's volume and mute. Kept in a file of its own beside the window
// state files, "lastsession.json" in the data folder, so that those files keep
// exactly their keys; written whole at every close and read defensively at
// start (a missing, unreadable or malformed file is ignored: the tree then
// starts collapsed with no collection shown, as without this file).
//
//   {
//       "columns": ["colProgress", "colName", "colType", "colSize"],
//       "expanded": [0, 3],
//       "muted": false,
//       "shown": 5,
//       "sort": {"ascending": false, "column": "colName"},
//       "version": 1,
//       "volume": 35
//   }
//
// Nodes are named by their IDs, which categories.xml keeps; an ID the tree no
// longer holds is skipped. Columns are named by their component names; a part
// that is absent or malformed (a file of an earlier build) leaves what it
// would set as the window-state files and the defaults have it. The file's
// side, Qt Core only; the tree's side (taking and applying a session) is
// CaptureLastSession and ApplyLastSession in src/ui/main/uTreeViewAdapter.h,
// the view's side TfrmMain::CaptureViewState and ApplyViewState.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

struct TLastSession {
    QList<std::int32_t> Expanded; // in the tree's order, from the top
    std::int32_t Shown = -1;      // the collection shown; -1 none
    // The grid's columns shown, by name; empty when not kept.
    QStringList Columns;
    // The column carrying the sorted mark and its direction; empty when none.
    QString SortColumn;
    bool SortAscending = true;
    // The player's volume (0 to 100) and mute; absent when not kept.
    std::optional<int> Volume;
    std::optional<bool> Muted;

    // DataFolder + "/lastsession.json".
    static QString FileName();

    QByteArray ToBytes() const;
    // What a file's bytes say; anything unreadable leaves the parts empty.
    static TLastSession FromBytes(const QByteArray& data);

    // Reads the file; a missing, oversized, non-regular or malformed file
    // gives an empty session. Never raises.
    static TLastSession Load(const QString& fileName);
    // Writes the file whole or not at all; raises EWriteError.
    void Save(const QString& fileName) const;
};
