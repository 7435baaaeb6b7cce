// The media player component on libmpv.

#include "uMediaPlayer.h"

#include "uAvApi.h"
#include "uMediaPlayerViews.h"
#include "uMediaTitle.h"
#include "uMpvApi.h"
#include "uPlayerKeys.h"

#include "platform/ErrorReport.h"
#include "platform/Errors.h"

#include <QGuiApplication>
#include <QVBoxLayout>

#include <cmath>
#include <vector>

namespace {
// Process-wide defaults that the one-argument constructor copies. SetDefaultOptions affects only
// players built after it.
TMediaPlayerOptions& DefaultOptionsRef() {
    static TMediaPlayerOptions options;
    return options;
}

// Qt's offscreen and minimal platforms have no real display. With Auto options, such a platform
// gets no OpenGL picture and no sound output.
bool HeadlessPlatform() {
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

// Its callers use it only after a libmpv call on an existing handle has failed, so libmpv is
// loaded by then.
QString MpvErrorText(int code) {
    return QString::fromUtf8(Mpv().mpv_error_string(code));
}

// Fixed notation with six decimals keeps exponent forms away from libmpv: 90.5 becomes
// "90.500000".
QByteArray SecondsText(double seconds) {
    return QByteArray::number(seconds, 'f', 6);
}

// Reply ids given to mpv_observe_property and mpv_hook_add. They come back in each event's
// reply_userdata, which is how HandleEvent tells the observed properties apart.
enum : std::uint64_t { obPause = 1, obTimePos, obDuration };
enum : std::uint64_t { hkOnLoad = 1 };
} // namespace

// The parts of an mpv_event that HandleEvent reads, copied by value. HasValue stays false when a
// property change carries no data, or a format other than double or flag.
struct TMediaPlayer::TEvent {
    mpv_event_id Id = MPV_EVENT_NONE;
    std::int64_t EntryId = 0;
    int Reason = 0;
    std::uint64_t UserData = 0;
    std::uint64_t HookId = 0;
    bool HasValue = false;
    double Number = 0;
    bool Flag = false;
};

// ---------------------------------------------------------------------------
// TPlayerControls

double TPlayerControls::currentPosition() const {
    return fPlayer.Position();
}
void TPlayerControls::setCurrentPosition(double seconds) {
    fPlayer.SetPosition(seconds);
}
void TPlayerControls::play() {
    fPlayer.Play();
}
void TPlayerControls::pause() {
    fPlayer.Pause();
}
void TPlayerControls::stop() {
    fPlayer.Stop();
}
// Moves on only when there is a current item with another after it. Otherwise nothing happens.
void TPlayerControls::next() {
    if (fPlayer.canGoNext())
        fPlayer.GoTo(fPlayer.fIndex + 1);
}
// Moves back only when the current item is past the first and the one before it is still in the
// playlist.
void TPlayerControls::previous() {
    if (fPlayer.canGoPrevious())
        fPlayer.GoTo(fPlayer.fIndex - 1);
}

// ---------------------------------------------------------------------------
// TMediaPlayer: creation

void TMediaPlayer::SetDefaultOptions(const TMediaPlayerOptions& options) {
    DefaultOptionsRef() = options;
}
TMediaPlayerOptions TMediaPlayer::DefaultOptions() {
    return DefaultOptionsRef();
}

TMediaPlayer::TMediaPlayer(QWidget* parent) : TMediaPlayer(DefaultOptions(), parent) {}

TMediaPlayer::TMediaPlayer(const TMediaPlayerOptions& options, QWidget* parent)
    : QWidget(parent), fOptions(options) {
    setObjectName(QStringLiteral("wmpPlayer"));
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Player"));
    setAccessibleDescription(QStringLiteral(
        "Space plays or pauses, Left and Right seek, Up and Down change the volume, M mutes"));
    // libmpv and its handle wait for the first item to play (EnsureHandle):
    // a session that plays nothing never loads them.
    const bool headless = HeadlessPlatform();
    // Auto means OpenGL except on a headless platform. Without OpenGL no render context has to be
    // waited for, so loads are ready at once.
    fUsesOpenGL = options.Video == TMediaPlayerOptions::TVideo::OpenGL ||
                  (options.Video == TMediaPlayerOptions::TVideo::Auto && !headless);
    fVideoReady = !fUsesOpenGL;
    CreateViews();
    UpdateViews();
}

// The wakeup callback is removed before the handle is destroyed, so libmpv's thread cannot call
// OnWakeup with this pointer during the teardown.
TMediaPlayer::~TMediaPlayer() {
    // The render context goes before the handle (one per handle, freed with
    // its GL context current).
    delete fVideo;
    fVideo = nullptr;
    if (fMpv) {
        Mpv().mpv_set_wakeup_callback(fMpv, nullptr, nullptr);
        Mpv().mpv_terminate_destroy(fMpv);
        fMpv = nullptr;
    }
}

// Creates the libmpv handle at most once. It throws when libmpv cannot be loaded or the handle
// cannot be made, so callers that return from it may rely on fMpv being set.
void TMediaPlayer::EnsureHandle() {
    if (fMpv)
        return;
    if (!LoadMpv())
        throw Exception(
            QStringLiteral("The media player could not be started (%1).").arg(MpvLoadError()));
    CreateHandle();
    if (!fMpv)
        throw Exception(QStringLiteral("The media player could not be started."));
    // The picture's render context is made with the handle (now, or when
    // the window is first shown).
    if (fVideo)
        fVideo->SetHandle(fMpv);
}

// Leaves fMpv null when mpv_create or mpv_initialize fails. Every option is set before
// mpv_initialize; observers, the hook and the wakeup callback are added only after it succeeded.
void TMediaPlayer::CreateHandle() {
    const TMediaPlayerOptions& options = fOptions;
    const bool headless = HeadlessPlatform();
    const bool openGL = fUsesOpenGL;
    const bool noSound = options.Audio == TMediaPlayerOptions::TAudio::None ||
                         (options.Audio == TMediaPlayerOptions::TAudio::Auto && headless);
    fMpv = Mpv().mpv_create();
    if (!fMpv)
        return; // every operation that needs playback raises
    // The result of each option is discarded, so one rejected option does not stop the handle from
    // being made.
    const auto set = [this](const char* name, const char* value) {
        Mpv().mpv_set_option_string(fMpv, name, value);
    };
    // No user configuration, scripts, key bindings or terminal output: the
    // component is driven only through its operations.
    set("config", "no");
    set("terminal", "no");
    set("load-scripts", "no");
    set("input-default-bindings", "no");
    set("input-vo-keyboard", "no");
    set("input-cursor", "no");
    set("osc", "no");
    set("osd-level", "0");
    set("resume-playback", "no");
    set("load-auto-profiles", "no");
    set("load-stats-overlay", "no");
    set("load-osd-console", "no");
    // An entry plays the one local file it names, nothing else: no web
    // lookups; no EDL, playlist, cue sheet, archive, ordered chapters or
    // other reference that names further files or addresses; libavformat
    // opens nothing but local files, with no demuxer that follows what a
    // file names; and no subtitle, audio or cover file found beside it.
    set("ytdl", "no");
    set("access-references", "no");
    set("load-unsafe-playlists", "no");
    set("demuxer-lavf-o",
        ("protocol_whitelist=file,format_whitelist=[" + LocalMediaDemuxers() + "]").constData());
    set("stream-lavf-o", "protocol_whitelist=file");
    set("sub-auto", "no");
    set("audio-file-auto", "no");
    set("cover-art-auto", "no");
    // The component plays one file at a time and moves on by itself.
    set("idle", "yes");
    set("keep-open", "no");
    set("force-window", "no");
    set("audio-display", "no");
    // The embedded settings: the volume and mute state the component holds
    // (50 and not muted unless changed before the first item), rate 1.0,
    // picture kept in proportion (no stretch), no full screen.
    set("volume", QByteArray::number(fVolume).constData());
    set("mute", fMute ? "yes" : "no");
    set("speed", "1.0");
    set("keepaspect", "yes");
    set("fullscreen", "no");
    set("hwdec", "no");
    set("gpu-hwdec-interop", "no");
    set("vo", openGL ? "libmpv" : "null");
    // With no sound and Untimed, neither the null audio output nor video output waits on the
    // clock, so a file runs through as fast as it decodes.
    if (noSound) {
        set("ao", "null");
        if (options.Untimed) {
            set("ao-null-untimed", "yes");
            set("untimed", "yes");
        }
    } else {
        // Without a sound device the file still plays (silently), so that
        // position and progress go on working.
        set("audio-fallback-to-null", "yes");
    }
    // A failed initialize destroys the half-made handle, leaving fMpv null as if mpv_create had
    // failed.
    if (Mpv().mpv_initialize(fMpv) < 0) {
        Mpv().mpv_terminate_destroy(fMpv);
        fMpv = nullptr;
        return;
    }
    // Each observed property arrives as MPV_EVENT_PROPERTY_CHANGE carrying its id. The on_load
    // hook holds every load until HandleEvent answers it with mpv_hook_continue.
    Mpv().mpv_observe_property(fMpv, obPause, "pause", MPV_FORMAT_FLAG);
    Mpv().mpv_observe_property(fMpv, obTimePos, "time-pos", MPV_FORMAT_DOUBLE);
    Mpv().mpv_observe_property(fMpv, obDuration, "duration", MPV_FORMAT_DOUBLE);
    Mpv().mpv_hook_add(fMpv, hkOnLoad, "on_load", 0);
    // Registered last, so no wakeup reaches DrainEvents before the observers exist.
    Mpv().mpv_set_wakeup_callback(fMpv, &TMediaPlayer::OnWakeup, this);
}

// Title on top, then the video area taking all the extra height (stretch 1), then the control bar.
// The OpenGL widget exists only when fUsesOpenGL is set, and its RenderContextReady signal
// releases a load held back in LoadItem.
void TMediaPlayer::CreateViews() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    fTitle = new TMediaTitle(this);
    fVideoArea = new TMediaVideoArea(this);
    if (fUsesOpenGL) {
        fVideo = new TMpvVideoWidget(fVideoArea);
        fVideoArea->SetVideoWidget(fVideo);
        connect(fVideo, &TMpvVideoWidget::RenderContextReady, this,
                &TMediaPlayer::OnRenderContextReady);
    }
    connect(fVideoArea, &TMediaVideoArea::DoubleClicked, this,
            [this] { SetFullScreen(!fullScreen()); });
    fBar = new TMediaControlBar(*this);
    layout->addWidget(fTitle);
    layout->addWidget(fVideoArea, 1);
    layout->addWidget(fBar);
    InstallPlayerKeys(*this);
}

