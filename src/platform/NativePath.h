#pragma once
// Catalogue paths and the bytes the file system knows them by.
//
// A Linux file name is a string of bytes, not of characters. A catalogue path
// keeps each byte that is not part of valid UTF-8 as a lone surrogate
// U+DC80 + byte (U+DC80..U+DCFF, as Python's "surrogateescape" does); the
// table files and the journal keep such code units as they are. Every call
// that hands a catalogue path to the system (open, stat, libmpv, libavformat,
// the desktop's opener) takes its bytes from NativePath, and every name read
// from the system (a folder's walk, the open dialog, a drop) becomes a
// catalogue path through CataloguePath, so the entry names its file byte for
// byte.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUrl>

// The longest path, in bytes with its terminating zero, that the system
// opens (PATH_MAX); a longer one is refused with ENAMETOOLONG.
inline constexpr int MaxNativePathBytes = 4096;

// The bytes of a catalogue path: UTF-8, each lone surrogate U+DC80..U+DCFF
// as the byte it stands for.
QByteArray NativePath(QStringView path);
// The catalogue path of a name read from the system: valid UTF-8 decoded,
// every other byte kept as U+DC00 + byte. NativePath(CataloguePath(b)) == b.
QString CataloguePath(const QByteArray& native);
QString CataloguePath(const char* native);

// Whether the system can open the path at all: its bytes fit the system's
// limit for a path and for each name in it.
bool NativePathFits(QStringView path);

// The path with "." and ".." and repeated "/" taken out (symbolic links are
// not followed: a link is a file of its own). Two catalogue paths name the
// same file when their normal forms are equal, code unit by code unit, which
// is byte for byte. A path already in normal form is returned as it is,
// without a copy.
QString NormalPath(const QString& path);
bool SameFile(const QString& a, const QString& b);

// A local file for the desktop's opener: a file: URL whose path is the
// catalogue path's bytes, percent-encoded where they are not plain ASCII.
QUrl LocalFileUrl(const QString& path);

// The local files of a drag's "text/uri-list" (file: URLs, one a line,
// "#" lines being comments), each percent-decoded to its bytes and made a
// catalogue path; other URLs are left out.
QStringList LocalFilesOfUriList(const QByteArray& uriList);

// A path as a file dialog shows it, where a name that is not UTF-8 reads with
// U+FFFD in place of its bytes: the catalogue path of the file it stands for,
// found by reading each folder of the path whose name does not match. A path
// that names a file as it is, or one no single file fits, is returned
// unchanged.
QString CataloguePathOfShown(const QString& shown);
