#include "ui/grid/uTableTextFile.h"

#include "platform/Errors.h"
#include "platform/FileIdentity.h"
#include "platform/RegionalSettings.h"
#include "platform/RegularFile.h"
#include "platform/SafeFile.h"
#include "ui/grid/uGridRows.h"

#include <QStringEncoder>
#include <QtEndian>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Texts of at least this many code units are parsed by two threads.
qsizetype gSplitFrom = 4 * 1024 * 1024;

constexpr char16_t CR = u'\r';
constexpr char16_t LF = u'\n';
constexpr char16_t Quote = u'"';

// The bytes of a table file being written: code units stored in the byte
// array as they come (host order, swapped to little-endian at the end).
class TUnitWriter {
public:
    // Into one block of bytes; or, with a sink, in pieces of about a mebibyte,
    // so a large table is never held twice.
    explicit TUnitWriter(qsizetype estimate, TWholeFileWriter* sink = nullptr)
        : fBytes(2 + estimate * 2, Qt::Uninitialized), fPos(2), fSink(sink) {
        fBytes[0] = char(0xFF);
        fBytes[1] = char(0xFE);
    }
    void Put(char16_t c) {
        Reserve(1);
        std::memcpy(fBytes.data() + fPos, &c, 2);
        fPos += 2;
    }
    void Put(QStringView text) {
        const qsizetype n = text.size();
        if (n == 0)
            return;
        Reserve(n);
        std::memcpy(fBytes.data() + fPos, text.utf16(), size_t(n) * 2);
        fPos += n * 2;
    }
    QByteArray Take() {
        fBytes.resize(fPos);
        ToLittleEndian(2);
        return std::move(fBytes);
    }
    void Flush() {
        if (!fSink || fPos == 0)
            return;
        ToLittleEndian(fFlushed ? 0 : 2);
        fSink->Write(fBytes.constData(), fPos);
        fFlushed = true;
        fPos = 0;
    }

    static constexpr qsizetype ChunkUnits = 512 * 1024;

private:
    void ToLittleEndian(qsizetype from) {
        if (QSysInfo::ByteOrder != QSysInfo::LittleEndian)
            qToLittleEndian<quint16>(fBytes.constData() + from, (fPos - from) / 2,
                                     fBytes.data() + from);
    }
    void Reserve(qsizetype units) {
        if (fPos + units * 2 <= fBytes.size())
            return;
        if (fSink) {
            Flush();
            if (units * 2 <= fBytes.size())
                return;
        }
        fBytes.resize(std::max(fBytes.size() * 2, fPos + units * 2));
    }
    QByteArray fBytes;
    qsizetype fPos;
    TWholeFileWriter* fSink;
    bool fFlushed = false;
};

// Whether a text holds a separator or double quote (needs quoting), or a CR or
// LF (needs encoding) - eight code units at a time where SSE2 is there.
bool NeedsEncoding(QStringView text, char16_t sep) {
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
#if defined(__SSE2__)
    const __m128i vSep = _mm_set1_epi16(static_cast<short>(sep));
    const __m128i vQuote = _mm_set1_epi16(static_cast<short>(Quote));
    const __m128i vCR = _mm_set1_epi16(static_cast<short>(CR));
    const __m128i vLF = _mm_set1_epi16(static_cast<short>(LF));
    for (; end - p >= 8; p += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i m =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(x, vSep), _mm_cmpeq_epi16(x, vQuote)),
                         _mm_or_si128(_mm_cmpeq_epi16(x, vCR), _mm_cmpeq_epi16(x, vLF)));
        if (_mm_movemask_epi8(m) != 0)
            return true;
    }
#endif
    for (; p < end; ++p)
        if (*p == sep || *p == Quote || *p == CR || *p == LF)
            return true;
    return false;
}

// Writes a cell's text form encoded as a field.
void PutField(TUnitWriter& out, QStringView text, char16_t sep, char16_t mls) {
    if (!NeedsEncoding(text, sep)) {
        out.Put(text);
        return;
    }
    const bool quoted = text.contains(QChar(sep)) || text.contains(QChar(Quote));
    if (quoted)
        out.Put(Quote);
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == Quote) {
            out.Put(Quote);
            out.Put(Quote);
        } else if (c == CR) {
            out.Put(mls);
        } else if (c == LF) {
            // dropped: a line break is its CR, written as the multi-line separator
        } else {
            out.Put(c);
        }
    }
    if (quoted)
        out.Put(Quote);
}

[[noreturn]] void RaiseFloat(QStringView text) {
    throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
}