// When the render context fails, a handle that already exists switches to vo=null. Either way
// fVideoReady opens the gate, and a load that LoadItem deferred runs now. Its exceptions are
// reported rather than thrown into the signal.
void TMediaPlayer::OnRenderContextReady(bool ok) {
    if (!ok && fMpv) {
        // No OpenGL after all: play on without a picture rather than not at all.
        Mpv().mpv_set_property_string(fMpv, "vo", "null");
    }
    fVideoReady = true;
    if (fLoadPending && fCurrentMedia)
        ReportErrors([this] { StartLoad(); });
}

// ---------------------------------------------------------------------------
// Events

void TMediaPlayer::OnWakeup(void* ctx) {
    // libmpv's thread: only queue a call to the GUI thread, once at a time.
    auto* self = static_cast<TMediaPlayer*>(ctx);
    // exchange returns the old value, so only the first wakeup after a drain queues DrainEvents.
    // Wakeups after that are covered by the loop of the drain already queued.
    if (!self->fWakeupPending.exchange(true))
        QMetaObject::invokeMethod(self, &TMediaPlayer::DrainEvents, Qt::QueuedConnection);
}

void TMediaPlayer::DrainEvents() {
    // Cleared before draining, so a wakeup that comes during the loop queues another drain instead
    // of being lost.
    fWakeupPending = false;
    while (fMpv) {
        // Timeout 0: when the queue is empty, libmpv returns MPV_EVENT_NONE at once, and that ends
        // the loop.
        const mpv_event* raw = Mpv().mpv_wait_event(fMpv, 0);
        if (raw->event_id == MPV_EVENT_NONE)
            break;
        // Copied out: a handler may run a nested event loop, which drains on
        // and invalidates the event.
        TEvent event;
        event.Id = raw->event_id;
        event.UserData = raw->reply_userdata;
        switch (raw->event_id) {
        case MPV_EVENT_START_FILE:
            event.EntryId = static_cast<const mpv_event_start_file*>(raw->data)->playlist_entry_id;
            break;
        case MPV_EVENT_END_FILE: {
            const auto* end = static_cast<const mpv_event_end_file*>(raw->data);
            event.EntryId = end->playlist_entry_id;
            event.Reason = end->reason;
            break;
        }
        case MPV_EVENT_HOOK:
            event.HookId = static_cast<const mpv_event_hook*>(raw->data)->id;
            break;
        case MPV_EVENT_PROPERTY_CHANGE: {
            const auto* property = static_cast<const mpv_event_property*>(raw->data);
            if (property->format == MPV_FORMAT_DOUBLE && property->data) {
                event.HasValue = true;
                event.Number = *static_cast<const double*>(property->data);
            } else if (property->format == MPV_FORMAT_FLAG && property->data) {
                event.HasValue = true;
                event.Flag = *static_cast<const int*>(property->data) != 0;
            }
            break;
        }
        default:
            break;
        }
        // An exception from one event is reported, and the loop goes on, so the remaining events
        // are still drained.
        try {
            HandleEvent(event);
        } catch (const std::exception& error) {
            ReportException(error);
        }
    }
}

