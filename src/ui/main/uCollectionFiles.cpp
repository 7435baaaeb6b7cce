/*
 * Adds "Import Playlist…" and "Export…" to the collection menu and carries them out for the
 * collection shown. Export gets a file name from the test hook when one is set, or else from a
 * save dialog, and picks playlist or CSV by the name's extension. It then builds the bytes from
 * the grid's rows, writes them whole and reports the count on the status bar. Import reads the
 * chosen file as a playlist and passes its files and notes to the main window's ordinary import;
 * ExpandPlaylists does the same for playlists among dropped paths. Both commands start their
 * dialogs in fLastFolder and run only while Allowed holds.
 */
#include "uCollectionFiles.h"

#include "platform/Dialogs.h"
#include "platform/ErrorReport.h"
#include "platform/ImageList.h"
#include "platform/RegularFile.h"
#include "platform/SafeFile.h"
#include "uMain.h"
#include "uPlaylist.h"
#include "uStatusBar.h"
#include "uTreeViewAdapter.h"
#include "ui/grid/uItemGrid.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QTreeWidget>

namespace {
// A function-local static, so the hook exists on first use and stays set until replaced; while it
// is an empty std::function, Export uses the real dialog.
TCollectionFiles::TFileChooser& ExportChooser() {
    static TCollectionFiles::TFileChooser chooser;
    return chooser;
}
TCollectionFiles::TFileChooser& PlaylistChooser() {
    static TCollectionFiles::TFileChooser chooser;
    return chooser;
}

const QString PlaylistFilter = QStringLiteral("M3U8 playlist (*.m3u8)");
const QString CsvFilter = QStringLiteral("CSV file (*.csv)");

enum class TExportFormat { None, Playlist, Csv };

// Only the extension decides, in any case: "Mix.M3U" gives Playlist (written with the same bytes
// as .m3u8), "list.txt" gives None.
TExportFormat FormatOf(const QString& file) {
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == u"m3u8" || suffix == u"m3u")
        return TExportFormat::Playlist;
    if (suffix == u"csv")
        return TExportFormat::Csv;
    return TExportFormat::None;
}

// `one` is used as it stands and `many` must hold %1: Count(3, …, "%1 entries") gives "3 entries".
QString Count(int n, const QString& one, const QString& many) {
    return n == 1 ? one : many.arg(n);
}
} // namespace

void TCollectionFiles::SetExportFileHandler(TFileChooser handler) {
    ExportChooser() = std::move(handler);
}
void TCollectionFiles::SetPlaylistFileHandler(TFileChooser handler) {
    PlaylistChooser() = std::move(handler);
}

// `next` is the action after importFolder; when importFolder is missing or last it is null, and
// Qt's insertAction appends at the end. Inserting all three before the same `next` keeps them in
// order: Import Playlist, separator, Export.
TCollectionFiles::TCollectionFiles(TfrmMain& main, TItemGrid& grid, TStatusBar& statusBar,
                                   QMenu& pumCollection, QAction* importFolder)
    : QObject(&main), fMain(main), fGrid(grid), fStatusBar(statusBar) {
    const QList<QAction*> actions = pumCollection.actions();
    const qsizetype at = actions.indexOf(importFolder);
    QAction* next = at >= 0 && at + 1 < actions.size() ? actions.at(at + 1) : nullptr;
    mnuImportPlaylist = new QAction(QStringLiteral("Import Playlist\u2026"), &pumCollection);
    mnuImportPlaylist->setObjectName(QStringLiteral("mnuImportPlaylist"));
    mnuImportPlaylist->setIcon(imlFormIcon(iiImport));
    pumCollection.insertAction(next, mnuImportPlaylist);
    pumCollection.insertSeparator(next);
    mnuExport = new QAction(QStringLiteral("Export\u2026"), &pumCollection);
    mnuExport->setObjectName(QStringLiteral("mnuExport"));
    pumCollection.insertAction(next, mnuExport);

    // The enabled state is not tracked; it is worked out again each time the menu opens.
    connect(&pumCollection, &QMenu::aboutToShow, this, &TCollectionFiles::UpdateMenu);
    connect(mnuImportPlaylist, &QAction::triggered, this,
            [this] { ReportErrors([this] { ImportPlaylist(); }); });
    connect(mnuExport, &QAction::triggered, this, [this] { ReportErrors([this] { Export(); }); });
}

