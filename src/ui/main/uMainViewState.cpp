// What the user set up to look at, kept between runs: the grid's columns shown
// (the header's menu), the column the rows are sorted by and its direction
// (so the header's arrow matches the order the table file keeps), and the
// player's volume and mute. Kept with where the user left off, in the last
// session's file; the window-state files keep exactly their own keys.

#include "uMain.h"

#include "player/uMediaPlayer.h"
#include "player/uPlayer.h"
#include "ui/grid/uItemGrid.h"

void TfrmMain::CaptureViewState(TLastSession& session) const {
    for (int i = 0; i < ColumnCount; ++i)
        if (grdTable->Column(i)->Visible())
            session.Columns << grdTable->Column(i)->Name();
    const int sorted = grdTable->SortedColumn();
    if (sorted >= 0) {
        session.SortColumn = grdTable->Column(sorted)->Name();
        session.SortAscending = grdTable->SortAscending(sorted);
    }
    if (frmPlayer && frmPlayer->wmpPlayer) {
        session.Volume = frmPlayer->wmpPlayer->volume();
        session.Muted = frmPlayer->wmpPlayer->mute();
    }
}

void TfrmMain::ApplyViewState(const TLastSession& session) {
    // Names this build does not know are passed over; a list that names no
    // column of the grid would leave it without a header, and is not applied.
    bool anyKnown = false;
    for (const QString& name : session.Columns)
        anyKnown = anyKnown || grdTable->ColumnByName(name) != nullptr;
    if (anyKnown)
        for (int i = 0; i < ColumnCount; ++i)
            grdTable->Column(i)->SetVisible(session.Columns.contains(grdTable->Column(i)->Name()));
    if (TGridColumn* column = grdTable->ColumnByName(session.SortColumn)) {
        column->SetSorted(true);
        grdTable->SetSortAscending(column->Index(), session.SortAscending);
    }
    if (frmPlayer && frmPlayer->wmpPlayer) {
        if (session.Volume)
            frmPlayer->wmpPlayer->SetVolume(*session.Volume);
        if (session.Muted)
            frmPlayer->wmpPlayer->SetMute(*session.Muted);
    }
}
