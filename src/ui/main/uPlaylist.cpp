/*
 * Turns a collection's rows into the bytes of an extended M3U playlist and of a CSV file, and
 * turns the bytes of an M3U or M3U8 playlist back into local file paths. The writers read row
 * texts through Text, which maps a grid column to the row's text slot, and they pass names and
 * fields through DisplayUtf8 so that no lone surrogate reaches the output. ReadPlaylist works line
 * by line on the raw bytes and counts the comments and non-local addresses it leaves out.
 */
#include "uPlaylist.h"

#include "platform/NativePath.h"
#include "platform/RegionalSettings.h"
#include "ui/grid/uGridRows.h"

#include <QDir>
#include <QUrl>

#include <cmath>

namespace {
// True for a surrogate without its partner: a high one that is last or not followed by a low one,
// or a low one that is first or not preceded by a high one.
bool LoneAt(QStringView text, qsizetype i) {
    const QChar c = text[i];
    if (c.isHighSurrogate())
        return i + 1 >= text.size() || !text[i + 1].isLowSurrogate();
    if (c.isLowSurrogate())
        return i == 0 || !text[i - 1].isHighSurrogate();
    return false;
}

// The text as valid UTF-8: a lone surrogate becomes U+FFFD.
QByteArray DisplayUtf8(QStringView text) {
    // The copy is made only at the first lone surrogate and keeps the text's length, so index i is
    // the same code unit in both; LoneAt keeps reading the untouched text.
    QString copy;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (LoneAt(text, i)) {
            if (copy.isNull())
                copy = text.toString();
            copy[i] = QChar(QChar::ReplacementCharacter);
        }
    return copy.isNull() ? text.toUtf8() : copy.toUtf8();
}

// A field of a CSV record, quoted when it must be.
void AppendCsvField(QByteArray& out, QStringView text) {
    QByteArray bytes = DisplayUtf8(text);
    // Only a comma, quote, CR or LF forces quotes: a"b,c becomes "a""b,c", while plain text goes
    // out as it is.
    if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\r') ||
        bytes.contains('\n')) {
        bytes.replace("\"", "\"\"");
        out += '"';
        out += bytes;
        out += '"';
    } else {
        out += bytes;
    }
}

// A number with "." as its decimal point, whatever the regional settings.
QString PlainNumber(double value) {
    // FloatToStr follows the regional settings: with a comma as separator, 3.5 comes out as 3,5
    // and is turned back into 3.5.
    QString text = FloatToStr(value);
    const QChar separator = RegionalSettings().DecimalSeparator;
    if (separator != u'.')
        text.replace(separator, u'.');
    return text;
}

QString IsoDate(const TGridRow& row) {
    // Zero or a non-finite Added is taken as no date; a time of exactly 00:00 writes the date part
    // alone.
    if (std::isfinite(row.Added) && row.Added != 0) {
        const QDateTime when = DateTimeToQDateTime(row.Added);
        if (when.time() == QTime(0, 0))
            return when.date().toString(Qt::ISODate);
        return when.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
    }
    // A text that is no date under the regional settings stays what it was.
    return row.AddedText ? row.KeptDateText().toString() : QString();
}

// The size as import writes it, in the regional form ("3,4"), with ".".
QString PlainSize(QStringView text) {
    const QChar separator = RegionalSettings().DecimalSeparator;
    double value = 0;
    // Left as it is unless the regional separator is not ".", the text holds it, and the text
    // reads as a number: "3,4" becomes "3.4".
    if (separator == u'.' || !text.contains(separator) || !TryStrToFloat(text, value))
        return text.toString();
    QString plain = text.toString();
    plain.replace(separator, u'.');
    return plain;
}

QStringView Text(const TGridRow& row, int col) {
    return row.Text(TextSlotOf[col]);
}

bool StartsWithScheme(QStringView line, qsizetype& colon) {
    // A scheme of two letters at least: "C:\..." is a Windows path, no address.
    colon = line.indexOf(u':');
    if (colon < 2 || !line[0].isLetter() || line[0].unicode() > 127)
        return false;
    for (qsizetype i = 1; i < colon; ++i) {
        const char16_t c = line[i].unicode();
        if (!(c < 128 && (QChar(c).isLetterOrNumber() || c == u'+' || c == u'-' || c == u'.')))
            return false;
    }
    return true;
}
} // namespace

QByteArray FileUri(const QString& path) {
    return QByteArrayLiteral("file://") + NativePath(path).toPercentEncoding("/");
}

int DurationSeconds(QStringView text) {
    const QList<QStringView> parts = text.split(u':');
    if (parts.size() < 2 || parts.size() > 3)
        return -1;
    long long total = 0;
    for (QStringView part : parts) {
        // With at most nine digits a part the total cannot overflow long long. "1:02:03" gives
        // (1·60+2)·60+3 = 3723 and "03:25" gives 205, while a sign, a space or an empty part gives
        // -1.
        if (part.isEmpty() || part.size() > 9)
            return -1;
        for (QChar c : part)
            if (c < u'0' || c > u'9')
                return -1;
        total = total * 60 + part.toLongLong();
    }
    return total > INT_MAX ? -1 : int(total);
}

