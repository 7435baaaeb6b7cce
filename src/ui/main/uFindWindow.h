#pragma once
// "Find in All Collections": a non-modal window that searches every
// collection of the tree for entries whose name, extension or path holds the
// words typed (the grid filter's rule), optionally only the entries started
// and not finished. The collection shown is searched in the grid's rows as
// they are now (unsaved changes included) and its hits come first; the other
// collections are read from their table files on a worker thread
// (uCollectionSearch), their hits following in the tree's order as they are
// found. Enter or a double-click on a hit shows it in the main window.

#include "ui/grid/uCollectionSearch.h"

#include <QElapsedTimer>
#include <QHash>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QTimer;
class QTableView;
class TFindResults;
class TItemGrid;

// A collection of the tree, with its tree path ("Films › Holidays › 2019").
struct TFindCollection {
    std::int32_t ID = -1;
    QString TreePath;
};

class TfrmFind : public QWidget {
    Q_OBJECT
public:
    // What the window needs of the main window.
    struct TSource {
        // Every collection of the tree, in the tree's order.
        std::function<QList<TFindCollection>()> Collections;
        // The collection shown (-1: none); its rows are the grid's.
        std::function<std::int32_t()> ShownID;
        TItemGrid* Grid = nullptr;
        // Shows a hit in the main window: selects its collection (an ordinary
        // switch) and its row. Returns what to tell the user when it cannot
        // (the row is no longer there); empty when it is shown.
        std::function<QString(const TSearchHit& hit, const QString& treePath)> ShowHit;
    };

    explicit TfrmFind(TSource source, QWidget* parent = nullptr);

    QLineEdit* edtFind = nullptr;
    QCheckBox* chkStarted = nullptr;
    QTableView* lvwResults = nullptr;
    QLabel* lblStatus = nullptr;

    // Opens the window (or brings it to the front) with the search field focused.
    void ShowWindow();
    // Searches anew with the field's text and the option; the search running is cancelled.
    void Restart();
    // Shows the hit of a result row in the main window.
    void OpenResult(int index);

    int ResultCount() const;
    const TSearchHit& Result(int index) const;
    bool Searching() const;
    // The most hits one search lists.
    static int Limit();
    static void SetLimit(int limit);

Q_SIGNALS:
    // The search started last has ended (for tests and benchmarks).
    void SearchFinished();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // A search still running when the window is closed stops (the worker
    // reads no more files for nobody); it runs again when the window opens.
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The collection shown is searched on the UI thread a slice at a time,
    // so the window keeps answering however large it is; the files' hits
    // wait until it is done, so its hits come first.
    void ScanShown();
    void FilesFound(const QList<TSearchHit>& hits);
    void FilesFinished(bool limited);
    // Takes hits, up to the limit (the search ends there). They are listed
    // at most every 50 ms (the first at once), every 250 ms once the list is
    // full: listing and painting them after every table would keep the
    // window busy.
    void Append(const QList<TSearchHit>& hits);
    void Flush();
    int Taken() const; // hits listed and waiting to be listed
    void Finish(bool limited);
    void ShowStatus();

    TSource fSource;
    TCollectionSearch* fSearch;
    TFindResults* fResults;
    QHash<std::int32_t, QString> fPaths; // tree paths at the start of the search
    QStringList fNotes;                  // table files not searched, or read in part
    bool fLimited = false;
    bool fEmptyQuery = true;
    bool fFinished = true;
    bool fInterrupted = false; // stopped by closing the window

    // The search of the collection shown, and the files' hits meanwhile.
    TFilterWords fWords;
    bool fStartedOnly = false;
    std::int32_t fShownID = -1;
    int fShownNext = -1; // the next row to look at; -1 when not (any more) searching it
    std::uint64_t fGeneration = 0;
    QList<TSearchHit> fWaiting;
    QList<TSearchHit> fPending; // taken, listed at the next flush
    QTimer* fFlushTimer;
    QElapsedTimer fSinceFlush;
    bool fFilesDone = false;
    bool fFilesLimited = false;
};
