#include "uIniDocument.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <cstring>

namespace {
QStringView TrimmedControls(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}
} // namespace

QString TrimControls(QStringView text) {
    return TrimmedControls(text).toString();
}

namespace {
// A hash of a name that is the same for names equal without regard to
// letter case (each code point case-folded).
size_t FoldedHash(QStringView name) {
    size_t h = 1469598103934665603ull;
    const qsizetype n = name.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = name[i].unicode();
        if (c < 128) {
            if (c >= 'A' && c <= 'Z')
                c += 'a' - 'A';
        } else {
            if (QChar::isHighSurrogate(c) && i + 1 < n && name[i + 1].isLowSurrogate())
                c = QChar::surrogateToUcs4(char16_t(c), name[++i].unicode());
            c = QChar::toCaseFolded(c);
        }
        h = (h ^ c) * 1099511628211ull;
    }
    return h;
}

bool SameName(QStringView a, QStringView b) {
    return a.size() == b.size() && (std::memcmp(a.data(), b.data(), size_t(a.size()) * 2) == 0 ||
                                    a.compare(b, Qt::CaseInsensitive) == 0);
}
} // namespace

void TIniDocument::Clear() {
    fText.clear();
    fWritten.clear();
    fLines = {};
    fSections = {};
    fAdded.clear();
    fSectionIndex = {};
    fLineIndex.clear();
}

QStringView TIniDocument::View(const TPiece& piece) const {
    return QStringView(piece.Written ? fWritten : fText).mid(piece.Start, piece.Size);
}

TIniDocument::TPiece TIniDocument::Keep(QStringView text) {
    TPiece piece;
    piece.Start = fWritten.size();
    piece.Size = text.size();
    piece.Written = 1;
    fWritten.append(text);
    return piece;
}

qint64 TIniDocument::LineCount(qint64 section) const {
    const auto added = fAdded.constFind(section);
    return fSections[size_t(section)].Count +
           (added == fAdded.constEnd() ? 0 : qint64(added->size()));
}

TIniDocument::TLine& TIniDocument::Line(qint64 section, qint64 i) {
    const TSection& s = fSections[size_t(section)];
    return i < s.Count ? fLines[size_t(s.First + i)] : fAdded[section][size_t(i - s.Count)];
}

const TIniDocument::TLine& TIniDocument::Line(qint64 section, qint64 i) const {
    const TSection& s = fSections[size_t(section)];
    return i < s.Count ? fLines[size_t(s.First + i)]
                       : fAdded.constFind(section)->at(size_t(i - s.Count));
}

void TIniDocument::LoadText(const QString& text) {
    Clear();
    fText = text;
    const QStringView all(fText);
    const auto piece = [&](QStringView part) {
        TPiece p;
        p.Start = part.data() - all.data();
        p.Size = part.size();
        return p;
    };
    const qsizetype n = all.size();
    // Every line kept holds a character and ends at a break (or the end):
    // room for them all at once, so that millions of short lines are not
    // copied again and again as the block grows. (Room never written to
    // costs no memory.)
    fLines.reserve(size_t(n / 2 + 1));
    fSections.reserve(size_t(n / 3 + 1)); // "[]" and a break at the least
    // A line ends at CR, at LF, or at CR LF; the breaks are found by the
    // string's own search.
    qsizetype nextCR = all.indexOf(QLatin1Char('\r'));
    qsizetype nextLF = all.indexOf(QLatin1Char('\n'));
    qsizetype start = 0;
    while (start < n) {
        // Empty lines are not kept: a run of breaks is stepped over here,
        // one code unit at a time, without a search for each.
        if (const QChar c = all[start]; c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            ++start;
            continue;
        }
        if (nextCR >= 0 && nextCR < start)
            nextCR = all.indexOf(QLatin1Char('\r'), start);
        if (nextLF >= 0 && nextLF < start)
            nextLF = all.indexOf(QLatin1Char('\n'), start);
        qsizetype end = n;
        if (nextCR >= 0)
            end = nextCR;
        if (nextLF >= 0 && nextLF < end)
            end = nextLF;

        const QStringView line = TrimmedControls(all.mid(start, end - start));
        if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) {
            // not kept
        } else if (line.size() >= 2 && line.startsWith(QLatin1Char('[')) &&
                   line.endsWith(QLatin1Char(']'))) {
            TSection section;
            section.Name = piece(TrimmedControls(line.mid(1, line.size() - 2)));
            section.First = qint64(fLines.size());
            fSections.push_back(std::move(section));
        } else if (!fSections.empty()) { // lines before the first header belong to no section
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            TLine entry;
            if (eq < 0) {
                entry.Name = piece(line);
            } else {
                entry.Name = piece(TrimmedControls(line.left(eq)));
                entry.Name.HasValue = 1;
                entry.Value = piece(TrimmedControls(line.mid(eq + 1)));
            }
            fLines.push_back(entry);
            ++fSections.back().Count;
        }

        if (end == n)
            break;
        start = end + (end == nextCR && end + 1 < n && all[end + 1] == QLatin1Char('\n') ? 2 : 1);
    }
    if (fLines.capacity() > 2 * fLines.size() + 1024)
        fLines.shrink_to_fit();
    if (fSections.capacity() > 2 * fSections.size() + 1024)
        fSections.shrink_to_fit();
}