QByteArray PlaylistBytes(const TRowStore& rows, int* skipped) {
    QByteArray out = QByteArrayLiteral("#EXTM3U\n");
    int left = 0;
    for (int i = 0; i < rows.RowCount(); ++i) {
        const TGridRow& row = rows.Row(i);
        const QStringView path = Text(row, colPathIndex);
        // An empty path names no file, and a path with a line break would split the entry's line:
        // both are counted as skipped and are not written.
        if (path.isEmpty() || path.contains(u'\r') || path.contains(u'\n')) {
            ++left;
            continue;
        }
        QString name = Text(row, colNameIndex).toString();
        // A line break in the name would end the #EXTINF line early, so it becomes a space.
        name.replace(u'\r', u' ').replace(u'\n', u' ');
        out += "#EXTINF:";
        out += QByteArray::number(DurationSeconds(Text(row, colDurationIndex)));
        out += ',';
        out += DisplayUtf8(name);
        out += '\n';
        out += NativePath(path);
        out += '\n';
    }
    if (skipped)
        *skipped = left;
    return out;
}

QString CsvHeader() {
    QStringList captions;
    for (const TColumnDef& column : ColumnDefs)
        captions << QString::fromUtf16(column.Caption);
    return captions.join(u',');
}

QByteArray CsvBytes(const TRowStore& rows) {
    QByteArray out = CsvHeader().toUtf8() + "\r\n";
    for (int i = 0; i < rows.RowCount(); ++i) {
        const TGridRow& row = rows.Row(i);
        // Each field sits under the caption at the same position of CsvHeader, so this order and
        // the order of ColumnDefs must match.
        const QString fields[ColumnCount] = {
            Text(row, colPathIndex).toString(),
            PlainNumber(row.CurrentPosition),
            Text(row, colNameIndex).toString(),
            QString::number(row.Type),
            PlainNumber(row.Progress),
            Text(row, colExtensionIndex).toString(),
            IsoDate(row),
            Text(row, colDurationIndex).toString(),
            PlainSize(Text(row, colSizeIndex)),
        };
        for (int col = 0; col < ColumnCount; ++col) {
            if (col > 0)
                out += ',';
            AppendCsvField(out, fields[col]);
        }
        out += "\r\n";
    }
    return out;
}

TPlaylistEntries ReadPlaylist(const QByteArray& data, const QString& folder) {
    TPlaylistEntries entries;
    QByteArrayView rest(data);
    if (rest.startsWith("\xEF\xBB\xBF"))
        rest = rest.sliced(3);
    while (!rest.isEmpty()) {
        qsizetype end = rest.indexOf('\n');
        if (end < 0)
            end = rest.size();
        QByteArrayView line = rest.first(end);
        // Without a final newline, end is the size, and the slice leaves rest empty, which ends
        // the loop.
        rest = rest.sliced(qMin(end + 1, rest.size()));
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        if (line.startsWith('#')) {
            // "#EXTM3U", "#EXTINF:…" and the other directives describe the
            // entries; anything else after "#" is a comment.
            if (!line.startsWith("#EXT"))
                ++entries.Comments;
            continue;
        }
        const QString text = CataloguePath(line.toByteArray());
        qsizetype colon = -1;
        if (StartsWithScheme(text, colon)) {
            const QStringView scheme = QStringView(text).first(colon);
            QByteArrayView local;
            if (scheme.compare(u"file", Qt::CaseInsensitive) == 0) {
                // "file:///path", "file://localhost/path" or "file:/path"; a
                // file on another machine ("file://server/…") is no local file.
                QByteArrayView after = line.sliced(colon + 1);
                // "//localhost/a" sliced at 11 and "///a" sliced at 2 both leave "/a", and "/a" is
                // kept whole; "//server/a" matches none of them and is counted among the
                // addresses.
                if (after.startsWith("//localhost/"))
                    local = after.sliced(11);
                else if (after.startsWith("///"))
                    local = after.sliced(2);
                else if (after.startsWith("/") && !after.startsWith("//"))
                    local = after;
            }
            if (local.isEmpty()) {
                ++entries.Urls;
                continue;
            }
            // Percent-decoding works on the raw bytes, so the decoded bytes, UTF-8 or not, go
            // through CataloguePath like any other line.
            entries.Files << CataloguePath(QByteArray::fromPercentEncoding(local.toByteArray()));
            continue;
        }
        // A relative entry is joined to the playlist's folder and cleaned: folder /m and ../a.mp3
        // give /a.mp3.
        if (text.startsWith(u'/'))
            entries.Files << QDir::cleanPath(text);
        else
            entries.Files << QDir::cleanPath(folder + u'/' + text);
    }
    return entries;
}

bool IsPlaylistFile(const QString& path) {
    return path.endsWith(QStringLiteral(".m3u"), Qt::CaseInsensitive) ||
           path.endsWith(QStringLiteral(".m3u8"), Qt::CaseInsensitive);
}
