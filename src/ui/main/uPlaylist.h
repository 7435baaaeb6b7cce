#pragma once
// A collection leaving the program and playlists coming in: the bytes of an
// M3U8 playlist and of a CSV file made from a collection's rows, and the
// files an M3U/M3U8 playlist names. No window and no file access here; the
// commands that use them are in uCollectionFiles.

#include <QByteArray>
#include <QString>
#include <QStringList>

class TRowStore;

// The file: URI of a local path, every byte outside the unreserved ones and
// "/" percent-encoded, so a name that is no UTF-8 keeps its bytes.
QByteArray FileUri(const QString& path);

// The seconds of a duration text as the import stores it ("03:25",
// "1:02:03"); -1 when the text is empty or no such duration.
int DurationSeconds(QStringView text);

// An extended M3U playlist in UTF-8 of every row in the grid's order:
// "#EXTM3U", then for each entry "#EXTINF:<seconds or -1>,<name>" and the
// path as the entry holds it (its own bytes). An entry whose path holds a
// line break cannot be written in a playlist; it is left out and counted in
// `skipped`.
QByteArray PlaylistBytes(const TRowStore& rows, int* skipped = nullptr);

// A CSV file (RFC 4180: "," between fields, CR LF after each record, a field
// holding a comma, a quote or a line break quoted and its quotes doubled) in
// UTF-8 without a byte-order mark: a header of the nine column captions, then
// one record per row in the grid's order. Numbers are written with "." as
// their decimal point, dates as ISO 8601 (2014-04-27, with "T13:05:00" when
// the time is not midnight; empty for no date; a date the regional settings
// could not read keeps its text). A name that is no UTF-8 has its odd bytes
// shown as U+FFFD, as a text file must.
QByteArray CsvBytes(const TRowStore& rows);
// The header record of CsvBytes, without its CR LF.
QString CsvHeader();

// What a playlist names: the local files in their order (relative entries
// resolved against `folder`, file: URIs made paths), and what was left out.
struct TPlaylistEntries {
    QStringList Files;
    int Comments = 0; // comment lines ("#" that is no #EXT directive)
    int Urls = 0;     // web and other non-local addresses
};
// Reads the lines of an M3U or M3U8 playlist (UTF-8, a byte-order mark
// skipped, CR LF or LF; bytes that are no UTF-8 kept as lone surrogates).
TPlaylistEntries ReadPlaylist(const QByteArray& data, const QString& folder);
// Whether a file name ends in .m3u or .m3u8 (case ignored).
bool IsPlaylistFile(const QString& path);
