/*
 * Converts between catalogue paths (QString) and the byte strings the file system uses. NativePath
 * writes UTF-8, except that each lone surrogate U+DC80..U+DCFF becomes the single byte it stands
 * for. CataloguePath decodes strict UTF-8 and keeps every other byte as U+DC00 + byte, so a name
 * read and handed back gets its bytes again. The remaining functions build on these two: a length
 * check, comparison through a normal form, file: URLs, parsing a uri-list and recovering a path
 * shown with U+FFFD by reading folders.
 */
#include "NativePath.h"

#include <QDir>
#include <QList>

#include <dirent.h>
#include <sys/stat.h>

namespace {
// Bytes that stand in a catalogue path as lone surrogates.
constexpr char16_t EscapeBase = 0xDC00;
// Only bytes 0x80..0xFF are escaped: a byte below 0x80 is always valid UTF-8 on its own.
constexpr char16_t FirstEscape = 0xDC80;
constexpr char16_t LastEscape = 0xDCFF;
// The longest name in a folder (NAME_MAX).
constexpr qsizetype MaxNameBytes = 255;

// Plain UTF-8 encoding; callers pass at most U+10FFFF. For example, U+00E9 gives 0xC3 0xA9.
void AppendUtf8(QByteArray& out, char32_t cp) {
    if (cp < 0x80) {
        out.append(char(cp));
    } else if (cp < 0x800) {
        out.append(char(0xC0 | (cp >> 6)));
        out.append(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.append(char(0xE0 | (cp >> 12)));
        out.append(char(0x80 | ((cp >> 6) & 0x3F)));
        out.append(char(0x80 | (cp & 0x3F)));
    } else {
        out.append(char(0xF0 | (cp >> 18)));
        out.append(char(0x80 | ((cp >> 12) & 0x3F)));
        out.append(char(0x80 | ((cp >> 6) & 0x3F)));
        out.append(char(0x80 | (cp & 0x3F)));
    }
}

QByteArray Child(const QByteArray& folder, const QByteArray& name) {
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

bool Exists(const QByteArray& native) {
    struct stat st {};
    return ::lstat(native.constData(), &st) == 0;
}
} // namespace

QByteArray NativePath(QStringView path) {
    const char16_t* u = path.utf16();
    const qsizetype n = path.size();
    qsizetype i = 0;
    // A path without any surrogate takes the fast path through toUtf8.
    while (i < n && (u[i] < 0xD800 || u[i] > 0xDFFF))
        ++i;
    if (i == n)
        return path.toUtf8(); // no surrogate: plain UTF-8
    QByteArray out = path.first(i).toUtf8();
    // Three bytes per code unit is enough: a surrogate pair, two units, gives only four bytes.
    out.reserve(n * 3);
    while (i < n) {
        const char16_t c = u[i];
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(u[i + 1])) {
            AppendUtf8(out, QChar::surrogateToUcs4(c, u[i + 1]));
            i += 2;
            continue;
        }
        // For example, U+DCE9 gives the single byte 0xE9. High surrogates without a partner and
        // U+DC00..U+DC7F have no byte and become EF BF BD.
        if (c >= FirstEscape && c <= LastEscape)
            out.append(char(c - EscapeBase)); // the byte it stands for
        else if (c >= 0xD800 && c <= 0xDFFF)
            AppendUtf8(out, 0xFFFD); // no byte stands for it (no name read gives one)
        else
            AppendUtf8(out, c);
        ++i;
    }
    return out;
}

QString CataloguePath(const QByteArray& native) {
    const auto* s = reinterpret_cast<const unsigned char*>(native.constData());
    const qsizetype n = native.size();
    qsizetype i = 0;
    // Pure ASCII decodes the same as Latin-1, so that cheap conversion stands in for UTF-8.
    while (i < n && s[i] < 0x80)
        ++i;
    if (i == n)
        return QString::fromLatin1(native); // ASCII
    QString out;
    out.reserve(n);
    out.append(QLatin1String(native.constData(), i));
    while (i < n) {
        const unsigned c = s[i];
        if (c < 0x80) {
            out.append(QChar(char16_t(c)));
            ++i;
            continue;
        }
        int length = 0;
        char32_t cp = 0;
        char32_t least = 0;
        // 0xC0, 0xC1 and 0xF5..0xFF are never lead bytes, so length stays 0 and the byte is
        // escaped.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2, cp = c & 0x1F, least = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3, cp = c & 0x0F, least = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4, cp = c & 0x07, least = 0x10000;
        }
        // A sequence cut off by the end of the name is invalid.
        bool valid = length > 0 && i + length <= n;
        for (int k = 1; valid && k < length; ++k) {
            const unsigned b = s[i + k];
            valid = (b & 0xC0) == 0x80;
            cp = (cp << 6) | (b & 0x3F);
        }
        // Overlong forms, encoded surrogates and values past U+10FFFF are not
        // UTF-8 either: their bytes are kept one by one.
        valid = valid && cp >= least && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
        // Only the lead byte is escaped and the scan moves on by one. For example, 0xE9 0x41 gives
        // U+DCE9, then 'A' is read on its own.
        if (!valid) {
            out.append(QChar(char16_t(EscapeBase + c)));
            ++i;
            continue;
        }
        // Code points above U+FFFF need a surrogate pair in a QString.
        if (cp >= 0x10000) {
            out.append(QChar(QChar::highSurrogate(cp)));
            out.append(QChar(QChar::lowSurrogate(cp)));
        } else {
            out.append(QChar(char16_t(cp)));
        }
        i += length;
    }
    return out;
}