// Both commands need a loaded table whose ID is not -1 and a main window that is not busy with its
// table.
bool TCollectionFiles::Allowed() const {
    return CurrentTable && CurrentTable->ID() != -1 && !fMain.TableBusy();
}

void TCollectionFiles::UpdateMenu() {
    mnuImportPlaylist->setEnabled(Allowed());
    mnuExport->setEnabled(Allowed());
}

// The caption as the category tree shows it; empty when there is no table or the tree has no item
// for its ID.
QString TCollectionFiles::ShownCaption() const {
    const QTreeWidgetItem* item =
        CurrentTable ? FindItemOfNode(*fMain.tvwCategories, CurrentTable->ID()) : nullptr;
    return item ? item->text(0) : QString();
}

void TCollectionFiles::Export() {
    if (!Allowed())
        return;
    const QString caption = QStringLiteral("Export");
    QString name = ShownCaption();
    // A '/' would make the caption name a folder, so it becomes '_'.
    name.replace(u'/', u'_');
    // An empty name or one starting with a dot gets a prefix: "" gives "Collection", ".old" gives
    // "Collection.old".
    if (name.isEmpty() || name.startsWith(u'.'))
        name.prepend(QStringLiteral("Collection"));
    const QString start = fLastFolder.isEmpty() ? QDir::homePath() : fLastFolder;
    // The suggestion always ends in .m3u8; only the dialog's type filter or a typed extension
    // leads to CSV.
    const QString suggested = start + u'/' + name + QStringLiteral(".m3u8");
    QString file;
    if (ExportChooser()) {
        file = ExportChooser()(suggested);
    } else {
        QFileDialog dialog(&fMain, caption, suggested);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilters({PlaylistFilter, CsvFilter});
        dialog.setDefaultSuffix(QStringLiteral("m3u8"));
        // A name typed without an extension takes the chosen type's.
        connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
            dialog.setDefaultSuffix(filter == CsvFilter ? QStringLiteral("csv")
                                                        : QStringLiteral("m3u8"));
        });
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            file = dialog.selectedFiles().constFirst();
    }
    // Empty means the dialog was cancelled or the hook returned nothing.
    if (file.isEmpty())
        return;
    // The folder is remembered before the format check, so even a rejected name moves the next
    // dialog's start.
    fLastFolder = QFileInfo(file).absolutePath();
    const TExportFormat format = FormatOf(file);
    if (format == TExportFormat::None) {
        ShowMessageBox(&fMain,
                       QStringLiteral("\"%1\" names no format to export to. Choose a name ending "
                                      "in .m3u8 for a playlist or .csv for a spreadsheet.")
                           .arg(QFileInfo(file).fileName()),
                       caption, TMessageIcon::Error);
        return;
    }
    // Only PlaylistBytes fills `skipped`; a CSV export leaves it at 0.
    int skipped = 0;
    const QByteArray data = format == TExportFormat::Playlist
                                ? PlaylistBytes(fGrid.Rows(), &skipped)
                                : CsvBytes(fGrid.Rows());
    try {
        // Any std::exception from the write ends the export with a message box and no status text.
        WriteWholeFile(file, data);
    } catch (const std::exception& e) {
        // Nothing of the catalogue changed: the user may choose another place.
        ShowMessageBox(&fMain, ErrorMessage(e), caption, TMessageIcon::Error);
        return;
    }
    // With 10 rows and 2 skipped the status reads "8 entries exported to …", followed by the two
    // left out.
    const int written = fGrid.RowCount() - skipped;
    QString text =
        (written == 1 ? QStringLiteral("1 entry") : QStringLiteral("%1 entries").arg(written)) +
        QStringLiteral(" exported to \"%1\".").arg(QFileInfo(file).fileName());
    if (skipped > 0)
        text += u' ' + Count(skipped,
                             QStringLiteral("1 entry left out: its path holds a line break, which "
                                            "a playlist cannot keep."),
                             QStringLiteral("%1 entries left out: their paths hold a line break, "
                                            "which a playlist cannot keep."));
    fStatusBar.SetPanelText(1, text);
}

