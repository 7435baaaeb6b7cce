#pragma once
// The files under a folder, for "Import Folder…" and a folder dropped on the
// grid: every regular file below it, at any depth, in path order.

#include <QString>
#include <QStringList>

#include <atomic>

struct TFolderWalk {
    // The regular files found, in path order: code unit by code unit,
    // case-sensitive, as the grid's alphabetic sort compares texts.
    QStringList Files;
    // The folders that could not be read (no permission, a failing disk), in
    // the order they were met; the walk went on without them.
    QStringList UnreadableFolders;
    // Files and folders whose paths are longer than the system opens
    // (MaxNativePathBytes): left out, and counted here.
    int TooLong = 0;
    // The walk was stopped before its end; Files holds what was found so far.
    bool Stopped = false;
    // Hidden names left out in the folders walked: files, and folders (whose
    // contents are not looked at).
    int HiddenFiles = 0;
    int HiddenFolders = 0;
};

// Walks `folder` and every folder below it. Names that start with "." (hidden
// files and folders) are skipped and counted; symbolic links are followed, to files and
// to folders, and each folder is visited once, so a link back up the tree
// ends no walk in a loop. A folder reached both through a link and as a real
// folder of the tree keeps its real path; of two links to one folder the
// first in path order is followed. Only regular files count: no folders,
// devices, pipes or sockets, and a link that leads nowhere or a folder that
// is gone by the time it is opened is left out. `stop` is read between
// entries. Names are kept byte for byte (CataloguePath), also those that are
// not UTF-8. `found`, when given, counts the files as they are found (for a
// progress display on another thread).
TFolderWalk WalkFolder(const QString& folder, const std::atomic<bool>& stop,
                       std::atomic<int>* found = nullptr);