[[noreturn]] void RaiseInteger(QStringView text) {
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

// The first code unit at or after `p` that is one of the five the reader
// acts on, or `end`. Eight code units at a time where SSE2 is there.
const char16_t* FindSpecial(const char16_t* p, const char16_t* end, char16_t sep, char16_t mls) {
#if defined(__SSE2__)
    const __m128i vSep = _mm_set1_epi16(static_cast<short>(sep));
    const __m128i vMls = _mm_set1_epi16(static_cast<short>(mls));
    const __m128i vQuote = _mm_set1_epi16(static_cast<short>(Quote));
    const __m128i vCR = _mm_set1_epi16(static_cast<short>(CR));
    const __m128i vLF = _mm_set1_epi16(static_cast<short>(LF));
    while (end - p >= 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i m = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi16(x, vSep), _mm_cmpeq_epi16(x, vMls)),
            _mm_or_si128(_mm_cmpeq_epi16(x, vQuote),
                         _mm_or_si128(_mm_cmpeq_epi16(x, vCR), _mm_cmpeq_epi16(x, vLF))));
        const int mask = _mm_movemask_epi8(m);
        if (mask != 0)
            return p + (__builtin_ctz(static_cast<unsigned>(mask)) / 2);
        p += 8;
    }
#endif
    for (; p < end; ++p) {
        const char16_t c = *p;
        if (c == sep || c == mls || c == Quote || c == CR || c == LF)
            return p;
    }
    return end;
}

// In the columns that hold a file's path or a part of its name, the multi-line
// separator stands for itself: a file name may hold a "|", but never a line
// break (the import refuses those), so a "|" there was written as a "|".
bool KeepsMultiLineSeparator(int column) {
    return column == colPathIndex || column == colNameIndex || column == colExtensionIndex;
}

// The reader's state machine over the decoded code units, building the rows
// directly in their compact form. A field that holds none of the five special
// code units before its end is taken straight from the text; any other runs
// through the machine code unit by code unit.
class TTableParser {
public:
    TTableParser(TRowPool& rows, TRowArena& arena, char16_t sep, char16_t mls, int startRow,
                 const std::atomic_bool* stop)
        : fRows(rows), fArena(arena), fSep(sep), fMls(mls), fStartRow(startRow), fStop(stop) {
        fField.reserve(256);
        // With separators that are themselves line-break or quote code units, only
        // the code-unit-by-code-unit machine gives the right order of rules.
        fPlain = sep != CR && sep != LF && sep != Quote && mls != CR && mls != LF && mls != Quote;
    }

    void Parse(QStringView text) {
        const char16_t* p = text.utf16();
        const char16_t* const end = p + text.size();
        while (p < end) {
            // A field starts here: the buffer is empty and the quote counter 0.
            const char16_t* q = FindSpecial(p, end, fSep, fMls);
            if (q == end) {
                EndField(QStringView(p, q), true); // the end of the data, a non-empty buffer
                p = end;
                break;
            }
            const char16_t c = *q;
            if (c == fSep) {
                EndField(QStringView(p, q), false);
                p = q + 1;
            } else if (fPlain && c == LF) {
                EndField(QStringView(p, q), true);
                p = q + 1;
            } else if (fPlain && c == CR && q + 1 < end && q[1] == LF) {
                EndField(QStringView(p, q), true); // CR is ignored, LF ends the line
                p = q + 2;
            } else {
                fField.append(QStringView(p, q));
                p = SlowField(q, end);
            }
        }
        FinishRow();
    }

    // Keeps the row being filled (called when the load stops early, too).
    void FinishRow() {
        if (!fHaveRow)
            return;
        fRows.back().LeaveLowerPath(); // made when first needed (TRowStore::EnsureLowerPaths)
        fHaveRow = false;
    }

private:
    // Runs the machine from `p` (a special code unit) to the end of the field;
    // returns the position after it.
    const char16_t* SlowField(const char16_t* p, const char16_t* const end) {
        while (p < end) {
            const char16_t* q = FindSpecial(p, end, fSep, fMls);
            if (q > p)
                fField.append(QStringView(p, q));
            if (q == end)
                break;
            const char16_t c = *q;
            p = q + 1;
            if (c == fSep) {
                if (fQuotes % 2 == 1) {
                    fField.append(QChar(c));
                } else {
                    EndBufferedField(false);
                    return p;
                }
            } else if (c == fMls) {
                if (KeepsMultiLineSeparator(fLineStart ? 0 : fFieldIndex + 1))
                    fField.append(QChar(c));
                else
                    fField.append(QStringView(u"\r\n"));
            } else if (c == Quote) {
                ++fQuotes;
                if (fQuotes % 2 == 1 && (!fField.isEmpty() || fQuotes == 3))
                    fField.append(QChar(Quote));
            } else if (c == CR) {
                // ignored everywhere
            } else {
                EndBufferedField(true);
                return p;
            }
        }
        if (!fField.isEmpty())
            EndBufferedField(true);
        fQuotes = 0;
        fField.truncate(0);
        return end;
    }