// Paths that are not playlist files, or not existing regular files, pass through unchanged and in
// their order. A playlist is replaced by its files, read relative to its own folder. A playlist
// that cannot be read is dropped with a note. Web address and comment counts are summed over every
// playlist and noted once at the end.
void TCollectionFiles::ExpandPlaylists(QStringList& paths, QStringList& notes) {
    QStringList expanded;
    int comments = 0;
    int urls = 0;
    for (const QString& path : paths) {
        if (!IsPlaylistFile(path) || !QFileInfo(path).isFile()) {
            expanded << path;
            continue;
        }
        QByteArray data;
        QString reason;
        int code = 0;
        if (!TryReadRegularFile(path, data, reason, code)) {
            notes << QStringLiteral("The playlist \"%1\" could not be read: %2.")
                         .arg(QFileInfo(path).fileName(), reason);
            continue;
        }
        const TPlaylistEntries entries = ReadPlaylist(data, QFileInfo(path).absolutePath());
        expanded << entries.Files;
        comments += entries.Comments;
        urls += entries.Urls;
    }
    // `paths` is replaced only after the loop, so the input list is read whole before it changes.
    paths = expanded;
    if (urls > 0)
        notes << Count(urls, QStringLiteral("1 web address skipped."),
                       QStringLiteral("%1 web addresses skipped."));
    if (comments > 0)
        notes << Count(comments, QStringLiteral("1 comment line skipped."),
                       QStringLiteral("%1 comment lines skipped."));
}

// Same guard and starting folder as Export; the hook gets the starting folder rather than a file
// name.
void TCollectionFiles::ImportPlaylist() {
    if (!Allowed())
        return;
    const QString caption = QStringLiteral("Import Playlist");
    const QString start = fLastFolder.isEmpty() ? QDir::homePath() : fLastFolder;
    const QString file = PlaylistChooser()
                             ? PlaylistChooser()(start)
                             : QFileDialog::getOpenFileName(
                                   &fMain, caption, start,
                                   QStringLiteral("Playlists (*.m3u8 *.m3u);;All files (*)"));
    if (file.isEmpty())
        return;
    fLastFolder = QFileInfo(file).absolutePath();
    QByteArray data;
    QString reason;
    int code = 0;
    // On a read failure the full native path is shown, where ExpandPlaylists gives only the file
    // name.
    if (!TryReadRegularFile(file, data, reason, code)) {
        ShowMessageBox(&fMain,
                       QStringLiteral("Could not read the playlist \"%1\": %2.")
                           .arg(QDir::toNativeSeparators(file), reason),
                       caption, TMessageIcon::Error);
        return;
    }
    // Read as a playlist whatever its name ends in: the user chose it as one.
    const TPlaylistEntries entries = ReadPlaylist(data, QFileInfo(file).absolutePath());
    QStringList notes;
    if (entries.Urls > 0)
        notes << Count(entries.Urls, QStringLiteral("1 web address skipped."),
                       QStringLiteral("%1 web addresses skipped."));
    if (entries.Comments > 0)
        notes << Count(entries.Comments, QStringLiteral("1 comment line skipped."),
                       QStringLiteral("%1 comment lines skipped."));
    // Skipped items go in as notes so the import reports them with its own result.
    fMain.ImportListedPaths(entries.Files, notes);
}
