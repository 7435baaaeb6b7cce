#pragma once
// A start after a crash: the journal that the last run left holds changes its
// files do not. They are applied onto what categories.xml and the table files
// hold, those are written at once (whole or not at all), and the journal is
// emptied. Only changes that follow a mark matching the file as it is now are
// applied; a journal whose marks match nothing (another catalogue, files
// replaced since) is never applied blindly: it is kept aside as
// "journal.<n>.bak" and the user is told.

#include <QString>
#include <QStringList>

struct TRecoveryCounts {
    int TreeChanges = 0;
    int Collections = 0; // table files written
    int RowsAdded = 0;
    int RowsRemoved = 0;
    int RowsChanged = 0;
    int Positions = 0; // rows whose playback position came back
};

struct TJournalRecovery {
    bool Replayed = false; // files were written from the journal
    QString KeptAs;        // where a journal that was not applied (whole) was kept
    QStringList Problems;  // what could not be applied, and why
    TRecoveryCounts Counts;
    // What to tell the user; empty when there is nothing to tell.
    QString Message() const;
};

// Replays the journal of the data folder, if it holds anything. Never raises.
TJournalRecovery RecoverFromJournal(const QString& dataFolder);