    void EndBufferedField(bool byLineFeed) {
        fFromBuffer = true;
        EndField(fField, byLineFeed);
        fFromBuffer = false;
        fField.truncate(0);
    }

    void EndField(QStringView value, bool byLineFeed) {
        fQuotes = 0;
        if (fLineStart) {
            fLineStart = false;
            FinishRow();
            ++fLineIndex;
            if (fStop && (fLineIndex & 4095) == 0 && fStop->load(std::memory_order_relaxed))
                throw ELoadStopped(QStringLiteral("The table was not read to its end"));
            fHaveRow = fLineIndex >= fStartRow;
            if (fHaveRow)
                fRows.emplace_back(); // the row is in the grid from its first field on
            fFieldIndex = -1;
        }
        ++fFieldIndex;
        if (fHaveRow && fFieldIndex < ColumnCount)
            Assign(fFieldIndex, value);
        if (byLineFeed)
            fLineStart = true;
    }

    void Assign(int col, QStringView value) {
        switch (CellKindOf[col]) {
        case ckText:
            // A field taken straight from the text stays where it is (the arena
            // keeps the text); one that went through the machine is copied.
            fRows.back().SetView(TextSlotOf[col], fFromBuffer ? fArena.Copy(value) : value);
            break;
        case ckFloat: {
            double v = 0;
            if (!TryStrToFloat(value, v))
                RaiseFloat(value);
            (col == colCurrentPositionIndex ? fRows.back().CurrentPosition
                                            : fRows.back().Progress) = v;
            break;
        }
        case ckInteger: {
            int v = 0;
            if (!value.isEmpty() && !TryStrToInt(value, v))
                RaiseInteger(value);
            fRows.back().Type = v;
            break;
        }
        case ckDate: {
            // A date the settings cannot read stays the text it was (see
            // SettleDates), so that it is written back unchanged.
            TDateTime v = 0;
            bool exact = false;
            if (value.isEmpty() || !TryStrToDateTime(value, v, &exact)) {
                v = std::nan("");
                if (!value.isEmpty())
                    ++fUnreadDates;
            }
            fRows.back().SetAddedFromText(value, v, exact, fArena);
            break;
        }
        }
    }

public:
    // Date fields that the regional settings could not read.
    int UnreadDates() const { return fUnreadDates; }

private:
    TRowPool& fRows;
    TRowArena& fArena;
    int fUnreadDates = 0;
    char16_t fSep;
    char16_t fMls;
    int fStartRow;
    const std::atomic_bool* fStop;
    bool fPlain = true;
    QString fField;
    bool fFromBuffer = false;
    bool fHaveRow = false;
    int fQuotes = 0;
    bool fLineStart = true;
    int fLineIndex = -1;
    int fFieldIndex = -1;
};

// Where a table's text is cut for two parsers: just after the first line
// feed from the middle on; 0 for a text parsed whole (a small one, one whose
// separators are line-break or quote code units, or one whose first lines
// are skipped).
qsizetype SplitPoint(QStringView text, char16_t sep, char16_t mls, int startRow) {
    const bool plain =
        sep != CR && sep != LF && sep != Quote && mls != CR && mls != LF && mls != Quote;
    if (!plain || startRow > 0 || text.size() < gSplitFrom ||
        std::thread::hardware_concurrency() < 2)
        return 0;
    const qsizetype lf = text.indexOf(QChar(LF), text.size() / 2);
    return lf < 0 || lf + 1 >= text.size() ? 0 : lf + 1;
}