void TMediaPlayer::HandleEvent(const TEvent& event) {
    // fEventEntry is the entry of the latest START_FILE. "ours" holds only while that is the entry
    // StartLoad recorded, so FILE_LOADED, PLAYBACK_RESTART and hooks of a replaced file are
    // ignored.
    const bool ours = fEntryId != 0 && fEventEntry == fEntryId;
    switch (event.Id) {
    case MPV_EVENT_START_FILE:
        fEventEntry = event.EntryId;
        // Any START_FILE updates fEventEntry, but only the entry this player loaded turns the
        // state to Transitioning.
        if (fEntryId != 0 && event.EntryId == fEntryId)
            SetState(psTransitioning);
        break;

    case MPV_EVENT_HOOK:
        // on_load is the only hook added, so every HOOK event is that one. It is continued whether
        // it is ours or not, because libmpv holds the load until it is.
        if (ours && fPendingStart >= 0) {
            // The resume position becomes the item's start, so playback
            // begins there instead of jumping there.
            Mpv().mpv_set_property_string(fMpv, "file-local-options/start",
                                          SecondsText(fPendingStart).constData());
            fStartApplied = true;
        }
        Mpv().mpv_hook_continue(fMpv, event.HookId);
        break;

    case MPV_EVENT_FILE_LOADED: {
        if (!ours)
            break;
        fLoaded = true;
        // vid is "no" or empty for a file without a video track. Such a file shows the audio
        // display in place of the picture.
        char* vid = Mpv().mpv_get_property_string(fMpv, "vid");
        fHasVideo = vid && qstrcmp(vid, "no") != 0 && qstrcmp(vid, "") != 0;
        Mpv().mpv_free(vid);
        fShowAudio = !fHasVideo;
        double length = 0;
        // A positive libmpv duration replaces fLength. It is stored in the item only when the
        // item's own probe found no length.
        if (Mpv().mpv_get_property(fMpv, "duration", MPV_FORMAT_DOUBLE, &length) >= 0 &&
            length > 0) {
            fLength = length;
            if (fCurrentMedia && !fCurrentMedia->durationKnown())
                fCurrentMedia->SetDuration(length);
        }
        // When the start was not set through the hook (for instance, a position set after the hook
        // had passed), the file is sought there instead.
        if (fPendingStart >= 0 && !fStartApplied)
            TryCommand({"seek", SecondsText(fPendingStart), "absolute+exact"});
        // The start stands as the position until a restart while playing clears fSeekTarget. Until
        // then, earlier time-pos updates cannot pull the bar back.
        if (fPendingStart >= 0) {
            fSeekTarget = fPendingStart;
            fTimePos = fPendingStart;
        }
        fPendingStart = -1;
        fStartApplied = false;
        UpdateViews();
        break;
    }

    case MPV_EVENT_PLAYBACK_RESTART:
        if (!ours || !fLoaded)
            break;
        // While paused, libmpv reports the position less the sound already
        // buffered; the place sought is the position until playback goes on.
        if (!fPaused)
            fSeekTarget = -1;
        // The first restart after loading moves Transitioning to Playing or Paused. Later
        // restarts, after seeks, leave the state to the pause property.
        if (!fRestarted) {
            fRestarted = true;
            SetState(fPaused ? psPaused : psPlaying);
        }
        break;

    case MPV_EVENT_PROPERTY_CHANGE:
        if (!event.HasValue)
            break;
        if (event.UserData == obPause) {
            fPaused = event.Flag;
            // The pause flag changes the state only after the first restart, so an item loaded
            // paused stays Transitioning until it is ready.
            if (!fPaused && fRestarted)
                fSeekTarget = -1;
            if (fEntryId != 0 && fRestarted)
                SetState(fPaused ? psPaused : psPlaying);
        } else if (event.UserData == obTimePos) {
            // time-pos updates are ignored before FILE_LOADED and while a seek target stands.
            // Position also reads the property directly.
            if (fEntryId != 0 && fLoaded && fSeekTarget < 0) {
                fTimePos = event.Number;
                fBar->Refresh();
            }
        } else if (event.UserData == obDuration) {
            if (fEntryId != 0 && event.Number > 0) {
                fLength = event.Number;
                fBar->Refresh();
            }
        }
        break;

    case MPV_EVENT_END_FILE: {
        // Stop and close clear fEntryId before this event is drained, so their own stops end here.
        if (fEntryId == 0 || event.EntryId != fEntryId)
            break; // an item that was replaced or stopped on purpose
        // Tells a file that played to its end apart from one that ended before it was ever loaded.
        const bool wasLoaded = fLoaded;
        fEntryId = 0;
        fLoaded = false;
        fRestarted = false;
        fSeekTarget = -1;
        fPendingStart = -1;
        fStartApplied = false;
        // A STOP or QUIT that gets this far came from outside Stop and close. It ends the item
        // without moving on, and the generation bump cancels queued skips.
        if (event.Reason == MPV_END_FILE_REASON_STOP || event.Reason == MPV_END_FILE_REASON_QUIT) {
            ++fGeneration;
            fTimePos = 0;
            SetState(psStopped);
            break;
        }
        if (event.Reason == MPV_END_FILE_REASON_EOF && wasLoaded) {
            // A listener of PlayStateChange or ItemSkipped may load something itself. A changed
            // generation means it did, and Advance would replace that.
            const std::uint64_t generation = fGeneration;
            SetState(psMediaEnded);
            if (generation != fGeneration)
                break; // the handler started something else
        } else if (event.Reason == MPV_END_FILE_REASON_ERROR ||
                   event.Reason == MPV_END_FILE_REASON_REDIRECT) {
            const std::uint64_t generation = fGeneration;
            if (fCurrentMedia)
                Q_EMIT ItemSkipped(fCurrentMedia->sourceURL(),
                                   QStringLiteral("could not be played"));
            if (generation != fGeneration)
                break;
        }
        // Ended, or could not be played (missing, not media, a playlist
        // file): the next item follows.
        Advance();
        break;
    }

    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Loading and moving through the playlist

void TMediaPlayer::LoadItem(int index) {
    // Resets all per-entry state and bumps the generation, so skips queued for the previous item
    // stand down. fPendingStart is kept: a position set before loading becomes the start.
    fSkipPending = false;
    fIndex = index;
    fCurrentMedia = fPlaylist ? fPlaylist->item(index) : nullptr;
    fEntryId = 0;
    fLoaded = false;
    fRestarted = false;
    fSeekTarget = -1;
    fTimePos = fPendingStart >= 0 ? fPendingStart : 0;
    // Until libmpv reports a length, the item's probed duration is shown. The first call may run
    // the FFmpeg probe on the UI thread.
    fLength = fCurrentMedia ? fCurrentMedia->duration() : 0;
    ++fGeneration;
    if (fVideoArea && fCurrentMedia)
        fVideoArea->AudioDisplay()->SetTitle(fCurrentMedia->name());
    SetState(psTransitioning);
    if (!fCurrentMedia)
        return;
    // An optional check that returns a reason to refuse the item. An empty string lets the item
    // load.
    if (fItemCheck) {
        const std::uint64_t generation = fGeneration;
        const QString why = fItemCheck(*fCurrentMedia);
        if (generation != fGeneration)
            return; // the check let something else start
        if (!why.isEmpty()) {
            const QString path = fCurrentMedia->sourceURL();
            // Advance is queued rather than called, so ItemSkipped listeners run first, and a run
            // of refused items does not nest LoadItem calls.
            SkipLater();
            Q_EMIT ItemSkipped(path, why);
            return;
        }
    }
    if (!fVideoReady) {
        // The picture needs the render context, which exists once the
        // window has been shown; the file is loaded then.
        fLoadPending = true;
        return;
    }
    StartLoad();
}

// Asks libmpv to replace whatever plays with the file, and records the playlist entry id the
// command returns; HandleEvent tells events apart by it. Throws when there is no handle, the
// command fails, or no id comes back.
void TMediaPlayer::StartLoad() {
    fLoadPending = false;
    RequireHandle();
    const QByteArray file = LocalFileArgument(fCurrentMedia->sourceURL());
    if (file.isEmpty()) {
        SkipLater(); // nothing to play: skipped like a missing file
        return;
    }
    // Set before loadfile so that the new file starts paused or playing as Pause and Play asked
    // while the load was waiting.
    SetPropertyString("pause", fPauseRequested ? "yes" : "no");
    fPauseRequested = false;
    const char* args[] = {"loadfile", file.constData(), "replace", nullptr};
    mpv_node result;
    const int code = Mpv().mpv_command_ret(fMpv, args, &result);
    if (code < 0)
        throw Exception(QStringLiteral("The media player could not open \"%1\": %2.")
                            .arg(fCurrentMedia->sourceURL(), MpvErrorText(code)));
    // loadfile answers with a node map. Its playlist_entry_id key, as an int64, is the only part
    // read.
    if (result.format == MPV_FORMAT_NODE_MAP) {
        for (int i = 0; i < result.u.list->num; ++i) {
            if (qstrcmp(result.u.list->keys[i], "playlist_entry_id") == 0 &&
                result.u.list->values[i].format == MPV_FORMAT_INT64)
                fEntryId = result.u.list->values[i].u.int64;
        }
    }
    // The result node's contents belong to libmpv and are freed whether or not an id was found.
    Mpv().mpv_free_node_contents(&result);
    if (fEntryId == 0)
        throw Exception(QStringLiteral("The media player could not open \"%1\".")
                            .arg(fCurrentMedia->sourceURL()));
}

// Marks a skip as pending and queues Advance. The captured generation makes the queued call do
// nothing if anything loaded, stopped or closed in the meantime.
void TMediaPlayer::SkipLater() {
    fSkipPending = true;
    const std::uint64_t generation = fGeneration;
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (generation != fGeneration)
                return;
            fSkipPending = false;
            Advance();
        },
        Qt::QueuedConnection);
}

