/*
 * Sets up a grid of entries and a player window for the player's tests. The constructor makes the
 * player headless before the window exists, then logs the grid's CurrentRow each time playback
 * starts and the media URL each time an item ends. Add fills one new row's cells. Open selects a
 * row by its exact path and hands the grid to the window. WaitFor polls the player's state, and
 * PauseAt builds on it.
 */
#pragma once
// A grid with entries and a player window playing from it, for the player's
// tests.

#include "player/uMediaPlayer.h"
#include "player/uPlayer.h"
#include "ui/grid/uItemGrid.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>

#include <memory>

// Video and audio output are both off; only the untimed flag comes from the caller.
inline TMediaPlayerOptions Headless(bool untimed) {
    TMediaPlayerOptions options;
    options.Video = TMediaPlayerOptions::TVideo::None;
    options.Audio = TMediaPlayerOptions::TAudio::None;
    options.Untimed = untimed;
    return options;
}

// A grid with entries, and a player window playing from it.
struct TFixture {
    TItemGrid grid;
    std::unique_ptr<TfrmPlayer> player;
    TMediaPlayer* wmp = nullptr;
    QList<int> rowsAtPlaying; // CurrentRow each time an item started playing
    QStringList ended;        // the item at each end

    explicit TFixture(bool untimed) {
        // This runs before the window is constructed, so the options are in place before the
        // window and its player exist.
        TMediaPlayer::SetDefaultOptions(Headless(untimed));
        player = std::make_unique<TfrmPlayer>();
        wmp = player->wmpPlayer;
        // Connected after the window's own handler: sees what it did.
        QObject::connect(wmp, &TMediaPlayer::PlayStateChange, wmp, [this](int state) {
            if (state == psPlaying)
                rowsAtPlaying.append(CurrentRow);
            if (state == psMediaEnded)
                ended.append(wmp->currentMedia() ? wmp->currentMedia()->sourceURL() : QString());
        });
        grid.resize(700, 300);
    }

    int Add(const QString& path, int type, double position = 0, int progress = 0) {
        const int row = grid.AddRow(1);
        grid.CellByName(QStringLiteral("colPath"), row).SetAsString(path);
        grid.CellByName(QStringLiteral("colName"), row)
            .SetAsString(QFileInfo(path).completeBaseName());
        grid.CellByName(QStringLiteral("colType"), row).SetAsInteger(type);
        grid.CellByName(QStringLiteral("colCurrentPosition"), row).SetAsFloat(position);
        grid.CellByName(QStringLiteral("colProgress"), row).SetAsInteger(progress);
        return row;
    }
    void SetName(int row, const QString& name) {
        grid.CellByName(QStringLiteral("colName"), row).SetAsString(name);
    }
    void Select(int row) {
        QVERIFY(grid.FindText(colPathIndex, grid.Cells(colPathIndex, row), soExactMatch));
        QCOMPARE(grid.SelectedRow(), row);
    }
    bool Open(int row) {
        // A failed QVERIFY or QCOMPARE in Select returns only from Select, so OpenEntry is still
        // called.
        Select(row);
        return player->OpenEntry(grid);
    }
    double Position(int row) {
        return grid.CellByName(QStringLiteral("colCurrentPosition"), row).AsFloat();
    }
    int Progress(int row) {
        return grid.CellByName(QStringLiteral("colProgress"), row).AsInteger();
    }
    bool WaitFor(TPlayState state, int timeout = 10000) {
        QElapsedTimer timer;
        timer.start();
        // qWait keeps events flowing while polling every 5 ms, up to 10000 ms by default.
        while (wmp->playState() != state && timer.elapsed() < timeout)
            QTest::qWait(5);
        // The state is checked again after the loop, so a state reached at the deadline still
        // counts.
        return wmp->playState() == state;
    }
    // Paused at `seconds` of the current item.
    bool PauseAt(double seconds) {
        if (!WaitFor(psPlaying))
            return false;
        wmp->controls().pause();
        if (!WaitFor(psPaused))
            return false;
        // The position is set only once the player reports paused; if either wait times out, the
        // result is false and nothing is sought.
        wmp->controls().setCurrentPosition(seconds);
        return true;
    }
    QStringList Playlist() const {
        QStringList out;
        const TPlaylistPtr playlist = wmp->currentPlaylist();
        // With no current playlist the loop never runs, and the list comes back empty.
        for (int i = 0; playlist && i < playlist->count(); ++i)
            out << playlist->item(i)->sourceURL();
        return out;
    }
};