// The date fields of rows `first` on, some of which the regional settings
// could not read (a table written under other settings). When one other
// short date form reads every row's date and every form that does so gives
// the same days, the table is read in that form: its month/day/year is not
// taken for day/month/year. Otherwise (no form, or forms that disagree:
// "4/5/2014" alone may be either) the settings' reading holds. Either way a
// date keeps its text where writing it again would not give that text back.
void SettleDates(TRowPool& pool, std::size_t first, TRowArena& arena) {
    // First the forms that read the dates the settings could not (few, as a
    // rule): a table with a text that is no date in any form ends here.
    const QString own = RegionalSettings().ShortDateFormat;
    std::vector<const TShortDateForm*> candidates;
    for (const TShortDateForm& form : KnownShortDateForms())
        if (form.Format() != own)
            candidates.push_back(&form);
    TDateTime ignored = 0;
    for (std::size_t slot = first; slot < pool.size() && !candidates.empty(); ++slot) {
        const TGridRow& r = pool[slot];
        if (std::isnan(r.Added) && !r.KeptDateText().isEmpty())
            std::erase_if(candidates, [&](const TShortDateForm* form) {
                return !form->Read(r.KeptDateText(), ignored);
            });
    }
    if (candidates.empty())
        return;
    struct TField {
        std::size_t Slot;
        QString Text;
    };
    std::vector<TField> fields;
    for (std::size_t slot = first; slot < pool.size(); ++slot) {
        const TGridRow& r = pool[slot];
        if (r.AddedText) {
            if (!r.KeptDateText().isEmpty())
                fields.push_back({slot, r.KeptDateText().toString()});
        } else if (r.Added != 0) { // 0 and no text: a line without a date field, as a rule
            fields.push_back({slot, DateTimeToStr(r.Added)});
        }
    }
    std::vector<TDateTime> chosen, values(fields.size());
    for (const TShortDateForm* form : candidates) {
        bool readsAll = true;
        for (std::size_t i = 0; i < fields.size() && readsAll; ++i)
            readsAll = form->Read(fields[i].Text, values[i]);
        if (!readsAll)
            continue;
        if (chosen.empty())
            chosen = values;
        else if (chosen != values)
            return; // ambiguous
    }
    if (chosen.empty())
        return;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        TGridRow& r = pool[fields[i].Slot];
        const bool exact = DateTimeToStr(chosen[i]) == fields[i].Text;
        if (r.AddedText) { // its text is kept already
            r.Added = chosen[i];
            if (exact)
                r.AddedText = nullptr;
        } else {
            r.SetAddedFromText(fields[i].Text, chosen[i], exact, arena);
        }
    }
}

} // namespace

namespace {
// The table file's rows, into one block (no sink) or streamed into a file.
QByteArray WriteRows(const TRowStore& rows, QChar separator, QChar multiLineSeparator,
                     TWholeFileWriter* sink) {
    const char16_t sep = separator.unicode();
    const char16_t mls = multiLineSeparator.unicode();
    // One block sized for the whole table; streamed, the writer's own pieces.
    qsizetype estimate = 0;
    for (int row = 0; !sink && row < rows.RowCount(); ++row) {
        const TGridRow& r = rows.Row(row);
        for (int slot = 0; slot < TextSlotCount; ++slot)
            estimate += r.Text(slot).size();
        estimate += 48;
    }
    TUnitWriter out(sink ? TUnitWriter::ChunkUnits : estimate, sink);
    QString scratch; // the text form of a number or date, reused row after row
    scratch.reserve(64);
    for (int row = 0; row < rows.RowCount(); ++row) {
        const TGridRow& r = rows.Row(row);
        for (int col = 0; col < ColumnCount; ++col) {
            if (CellKindOf[col] == ckText) {
                PutField(out, r.Text(TextSlotOf[col]), sep, mls);
            } else {
                scratch.truncate(0);
                switch (CellKindOf[col]) {
                case ckFloat:
                    AppendFloat(scratch,
                                col == colCurrentPositionIndex ? r.CurrentPosition : r.Progress);
                    break;
                case ckInteger: {
                    char digits[16];
                    const auto res = std::to_chars(digits, digits + sizeof digits, r.Type);
                    for (const char* c = digits; c != res.ptr; ++c)
                        scratch.append(QChar(char16_t(*c)));
                    break;
                }
                default:
                    if (r.AddedText)
                        scratch.append(r.KeptDateText()); // as it was read
                    else
                        AppendDateTime(scratch, r.Added);
                    break;
                }
                PutField(out, scratch, sep, mls);
            }
            if (col < ColumnCount - 1)
                out.Put(sep);
        }
        out.Put(QStringView(u"\r\n"));
    }
    if (sink) {
        out.Flush();
        return {};
    }
    return out.Take();
}
} // namespace

QByteArray TableFileBytes(const TRowStore& rows, QChar separator, QChar multiLineSeparator) {
    return WriteRows(rows, separator, multiLineSeparator, nullptr);
}