// Loads the next item if one follows. Otherwise it stops libmpv, ignoring any failure, and
// releases the item, ending Stopped with no current item.
void TMediaPlayer::Advance() {
    fPendingStart = -1;
    fStartApplied = false;
    // For example, with 3 items at index 2, 2 + 1 < 3 fails and the playlist has run out.
    if (fPlaylist && fIndex + 1 < fPlaylist->count()) {
        LoadItem(fIndex + 1);
        return;
    }
    // The playlist has run out: nothing is loaded any more.
    TryCommand({"stop"});
    Release(psStopped);
}

// Forgets the loaded entry but keeps the current item and index, so a later Play loads the same
// item again. The generation bump cancels queued skips.
void TMediaPlayer::Unload() {
    fSkipPending = false;
    fEntryId = 0;
    fLoadPending = false;
    fLoaded = false;
    fRestarted = false;
    fSeekTarget = -1;
    fPendingStart = -1;
    fStartApplied = false;
    fPauseRequested = false;
    fTimePos = 0;
    ++fGeneration;
}

// Beyond Unload, drops the current item and index, so Play starts over from item 0.
void TMediaPlayer::Release(TPlayState state) {
    Unload();
    fCurrentMedia = nullptr;
    fIndex = -1;
    fShowAudio = false;
    fLength = 0;
    SetState(state);
}

