#pragma once
// A shared library opened on first use, for the seams that keep libmpv and
// FFmpeg out of the process until they are needed.

#include <QString>

#include <initializer_list>
#include <utility>

// Opens the library by its SONAME (RTLD_NOW | RTLD_LOCAL: every symbol is
// bound now, none is seen by other libraries) and resolves each named symbol
// into its slot. On failure returns false with `error` set, and leaves the
// slots as they were; the library is never closed once loaded.
bool OpenLibrary(const char* soname, std::initializer_list<std::pair<const char*, void**>> symbols,
                 QString& error);

// True when a library of that SONAME is mapped into the process already.
bool LibraryMapped(const char* soname);
