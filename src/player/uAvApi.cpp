#include "uAvApi.h"

#include "uDynamicLibrary.h"

#include <QByteArrayList>
#include <QtGlobal>

#include <mutex>

namespace {
// libavformat brings libavutil (and the codecs) as its own dependencies.
constexpr const char* kAvUtilLibrary = "libavutil.so.57";
constexpr const char* kAvFormatLibrary = "libavformat.so.59";

struct TAvLibrary {
    std::once_flag Once;
    TAvApi Api;
    bool Ok = false;
    QString Error;
};

TAvLibrary& Library() {
    static TAvLibrary library;
    return library;
}
} // namespace

const TAvApi* LoadAv() {
    TAvLibrary& library = Library();
    std::call_once(library.Once, [&library] {
        TAvApi api;
#define SORTELLE_AV_SYMBOL(name) {#name, reinterpret_cast<void**>(&api.name)},
        library.Ok = OpenLibrary(kAvUtilLibrary, {SORTELLE_AVUTIL_FUNCTIONS(SORTELLE_AV_SYMBOL)},
                                 library.Error) &&
                     OpenLibrary(kAvFormatLibrary,
                                 {SORTELLE_AVFORMAT_FUNCTIONS(SORTELLE_AV_SYMBOL)}, library.Error);
#undef SORTELLE_AV_SYMBOL
        if (!library.Ok) {
            qWarning("The lengths of media files cannot be read: %s", qPrintable(library.Error));
            return;
        }
        library.Api = api;
        // The probe reads files that may be anything: no messages on the
        // terminal about those that are not media.
        api.av_log_set_level(AV_LOG_QUIET);
    });
    return library.Ok ? &library.Api : nullptr;
}

QString AvLoadError() {
    TAvLibrary& library = Library();
    return library.Ok ? QString() : library.Error;
}

const QByteArray& LocalMediaDemuxers() {
    static const QByteArray list = [] {
        QByteArray names;
        const TAvApi* av = LoadAv();
        if (!av)
            return names;
        // Demuxers that read more than the file they are given: indexes and
        // lists of other files or addresses (hls, dash, concat, imf),
        // network descriptions (sdp, rtsp, rtp, sap), file-name patterns and
        // companion files (image2, vobsub), and script hosts.
        static const QList<QByteArray> referring{
            "hls", "applehttp", "dash",   "concat", "imf",      "sdp",        "rtsp",
            "rtp", "sap",       "image2", "vobsub", "avisynth", "vapoursynth"};
        void* opaque = nullptr;
        while (const AVInputFormat* format = av->av_demuxer_iterate(&opaque)) {
            const QByteArray name(format->name);
            bool refused = false;
            for (const QByteArray& part : name.split(','))
                refused = refused || referring.contains(part);
            if (refused)
                continue;
            if (!names.isEmpty())
                names += ',';
            names += name;
        }
        return names;
    }();
    return list;
}

bool AvLoaded() {
    return LibraryMapped(kAvFormatLibrary);
}