// The views refresh even when the state does not change. PlayStateChange is emitted only on a real
// change, and a handler's exceptions are reported; a handler may call back into the player, so
// callers compare generations afterwards.
void TMediaPlayer::SetState(TPlayState state) {
    UpdateViews();
    if (state == fState)
        return;
    fState = state;
    UpdateViews();
    ReportErrors([this, state] { Q_EMIT PlayStateChange(int(state)); });
}

void TMediaPlayer::UpdateViews() {
    if (fTitle)
        fTitle->SetTitle(fCurrentMedia ? fCurrentMedia->name() : QString());
    if (fVideoArea) {
        TAudioDisplay* audio = fVideoArea->AudioDisplay();
        const bool show = fShowAudio && fCurrentMedia;
        // isHidden() equal to show means the wanted visibility differs from the current one: a
        // hidden display that should show is made visible.
        if (audio->isHidden() == show)
            audio->setVisible(show);
    }
    if (fBar)
        fBar->Refresh();
}

// ---------------------------------------------------------------------------
// Operations

TPlaylistPtr TMediaPlayer::newPlaylist(const QString& name, const QString& url) {
    return std::make_shared<TPlaylist>(name, url);
}

TMediaItemPtr TMediaPlayer::newMedia(const QString& url) {
    return std::make_shared<TMediaItem>(url);
}

