#pragma once
// Relinking entries whose files have moved: one walk over a folder the user
// names finds every file whose name one of the missing entries had; each
// entry then takes the candidate whose folders match its old path best. Ties
// are listed, never guessed, and a path already in the table is never given
// to a second entry.

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <vector>

class TRowStore;

// The file name of a stored path, and its folder names from the nearest up.
// Both "/" and "\" separate (tables made on Windows hold "C:\Music\a.mp3").
QString StoredFileName(QStringView path);
QStringList StoredFolderNames(QStringView path);

// The files below a folder whose names were asked for, found in one walk.
class TFolderIndex {
public:
    // Walks `folder` and every folder below it (links to folders are not
    // followed), keeping each regular file, or link to one, whose name is in
    // `lowerNames` ignoring case. `cancel` is read between entries; `seen`
    // counts the entries looked at. Raises EOSError when the folder itself
    // cannot be read.
    static TFolderIndex Scan(const QString& folder, const QSet<QString>& lowerNames,
                             const std::atomic<bool>* cancel = nullptr,
                             std::atomic<qint64>* seen = nullptr);

    // The files named exactly `name`, or, when there is none, those named so
    // ignoring case.
    QStringList Candidates(const QString& name) const;
    qint64 FilesSeen() const { return fSeen; }
    bool Cancelled() const { return fCancelled; }

private:
    QHash<QString, QStringList> fByLowerName;
    qint64 fSeen = 0;
    bool fCancelled = false;
};

// What relinking the missing rows would do.
struct TRelinkPlan {
    struct TMove {
        int Row;
        QString OldPath;
        QString NewPath;
    };
    struct TTie {
        int Row;
        QString OldPath;
        QStringList Candidates; // the equally good ones
    };
    std::vector<TMove> Relinked;   // to be repointed
    std::vector<TMove> Duplicates; // the new path is in the table already
    std::vector<TTie> Ambiguous;
    std::vector<int> NotFound;
    QStringList NotFoundPaths;
    int Missing = 0; // the rows considered
};

// Of the candidates for an entry whose file was at `oldPath`: the one whose
// folder names match the old path's best (the most nearest folders equal,
// then the most folder names in common, case ignored); -1 on a tie.
int BestCandidate(QStringView oldPath, const QStringList& candidates);

// Plans the relinking of `missingRows` (row indexes) against the files of
// `index` found below `folder`. A new path counts as already in the table by
// the import's duplicate rule: some other row names the same file
// (NormalPath); rows relinked earlier in the plan count with their new paths.
TRelinkPlan PlanRelink(const TRowStore& rows, const std::vector<int>& missingRows,
                       const TFolderIndex& index, const QString& folder);
