#include "uIniDocument.h"

#include <QStringDecoder>
#include <QStringEncoder>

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
// One line of the file into the document; each kept line is one block of
// text, made once.
void AddLine(QList<TIniSection>& sections, QStringView raw) {
    const QStringView line = TrimmedControls(raw);
    if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
        return;
    if (line.size() >= 2 && line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
        sections.append({TrimControls(line.mid(1, line.size() - 2)), {}});
        return;
    }
    if (sections.isEmpty())
        return; // lines before the first header belong to no section
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0) {
        sections.last().Lines.append(line.toString());
        return;
    }
    const QStringView name = TrimmedControls(line.left(eq));
    const QStringView value = TrimmedControls(line.mid(eq + 1));
    QString entry;
    entry.reserve(name.size() + 1 + value.size());
    entry.append(name).append(QLatin1Char('=')).append(value);
    sections.last().Lines.append(std::move(entry));
}
} // namespace

void TIniDocument::LoadText(const QString& text) {
    QList<TIniSection> sections;
    const QStringView all(text);
    const qsizetype n = all.size();
    // A line ends at CR, at LF, or at CR LF; the breaks are found by the
    // string's own search.
    qsizetype nextCR = all.indexOf(QLatin1Char('\r'));
    qsizetype nextLF = all.indexOf(QLatin1Char('\n'));
    qsizetype start = 0;
    while (start < n) {
        if (nextCR >= 0 && nextCR < start)
            nextCR = all.indexOf(QLatin1Char('\r'), start);
        if (nextLF >= 0 && nextLF < start)
            nextLF = all.indexOf(QLatin1Char('\n'), start);
        qsizetype end = n;
        if (nextCR >= 0)
            end = nextCR;
        if (nextLF >= 0 && nextLF < end)
            end = nextLF;
        AddLine(sections, all.mid(start, end - start));
        if (end == n)
            break;
        start = end + (end == nextCR && end + 1 < n && all[end + 1] == QLatin1Char('\n') ? 2 : 1);
    }
    fSections = std::move(sections);
}

QString TIniDocument::Text() const {
    // Sized first, then written in one block.
    qsizetype size = 0;
    for (const TIniSection& section : fSections) {
        size += section.Name.size() + 6;
        for (const QString& line : section.Lines)
            size += line.size() + 2;
    }
    QString text;
    text.reserve(size);
    const QLatin1StringView crlf("\r\n");
    for (const TIniSection& section : fSections) {
        text.append(QLatin1Char('[')).append(section.Name).append(QLatin1Char(']')).append(crlf);
        for (const QString& line : section.Lines)
            text.append(line).append(crlf);
        text.append(crlf);
    }
    return text;
}

int TIniDocument::SectionIndex(const QString& name) const {
    for (int i = 0; i < fSections.size(); ++i)
        if (fSections[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TIniDocument::LineIndex(const TIniSection& section, const QString& key) {
    for (int i = 0; i < section.Lines.size(); ++i) {
        const QString& line = section.Lines[i];
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // A line without "=" has no name and is never found.
        if (eq >= 0 && QStringView(line).left(eq).compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

std::optional<QString> TIniDocument::ReadValue(const QString& section, const QString& key) const {
    const int s = SectionIndex(section);
    if (s < 0)
        return std::nullopt;
    const int l = LineIndex(fSections[s], key);
    if (l < 0)
        return std::nullopt;
    const QString& line = fSections[s].Lines[l];
    return line.mid(line.indexOf(QLatin1Char('=')) + 1);
}

void TIniDocument::WriteValue(const QString& section, const QString& key, const QString& value) {
    int s = SectionIndex(section);
    if (s < 0) {
        fSections.append({section, {}});
        s = int(fSections.size()) - 1;
    }
    TIniSection& target = fSections[s];
    QString line;
    line.reserve(key.size() + 1 + value.size());
    line.append(key).append(QLatin1Char('=')).append(value);
    const int l = LineIndex(target, key);
    if (l >= 0)
        target.Lines[l] = line;
    else
        target.Lines.append(line);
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