// A non-empty playlist first makes sure libmpv runs, throwing if it cannot, then starts its first
// item, replacing any entry. A null or empty one stops what plays and leaves Stopped.
void TMediaPlayer::setCurrentPlaylist(const TPlaylistPtr& playlist) {
    if (playlist && playlist->count() > 0)
        EnsureHandle();
    fPlaylist = playlist;
    fPendingStart = -1;
    fStartApplied = false;
    fPauseRequested = false;
    if (playlist && playlist->count() > 0) {
        LoadItem(0); // automatic start
        return;
    }
    // stop is sent only for a loaded entry. A failure is ignored because the item is released
    // anyway.
    if (fEntryId != 0)
        TryCommand({"stop"});
    Release(psStopped);
}

QString TMediaPlayer::status() const {
    switch (fState) {
    case psPlaying:
        return QStringLiteral("Playing");
    case psPaused:
        return QStringLiteral("Paused");
    case psStopped:
        return QStringLiteral("Stopped");
    case psMediaEnded:
        return QStringLiteral("Media ended");
    case psTransitioning:
        return QStringLiteral("Opening media");
    case psReady:
        return QStringLiteral("Ready");
    default:
        return QString();
    }
}

// Unlike Stop, it drops the playlist and the current item and leaves psReady.
void TMediaPlayer::close() {
    // Always releases the item, also when libmpv is not there or fails.
    if (fMpv && (fEntryId != 0 || fLoadPending))
        TryCommand({"stop"});
    fPlaylist = nullptr;
    Release(psReady);
}

