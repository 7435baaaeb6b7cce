/*
 * Resolves libmpv's functions at run time, at most once per process. LoadMpv fills the single
 * static TMpvLibrary under its once_flag. Mpv and MpvLoadError then read that record, while
 * MpvLoaded only asks whether the library is mapped.
 */
#include "uMpvApi.h"

#include "uDynamicLibrary.h"

#include <mutex>

namespace {
constexpr const char* kMpvLibrary = "libmpv.so.2";

struct TMpvLibrary {
    std::once_flag Once;
    TMpvApi Api;
    bool Ok = false;
    QString Error;
};

TMpvLibrary& Library() {
    static TMpvLibrary library;
    return library;
}
} // namespace

const TMpvApi* LoadMpv() {
    TMpvLibrary& library = Library();
    std::call_once(library.Once, [&library] {
        TMpvApi api;
// The macro turns each listed function into a name and slot pair, so OpenLibrary writes every
// resolved address into the local api.
#define SORTELLE_MPV_SYMBOL(name) {#name, reinterpret_cast<void**>(&api.name)},
        library.Ok =
            OpenLibrary(kMpvLibrary, {SORTELLE_MPV_FUNCTIONS(SORTELLE_MPV_SYMBOL)}, library.Error);
#undef SORTELLE_MPV_SYMBOL
        // The table is copied only on success, so a partly resolved set never reaches Mpv(); after
        // a failure, Mpv() holds null pointers.
        if (library.Ok)
            library.Api = api;
    });
    return library.Ok ? &library.Api : nullptr;
}

QString MpvLoadError() {
    TMpvLibrary& library = Library();
    return library.Ok ? QString() : library.Error;
}

const TMpvApi& Mpv() {
    return Library().Api;
}

bool MpvLoaded() {
    return LibraryMapped(kMpvLibrary);
}
