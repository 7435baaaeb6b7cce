// "Import Folder…" and folders dropped on the grid: the files under a folder
// are found on a worker thread (a large tree on a slow share takes a while),
// then imported like files chosen in the open dialog (uMainImport.cpp).
#include "uMain.h"

#include "platform/Dialogs.h"
#include "platform/ErrorReport.h"
#include "platform/Errors.h"
#include "platform/FolderWalk.h"
#include "platform/NativePath.h"
#include "platform/SessionEnd.h"
#include "platform/Workers.h"
#include "uStatusBar.h"

#include <QFileInfo>
#include <QProgressBar>
#include <QTimer>

#include <atomic>
#include <memory>
#include <sys/stat.h>

void TfrmMain::mnuImportFolderClick() {
    if (TableBusy() || !CurrentTable || CurrentTable->ID() == -1)
        return;
    QString folder;
    if (!ReportErrors([&] { folder = ShowOpenFolderDialog(this); }))
        return;
    if (folder.isEmpty()) {
        // Cancelled, as the open dialog's Cancel: nothing imported, nothing marked.
        StatusBar->SetPanelText(0, QStringLiteral("0 items added."));
        ProgressBar->hide();
        return;
    }
    ImportFolder(folder);
}

namespace {
bool IsFolder(const QString& path) {
    struct stat st {};
    return ::stat(NativePath(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}
} // namespace

QStringList TfrmMain::FindFolderFiles(const QStringList& paths, QStringList& unreadable,
                                      int& hiddenFiles, int& hiddenFolders, int& tooLong) {
    // Shared with the worker, which may outlive this call when a stopped walk
    // is stuck in a file system that no longer answers.
    struct TFind {
        std::atomic<bool> Stop{false};
        std::atomic<int> Found{0};
        std::atomic<bool> Done{false};
        QStringList Files;      // written by the worker before Done
        QStringList Unreadable; // also
        int HiddenFiles = 0;    // also
        int HiddenFolders = 0;  // also
        int TooLong = 0;        // also
        QString Error;          // also: why the walk failed (memory ran out)
    };
    const auto find = std::make_shared<TFind>();
    TWorkers worker(1);
    worker.Post([find, paths] {
        try {
            for (const QString& path : paths) {
                if (find->Stop)
                    break;
                if (IsFolder(path)) {
                    TFolderWalk walk = WalkFolder(path, find->Stop, &find->Found);
                    find->Files << walk.Files;
                    find->Unreadable << walk.UnreadableFolders;
                    find->HiddenFiles += walk.HiddenFiles;
                    find->HiddenFolders += walk.HiddenFolders;
                    find->TooLong += walk.TooLong;
                } else {
                    find->Files << path; // a file keeps its place among the folders
                }
            }
        } catch (const std::exception& e) {
            find->Error = ErrorMessage(e);
        } catch (...) {
            find->Error = QStringLiteral("Unknown error.");
        }
        find->Done = true;
    });

    // How many files have been found so far, while the walk goes on.
    const QString shown = StatusBar->PanelText(1);
    QTimer progress;
    progress.setInterval(100);
    connect(&progress, &QTimer::timeout, this, [this, find] {
        StatusBar->SetPanelText(
            1, QStringLiteral("Looking for files: %1 found").arg(find->Found.load()));
    });
    progress.start();
    const bool done = worker.WaitUntil([&] { return find->Done.load(); },
                                       [this] { return fCancelImport || SessionEnding(); });
    progress.stop();
    StatusBar->SetPanelText(1, shown);
    if (!done) {
        find->Stop = true;
        return {};
    }
    if (!find->Error.isEmpty())
        throw Exception(find->Error); // reported here, on the window's thread
    unreadable = find->Unreadable;
    hiddenFiles = find->HiddenFiles;
    hiddenFolders = find->HiddenFolders;
    tooLong += find->TooLong;
    return find->Files;
}