// Answers in this order: the seek target while one stands, then libmpv's time-pos (negatives
// become 0), then the last observed value. Before loading it gives the pending start, or 0.
double TMediaPlayer::Position() const {
    if (!fCurrentMedia)
        return 0;
    if (fEntryId != 0 && fLoaded) {
        if (fSeekTarget >= 0)
            return fSeekTarget;
        double position = 0;
        if (fMpv && Mpv().mpv_get_property(fMpv, "time-pos", MPV_FORMAT_DOUBLE, &position) >= 0 &&
            std::isfinite(position))
            return std::max(0.0, position);
        return fTimePos;
    }
    return fPendingStart >= 0 ? fPendingStart : 0;
}

// Non-finite input or no item is ignored, and negatives become 0. When loaded, it seeks exactly
// now and the target stands as the position; otherwise the value becomes the start of the load.
// Seeked is emitted only for a real seek.
void TMediaPlayer::SetPosition(double seconds) {
    if (!std::isfinite(seconds) || !fCurrentMedia)
        return;
    seconds = std::max(0.0, seconds);
    const bool loaded = fEntryId != 0 && fLoaded;
    if (loaded) {
        Command({"seek", SecondsText(seconds), "absolute+exact"});
        fSeekTarget = seconds;
    } else {
        fPendingStart = seconds;
        fStartApplied = false;
    }
    fTimePos = seconds;
    UpdateViews();
    if (loaded)
        Q_EMIT Seeked(seconds);
}

// Order matters. A queued skip means the next item will play, so only the pause request is
// cleared. A loaded or waiting entry is unpaused. Otherwise the current index loads again, or item
// 0 when there is none, since Release set fIndex to -1.
void TMediaPlayer::Play() {
    if (!fMpv && !(fPlaylist && fPlaylist->count() > 0))
        return; // nothing loaded and nothing to play
    EnsureHandle();
    if (fSkipPending) {
        fPauseRequested = false; // the next item plays
        return;
    }
    if (fEntryId != 0 || fLoadPending) {
        fPauseRequested = false;
        SetPropertyString("pause", "no");
        return;
    }
    if (fPlaylist && fPlaylist->count() > 0) {
        // Stopped, or the playlist has run out: the item starts again (where
        // a position set meanwhile says).
        LoadItem(fCurrentMedia && fIndex >= 0 && fIndex < fPlaylist->count() ? fIndex : 0);
    }
}

// A load held back for the render context records the pause for StartLoad. With nothing loaded,
// nothing happens.
void TMediaPlayer::Pause() {
    if (fLoadPending)
        fPauseRequested = true;
    else if (fEntryId != 0)
        SetPropertyString("pause", "yes");
}

// The playlist and current item stay, so Play reloads the same item. Command, unlike TryCommand,
// lets a libmpv failure propagate.
void TMediaPlayer::Stop() {
    if (fMpv && (fEntryId != 0 || fLoadPending))
        Command({"stop"});
    Unload();
    SetState(psStopped);
}