QString CataloguePath(const char* native) {
    return CataloguePath(QByteArray(native));
}

bool NativePathFits(QStringView path) {
    const QByteArray native = NativePath(path);
    // Compared with >= because MaxNativePathBytes includes the terminating zero.
    if (native.size() >= MaxNativePathBytes)
        return false;
    qsizetype start = 0;
    // Running to i == size treats the end as one more separator, so the last name is checked too;
    // any name over 255 bytes fails.
    for (qsizetype i = 0; i <= native.size(); ++i) {
        if (i < native.size() && native.at(i) != '/')
            continue;
        if (i - start > MaxNameBytes)
            return false;
        start = i + 1;
    }
    return true;
}

namespace {
// A leading "/" gives an empty first name at i == 0, which is allowed; "a//b" and "a/" are not
// normal, "/" alone is.
bool IsNormal(const QString& path) {
    const qsizetype n = path.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i <= n; ++i) {
        if (i < n && path.at(i) != u'/')
            continue;
        const QStringView name = QStringView(path).mid(start, i - start);
        // An empty name is a repeated or a trailing "/" (but the root's own "/" is not).
        if (name.isEmpty() ? (i > 0 && !(i == n && n == 1)) : name == u"." || name == u"..")
            return false;
        start = i + 1;
    }
    return true;
}
} // namespace

QString NormalPath(const QString& path) {
    if (path.isEmpty() || IsNormal(path))
        return path;
    // cleanPath resolves ".." by text alone and drops repeated and trailing "/".
    return QDir::cleanPath(path);
}

bool SameFile(const QString& a, const QString& b) {
    // An empty `a` never names the same file, even when `b` is empty too.
    return !a.isEmpty() && NormalPath(a) == NormalPath(b);
}

QUrl LocalFileUrl(const QString& path) {
    if (path.isEmpty())
        return {};
    const QByteArray native = NativePath(path);
    // Both tests pass only when the path has no escaped byte and no stray surrogate, so its bytes
    // are plain UTF-8.
    if (CataloguePath(native) == path && QString::fromUtf8(native) == path)
        return QUrl::fromLocalFile(path); // UTF-8 throughout
    // The bytes themselves, percent-encoded: a URL keeps bytes that are not
    // UTF-8 as they are, and the opener hands them on to the file system.
    return QUrl::fromEncoded(QByteArrayLiteral("file://") + native.toPercentEncoding("/"),
                             QUrl::StrictMode);
}

QStringList LocalFilesOfUriList(const QByteArray& uriList) {
    QStringList files;
    for (QByteArray line : uriList.split('\n')) {
        // trimmed() also drops the "\r" of CRLF line ends.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // The scheme is compared without regard to case.
        if (line.size() < 5 || qstrnicmp(line.constData(), "file:", 5) != 0)
            continue;
        QByteArray rest = line.mid(5);
        if (rest.startsWith("//")) {
            // The host: none, or this machine's own name for itself.
            const qsizetype slash = rest.indexOf('/', 2);
            if (slash < 0)
                continue;
            const QByteArray host = rest.mid(2, slash - 2);
            if (!host.isEmpty() && host.toLower() != "localhost")
                continue;
            rest = rest.mid(slash);
        }
        // Cuts at the first '?' or, when there is none, at the first '#'.
        const qsizetype end = rest.indexOf('?') >= 0 ? rest.indexOf('?') : rest.indexOf('#');
        if (end >= 0)
            rest.truncate(end);
        if (!rest.startsWith('/'))
            continue;
        // Percent-decoding gives raw bytes, so a name that is not UTF-8 comes back with escapes.
        files << CataloguePath(QByteArray::fromPercentEncoding(rest));
    }
    return files;
}

QString CataloguePathOfShown(const QString& shown) {
    constexpr QChar replacement(0xFFFD);
    // Nothing to recover when there is no U+FFFD, the path is relative, or it already names
    // something.
    if (!shown.contains(replacement) || !shown.startsWith(u'/') || Exists(NativePath(shown)))
        return shown;
    QByteArray at("/");
    // Walks from "/" one name at a time, keeping the bytes of each folder that really exists.
    for (const QString& name : shown.split(u'/', Qt::SkipEmptyParts)) {
        const QByteArray as = Child(at, NativePath(name));
        if (Exists(as)) {
            at = as;
            continue;
        }
        // A missing name without U+FFFD is not a misread one; nothing can be found for it.
        if (!name.contains(replacement))
            return shown;
        // The names of the folder that read as the dialog shows this one.
        QList<QByteArray> fits;
        if (DIR* dir = ::opendir(at.constData())) {
            // fromUtf8 puts U+FFFD for bytes that are not UTF-8, so each entry is compared in the
            // form the dialog shows.
            while (const dirent* entry = ::readdir(dir))
                if (QString::fromUtf8(entry->d_name) == name)
                    fits << QByteArray(entry->d_name);
            ::closedir(dir);
        }
        if (fits.size() != 1)
            return shown; // none, or more than one: no guess
        at = Child(at, fits.first());
    }
    // The bytes found go back through CataloguePath, so their invalid bytes are escaped.
    return CataloguePath(at);
}