QString TIniDocument::Text() const {
    // Sized first, then written in one block.
    qsizetype size = 0;
    for (qint64 s = 0; s < qint64(fSections.size()); ++s) {
        size += fSections[size_t(s)].Name.Size + 6;
        for (qint64 i = 0, count = LineCount(s); i < count; ++i) {
            const TLine& line = Line(s, i);
            size += line.Name.Size + 1 + line.Value.Size + 2;
        }
    }
    QString text;
    text.reserve(size);
    const QLatin1StringView crlf("\r\n");
    for (qint64 s = 0; s < qint64(fSections.size()); ++s) {
        text.append(QLatin1Char('[')).append(SectionName(s)).append(QLatin1Char(']')).append(crlf);
        for (qint64 i = 0, count = LineCount(s); i < count; ++i) {
            const TLine& line = Line(s, i);
            text.append(View(line.Name));
            if (line.Name.HasValue)
                text.append(QLatin1Char('=')).append(View(line.Value));
            text.append(crlf);
        }
        text.append(crlf);
    }
    return text;
}

template <class TNameOf>
qint64 TIniDocument::Find(TNameIndex& index, qint64 count, const TNameOf& nameOf,
                          QStringView name) {
    if (!index.Made) {
        // Forwards: of several equal names, the first one is found.
        index = {};
        index.Made = true;
        for (qint64 i = 0; i < count; ++i) {
            const QStringView at = nameOf(i);
            // The same name as the one before (a file that repeats one
            // section or key) is known already.
            if (i > 0 && at == nameOf(i - 1))
                continue;
            if (Find(index, 0, nameOf, at) < 0)
                Insert(index, nameOf, i);
        }
    }
    if (index.Slots.empty())
        return -1;
    const size_t mask = index.Slots.size() - 1;
    for (size_t slot = FoldedHash(name) & mask;; slot = (slot + 1) & mask) {
        const qint64 at = index.Slots[slot];
        if (at == 0)
            return -1;
        if (SameName(nameOf(at - 1), name))
            return at - 1;
    }
}

template <class TNameOf>
void TIniDocument::Insert(TNameIndex& index, const TNameOf& nameOf, qint64 at) {
    // At most half full: a free slot is always near.
    if ((index.Count + 1) * 2 > qint64(index.Slots.size())) {
        std::vector<qint64> old = std::move(index.Slots);
        index.Slots.assign(qMax<size_t>(16, old.size() * 2), 0);
        const size_t mask = index.Slots.size() - 1;
        for (const qint64 was : old) {
            if (was == 0)
                continue;
            size_t slot = FoldedHash(nameOf(was - 1)) & mask;
            while (index.Slots[slot] != 0)
                slot = (slot + 1) & mask;
            index.Slots[slot] = was;
        }
    }
    const size_t mask = index.Slots.size() - 1;
    size_t slot = FoldedHash(nameOf(at)) & mask;
    while (index.Slots[slot] != 0)
        slot = (slot + 1) & mask;
    index.Slots[slot] = at + 1;
    ++index.Count;
}