void WriteTableFile(const TRowStore& rows, const QString& fileName, QChar separator,
                    QChar multiLineSeparator, TEncodingKind encodingKind) {
    if (encodingKind == ekUnicode) {
        TWholeFileWriter file(fileName);
        WriteRows(rows, separator, multiLineSeparator, &file);
        file.Commit();
        return;
    }
    const QByteArray bytes = TableFileBytes(rows, separator, multiLineSeparator);
    const QString text = QString::fromUtf16(
        reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    if (encodingKind == ekUTF8) {
        WriteWholeFile(fileName, QByteArray("\xEF\xBB\xBF") + text.toUtf8());
    } else {
        QStringEncoder encoder(QStringConverter::System);
        WriteWholeFile(fileName, encoder.encode(text));
    }
}

void ReadTableBytes(TRowStore& rows, const QByteArray& data, QChar separator,
                    QChar multiLineSeparator, int startRow, const std::atomic_bool* stop) {
    const uchar* b = reinterpret_cast<const uchar*>(data.constData());
    const qsizetype size = data.size();
    bool bigEndian = false;
    qsizetype offset = 0;
    if (size >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        offset = 2;
    } else if (size >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        offset = 2;
        bigEndian = true;
    }
    const qsizetype units = (size - offset) / 2; // a byte left over at the end is ignored
    QStringView text;
    const char* start = data.constData() + offset;
    if (!bigEndian && QSysInfo::ByteOrder == QSysInfo::LittleEndian &&
        reinterpret_cast<quintptr>(start) % alignof(char16_t) == 0) {
        // Read in place: the rows' texts point into the file's bytes, which the
        // store keeps (a copy first when the bytes are not owned by a QByteArray).
        QByteArray kept = data;
        if (kept.data_ptr().d_ptr() == nullptr) {
            kept = QByteArray(data.constData(), data.size());
            start = kept.constData() + offset;
        }
        rows.Arena().Keep(kept);
        text = QStringView(reinterpret_cast<const char16_t*>(start), units);
    } else {
        QString decoded(units, Qt::Uninitialized);
        if (bigEndian)
            qFromBigEndian<quint16>(start, units, decoded.data());
        else
            qFromLittleEndian<quint16>(start, units, decoded.data());
        rows.Arena().Keep(decoded);
        text = decoded; // the arena's copy shares these characters
    }

    // The rows go straight into the pool; they become rows of the store
    // together, also when a bad field stops the load.
    const std::size_t first = rows.Pool().size();
    const char16_t sep = separator.unicode();
    const char16_t mls = multiLineSeparator.unicode();
    const auto parse = [&](TRowPool& pool, TRowArena& arena, QStringView part, int& unreadDates) {
        TTableParser parser(pool, arena, sep, mls, startRow, stop);
        std::exception_ptr error;
        try {
            parser.Parse(part);
        } catch (...) {
            parser.FinishRow(); // the rows read so far stay, the partly filled one included
            error = std::current_exception();
        }
        unreadDates = parser.UnreadDates();
        return error;
    };
    // A large table is parsed in two halves at once, cut after a line feed:
    // every line feed ends a line whatever the quotes (a line break inside a
    // field is written as the multi-line separator), so the second half
    // begins in the state a line begins in.
    const qsizetype cut = SplitPoint(text, sep, mls, startRow);
    if (cut <= 0) {
        int unreadDates = 0;
        const std::exception_ptr error = parse(rows.Pool(), rows.Arena(), text, unreadDates);
        if (unreadDates > 0)
            SettleDates(rows.Pool(), first, rows.Arena());
        rows.AdoptPoolRows(first);
        if (error)
            std::rethrow_exception(error);
        return;
    }
    TRowPool secondRows;
    TRowArena secondArena;
    std::exception_ptr secondError;
    int firstUnread = 0, secondUnread = 0;
    std::thread second(
        [&] { secondError = parse(secondRows, secondArena, text.mid(cut), secondUnread); });
    const std::exception_ptr firstError =
        parse(rows.Pool(), rows.Arena(), text.first(cut), firstUnread);
    second.join();
    // The second half's rows count only when the first half was read whole:
    // a load stops at the first bad field.
    if (!firstError) {
        rows.Pool().append(secondRows);
        rows.Arena().Adopt(std::move(secondArena));
    }
    if (firstUnread > 0 || (!firstError && secondUnread > 0))
        SettleDates(rows.Pool(), first, rows.Arena());
    rows.AdoptPoolRows(first);
    if (firstError)
        std::rethrow_exception(firstError);
    if (secondError)
        std::rethrow_exception(secondError);
}

void SetTableSplitFrom(qsizetype units) {
    gSplitFrom = units;
}

QByteArray ReadTableFile(const QString& fileName) {
    // Whole, into a block of exactly the file's size: the rows keep pointing
    // into it. A pipe or folder of that name is never opened. What was read
    // is remembered: a save finds out whether another program replaced it.
    return ReadRememberedFile(fileName);
}
