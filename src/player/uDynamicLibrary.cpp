/*
 * Opens a shared library with dlopen and binds named functions into slots the caller owns, or
 * checks whether a library is in the process already without loading it.
 */
#include "uDynamicLibrary.h"

#include <dlfcn.h>

#include <vector>

bool OpenLibrary(const char* soname, std::initializer_list<std::pair<const char*, void**>> symbols,
                 QString& error) {
    void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // dlerror can return null, so a message is built from the SONAME in that case.
        const char* why = dlerror();
        error =
            why ? QString::fromLocal8Bit(why) : QStringLiteral("%1 cannot be loaded").arg(soname);
        return false;
    }
    // Every address is looked up before any slot is written, so a missing symbol returns with all
    // slots exactly as they were.
    std::vector<void*> addresses;
    addresses.reserve(symbols.size());
    for (const auto& [name, slot] : symbols) {
        void* address = dlsym(library, name);
        if (!address) {
            error = QStringLiteral("%1 has no %2")
                        .arg(QString::fromLatin1(soname), QString::fromLatin1(name));
            return false; // the library stays open: it may be in use elsewhere
        }
        addresses.push_back(address);
    }
    auto address = addresses.begin();
    for (const auto& symbol : symbols)
        *symbol.second = *address++;
    return true;
}

bool LibraryMapped(const char* soname) {
    // RTLD_NOLOAD returns a handle only for a library already mapped, and never loads one itself.
    void* library = dlopen(soname, RTLD_NOLOAD | RTLD_LAZY | RTLD_LOCAL);
    if (!library)
        return false;
    dlclose(library); // only the reference RTLD_NOLOAD just took
    return true;
}
