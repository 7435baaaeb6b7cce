#pragma once
// The in-memory form of a window-state file: ordered sections, each an ordered
// list of entry lines. Section and entry names are compared without regard to
// letter case; lines are kept in their order so other sections and unknown
// entries pass through a rewrite unchanged.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The encoding a window-state file was read in, written back the same way.
// System is the system's 8-bit encoding without a byte-order mark; the others
// carry their mark.
enum class TIniEncoding { System, Utf8, Utf16LE, Utf16BE };

class TIniDocument {
public:
    void Clear();
    bool IsEmpty() const { return fSections.empty(); }

    // Replaces the document with the parsed text.
    void LoadText(const QString& text);
    // The text as written to disk: header, entries, one empty line per
    // section, every line ended by CR LF.
    QString Text() const;

    // The value of `key` in `section`; nothing when either is missing.
    std::optional<QString> ReadValue(const QString& section, const QString& key) const;
    // Replaces the entry in place, or appends it at the end of the section (a
    // missing section is appended at the end of the document first). The key
    // is written with the spelling given here.
    void WriteValue(const QString& section, const QString& key, const QString& value);

    // Detects the byte-order mark, skips it and decodes the rest.
    static QString Decode(const QByteArray& bytes, TIniEncoding* encoding);
    // Encodes with the encoding's mark (none for System).
    static QByteArray Encode(const QString& text, TIniEncoding encoding);

private:
    // A piece of text: a stretch of the loaded text, or of the texts written
    // since. A file of millions of short lines then costs a few numbers per
    // line, not a string each.
    struct TPiece {
        qint64 Start = 0;
        qint64 Size : 62 = 0;
        qint64 Written : 1 = 0;
        qint64 HasValue : 1 = 0; // of a line's name: the line holds "="
    };
    // "name=value" (the name and value trimmed), or a line without "=" kept
    // whole in Name (never found by name).
    struct TLine {
        TPiece Name;
        TPiece Value;
    };
    // A section's lines as read are a stretch of fLines (one block for the
    // whole file: no block per section or line); lines added later follow
    // in fAdded under the section's index.
    struct TSection {
        TPiece Name; // spelled as in the file
        qint64 First = 0;
        qint64 Count = 0;
    };
    // Where the first of each name is, names compared without regard to
    // letter case: an open-addressing table of indexes, made at the first
    // look-up and kept up to date, so that a look-up takes the same time
    // however many sections and lines a file holds.
    struct TNameIndex {
        std::vector<qint64> Slots; // index + 1; 0 empty
        qint64 Count = 0;
        bool Made = false;
    };
    QStringView View(const TPiece& piece) const;
    TPiece Keep(QStringView text);
    qint64 LineCount(qint64 section) const;
    TLine& Line(qint64 section, qint64 i);
    const TLine& Line(qint64 section, qint64 i) const;
    template <class TNameOf>
    static qint64 Find(TNameIndex& index, qint64 count, const TNameOf& nameOf, QStringView name);
    template <class TNameOf>
    static void Insert(TNameIndex& index, const TNameOf& nameOf, qint64 at);
    QStringView SectionName(qint64 section) const;
    QStringView LineName(qint64 section, qint64 line) const;
    qint64 SectionIndex(QStringView name) const;
    qint64 LineIndex(qint64 section, QStringView key) const;

    QString fText;    // the text loaded
    QString fWritten; // the names and values written since
    std::vector<TLine> fLines;
    std::vector<TSection> fSections;
    QHash<qint64, std::vector<TLine>> fAdded; // by section
    mutable TNameIndex fSectionIndex;
    mutable QHash<qint64, TNameIndex> fLineIndex; // by section, for those looked in
};

// Trims characters with codes 0 to 32 at both ends.
QString TrimControls(QStringView text);