// Clamped to 0..100, so 130 becomes 100. An unchanged value returns before any signal. Without a
// handle, the value waits in fVolume for CreateHandle.
void TMediaPlayer::SetVolume(int Value) {
    const int volume = std::clamp(Value, 0, 100);
    if (volume == fVolume)
        return;
    fVolume = volume;
    if (fMpv) {
        double level = fVolume;
        Mpv().mpv_set_property(fMpv, "volume", MPV_FORMAT_DOUBLE, &level);
    }
    UpdateViews();
    Q_EMIT VolumeChange();
}

// Like SetVolume: the value is kept for CreateHandle when there is no handle yet, and VolumeChange
// fires only on a change.
void TMediaPlayer::SetMute(bool Value) {
    if (Value == fMute)
        return;
    fMute = Value;
    if (fMpv)
        Mpv().mpv_set_property_string(fMpv, "mute", Value ? "yes" : "no");
    UpdateViews();
    Q_EMIT VolumeChange();
}

bool TMediaPlayer::canGoNext() const {
    return fPlaylist && fCurrentMedia && fIndex >= 0 && fIndex + 1 < fPlaylist->count();
}

bool TMediaPlayer::canGoPrevious() const {
    return fPlaylist && fCurrentMedia && fIndex > 0 && fIndex - 1 < fPlaylist->count();
}

// EnsureHandle runs first and may throw even for an index out of range. If an ItemLeaving listener
// changed the generation or shrank the playlist, GoTo stops there.
void TMediaPlayer::GoTo(int index) {
    EnsureHandle();
    if (!fPlaylist || index < 0 || index >= fPlaylist->count())
        return;
    const std::uint64_t generation = fGeneration;
    ReportErrors([this] { Q_EMIT ItemLeaving(); });
    if (generation != fGeneration || !fPlaylist || index >= fPlaylist->count())
        return; // the handler loaded or closed something itself
    fPendingStart = -1;
    fStartApplied = false;
    fPauseRequested = false;
    LoadItem(index); // replaces the item being left
}

// 1.0 when there is no handle.
double TMediaPlayer::rate() const {
    double speed = 1.0;
    if (fMpv)
        Mpv().mpv_get_property(fMpv, "speed", MPV_FORMAT_DOUBLE, &speed);
    return speed;
}

bool TMediaPlayer::fullScreen() const {
    return window()->isFullScreen();
}

// Acts on the top-level window, keeping its other window states.
void TMediaPlayer::SetFullScreen(bool Value) {
    // The whole window goes full screen, so the video stays where it is.
    QWidget* w = window();
    if (Value == w->isFullScreen())
        return;
    w->setWindowState(Value ? (w->windowState() | Qt::WindowFullScreen)
                            : (w->windowState() & ~Qt::WindowFullScreen));
}

// ---------------------------------------------------------------------------
// libmpv calls

void TMediaPlayer::RequireHandle() const {
    if (!fMpv)
        throw Exception(QStringLiteral("The media player could not be started."));
}

// Builds the null-terminated argv libmpv expects. The QByteArrays in args hold the bytes for the
// length of the call.
void TMediaPlayer::Command(const QList<QByteArray>& args) {
    RequireHandle();
    std::vector<const char*> argv;
    argv.reserve(args.size() + 1);
    for (const QByteArray& arg : args)
        argv.push_back(arg.constData());
    argv.push_back(nullptr);
    const int code = Mpv().mpv_command(fMpv, argv.data());
    if (code < 0)
        throw Exception(QStringLiteral("The media player failed (%1): %2.")
                            .arg(QString::fromUtf8(args.value(0)), MpvErrorText(code)));
}

// Swallows every failure, a missing handle included, for steps that must not stop a release or a
// move on.
bool TMediaPlayer::TryCommand(const QList<QByteArray>& args) noexcept {
    try {
        Command(args);
        return true;
    } catch (...) {
        return false;
    }
}

// Throws on a missing handle or a failed set, naming the property and libmpv's error text.
void TMediaPlayer::SetPropertyString(const char* name, const QByteArray& value) {
    RequireHandle();
    const int code = Mpv().mpv_set_property_string(fMpv, name, value.constData());
    if (code < 0)
        throw Exception(QStringLiteral("The media player failed (%1): %2.")
                            .arg(QString::fromUtf8(name), MpvErrorText(code)));
}
