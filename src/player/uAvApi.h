#pragma once
// libavformat and libavutil, loaded on first use: the duration of a media
// file is read with them, and only the first read (at an import or the first
// playback) maps them into the process. The headers give the types; the
// functions are resolved with dlopen.

#include <QByteArray>
#include <QString>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

#define SORTELLE_AVUTIL_FUNCTIONS(X)                                                               \
    X(av_log_set_level)                                                                            \
    X(av_dict_set)                                                                                 \
    X(av_dict_free)

#define SORTELLE_AVFORMAT_FUNCTIONS(X)                                                             \
    X(av_demuxer_iterate)                                                                          \
    X(avformat_open_input)                                                                         \
    X(avformat_find_stream_info)                                                                   \
    X(avformat_close_input)

// The functions of FFmpeg the duration probe calls, under their own names.
struct TAvApi {
#define SORTELLE_AV_MEMBER(name) decltype(&::name) name = nullptr;
    SORTELLE_AVUTIL_FUNCTIONS(SORTELLE_AV_MEMBER)
    SORTELLE_AVFORMAT_FUNCTIONS(SORTELLE_AV_MEMBER)
#undef SORTELLE_AV_MEMBER
};

// Loads libavutil and libavformat the first time it is called (from any
// thread; the import's probes call it from worker threads) and makes FFmpeg
// quiet; nullptr when they cannot be loaded, and then AvLoadError() says why.
const TAvApi* LoadAv();
QString AvLoadError();

// The demuxers a local media file may be read with: every demuxer of the
// FFmpeg loaded except those that open other files or addresses named in the
// file (HLS and DASH indexes, concat lists, SDP and RTSP descriptions, image
// sequences, ...), as a comma-separated list for the "format_whitelist"
// option. Empty when FFmpeg cannot be loaded.
const QByteArray& LocalMediaDemuxers();

// True once libavformat has been loaded into the process.
bool AvLoaded();