QStringView TIniDocument::SectionName(qint64 section) const {
    return View(fSections[size_t(section)].Name);
}

QStringView TIniDocument::LineName(qint64 section, qint64 line) const {
    // A line without "=" has no name: it stands in the index under "=",
    // which no key is (a key holding "=" is never looked for).
    const TLine& at = Line(section, line);
    return at.Name.HasValue ? View(at.Name) : QStringView(u"=");
}

qint64 TIniDocument::SectionIndex(QStringView name) const {
    return Find(
        fSectionIndex, qint64(fSections.size()), [this](qint64 i) { return SectionName(i); }, name);
}

qint64 TIniDocument::LineIndex(qint64 section, QStringView key) const {
    // A name ends at the first "=": a key holding one is never found.
    if (key.contains(QLatin1Char('=')))
        return -1;
    return Find(
        fLineIndex[section], LineCount(section),
        [this, section](qint64 i) { return LineName(section, i); }, key);
}

std::optional<QString> TIniDocument::ReadValue(const QString& section, const QString& key) const {
    const qint64 s = SectionIndex(section);
    if (s < 0)
        return std::nullopt;
    const qint64 l = LineIndex(s, key);
    if (l < 0)
        return std::nullopt;
    return View(Line(s, l).Value).toString();
}

void TIniDocument::WriteValue(const QString& section, const QString& key, const QString& value) {
    qint64 s = SectionIndex(section);
    if (s < 0) {
        TSection added;
        added.Name = Keep(section);
        added.First = qint64(fLines.size());
        fSections.push_back(added);
        s = qint64(fSections.size()) - 1;
        Insert(
            fSectionIndex, [this](qint64 i) { return SectionName(i); }, s);
    }
    const qint64 l = LineIndex(s, key);
    TLine line;
    line.Name = Keep(key);
    line.Name.HasValue = 1;
    line.Value = Keep(value);
    if (l >= 0) {
        Line(s, l) = line;
    } else {
        fAdded[s].push_back(line);
        Insert(
            fLineIndex[s], [this, s](qint64 i) { return LineName(s, i); }, LineCount(s) - 1);
    }
}

QString TIniDocument::Decode(const QByteArray& bytes, TIniEncoding* encoding) {
    TIniEncoding found = TIniEncoding::System;
    qsizetype skip = 0;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        found = TIniEncoding::Utf8;
        skip = 3;
    } else if (bytes.startsWith("\xFF\xFE")) {
        found = TIniEncoding::Utf16LE;
        skip = 2;
    } else if (bytes.startsWith("\xFE\xFF")) {
        found = TIniEncoding::Utf16BE;
        skip = 2;
    }
    if (encoding)
        *encoding = found;
    QStringConverter::Encoding qt = QStringConverter::System;
    switch (found) {
    case TIniEncoding::Utf8:
        qt = QStringConverter::Utf8;
        break;
    case TIniEncoding::Utf16LE:
        qt = QStringConverter::Utf16LE;
        break;
    case TIniEncoding::Utf16BE:
        qt = QStringConverter::Utf16BE;
        break;
    case TIniEncoding::System:
        break;
    }
    // The mark is skipped here; a second mark after it is text, not skipped again.
    QStringDecoder decoder(qt, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(bytes).sliced(skip));
}

QByteArray TIniDocument::Encode(const QString& text, TIniEncoding encoding) {
    QByteArray mark;
    QStringConverter::Encoding qt = QStringConverter::System;
    switch (encoding) {
    case TIniEncoding::Utf8:
        qt = QStringConverter::Utf8;
        mark = QByteArray("\xEF\xBB\xBF");
        break;
    case TIniEncoding::Utf16LE:
        qt = QStringConverter::Utf16LE;
        mark = QByteArray("\xFF\xFE");
        break;
    case TIniEncoding::Utf16BE:
        qt = QStringConverter::Utf16BE;
        mark = QByteArray("\xFE\xFF");
        break;
    case TIniEncoding::System:
        break;
    }
    QStringEncoder encoder(qt);
    return mark + QByteArray(encoder.encode(text));
}
