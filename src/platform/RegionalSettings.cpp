/*
 * Converts between TDateTime values (days from 30 December 1899, with the time of day as the
 * fraction) and Qt dates and times, and turns numbers and dates into regional text and back. Two
 * function-local statics hold the settings in force and a compiled token list of their short date
 * form; SetRegionalSettings replaces both together, so AppendDate and the readers never see one
 * without the other. Short dates whose fields are all numbers, month names or literals are written
 * and read from the tokens; other forms go through QLocale. ReadDateTime reads a date, then any
 * time through ParseTime, and serves both TryStrToDateTime and TShortDateForm.
 */
#include "RegionalSettings.h"

#include "Errors.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// TDateTime <-> calendar

qint64 BaseJulianDay() {
    // Computed once; subtracting it from a Julian day gives the TDateTime day count, so 30
    // December 1899 is day 0 and 31 December 1899 is day 1.
    static const qint64 base = QDate(1899, 12, 30).toJulianDay();
    return base;
}

constexpr qint64 MsPerDay = 86400000;

// The date of a day count from 30 December 1899 and back (QDate's proleptic
// Gregorian calendar).
void CivilFromDays(qint64 days, int& year, int& month, int& day) {
    QDate::fromJulianDay(BaseJulianDay() + days).getDate(&year, &month, &day);
}

qint64 DaysFromCivil(int year, int month, int day) {
    return QDate(year, month, day).toJulianDay() - BaseJulianDay();
}

// The dates a short date form can name: years 1 to 9999.
bool ValidCivil(int year, int month, int day) {
    return year >= 1 && year <= 9999 && QDate::isValid(year, month, day);
}

// Splits a TDateTime into whole days from 30 December 1899 and milliseconds of
// the time of day.
void SplitDateTime(TDateTime value, qint64& days, qint64& ms) {
    // 3.0e6 days is about 8200 years, past year 9999 forwards and before year 1 backwards; such
    // values and NaN or infinity become day 0 at midnight.
    if (!std::isfinite(value) || std::fabs(value) > 3.0e6) { // beyond year 9999 either way
        days = 0;
        ms = 0;
        return;
    }
    // trunc goes toward zero and the fraction is taken as a magnitude, so -1.25 gives day -1 and
    // 6:00 (21600000 ms), the same rule DateTimeFromQDateTime uses to build negative values.
    const double whole = std::trunc(value);
    days = static_cast<qint64>(whole);
    ms = std::llround(std::fabs(value - whole) * MsPerDay);
    // A fraction just below 1 can round to a full day; it is held at 23:59:59.999 so the time
    // never rolls into the next day.
    if (ms >= MsPerDay)
        ms = MsPerDay - 1;
}

// ---------------------------------------------------------------------------
// Short date forms made of numeric fields (d, dd, M, MM, yy, yyyy), month
// names (MMM, MMMM) and literal text are formatted and parsed here directly,
// because every table row carries a date; any other form (day names) goes
// through QLocale.

struct TDateToken {
    // One token per run of format letters or per stretch of literal text; "dd.MM.yyyy" compiles to
    // Day2, ".", Month2, ".", Year4.
    enum Kind { Literal, Day, Day2, Month, Month2, MonthShort, MonthLong, Year2, Year4 } kind;
    QString text; // Literal only
};

struct TCompiledDate {
    bool direct = false; // every field handled here
    bool named = false;  // month names, which QLocale may read more leniently
    std::vector<TDateToken> tokens;
    // Filled once per compile from the locale; index 0 is January, so a month m is at m - 1.
    QString shortMonths[12];
    QString longMonths[12];
};

// Starts out direct and clears `direct` whenever it meets something the token walk cannot write or
// read: a run of d longer than 2 (day names), a run of M longer than 4, a year run other than 2 or
// 4 letters, or any unquoted letter other than d, M and y. Such letters are still kept as
// literals, but AppendDate and ReadDateTime then leave the tokens unused.
TCompiledDate CompileDateFormat(const QString& format, const QLocale& locale) {
    TCompiledDate result;
    result.direct = true;
    for (int m = 0; m < 12; ++m) {
        result.shortMonths[m] = locale.monthName(m + 1, QLocale::ShortFormat);
        result.longMonths[m] = locale.monthName(m + 1, QLocale::LongFormat);
    }
    const qsizetype n = format.size();
    qsizetype i = 0;
    // Adjacent literal characters are merged into one token, so a separator such as ", " is
    // matched or trimmed as a whole by ParseDirectDate.
    auto addLiteral = [&](QChar c) {
        if (!result.tokens.empty() && result.tokens.back().kind == TDateToken::Literal)
            result.tokens.back().text.append(c);
        else
            result.tokens.push_back({TDateToken::Literal, QString(c)});
    };
    while (i < n) {
        const QChar c = format.at(i);
        if (c == u'\'') {
            qsizetype j = i + 1;
            // A doubled quote outside quoted text stands for one quote; otherwise everything up to
            // the next quote is literal, and a missing closing quote takes the rest of the format.
            if (j < n && format.at(j) == u'\'') { // '' is a quote
                addLiteral(u'\'');
                i = j + 1;
                continue;
            }
            while (j < n && format.at(j) != u'\'')
                addLiteral(format.at(j++));
            i = j + 1;
            continue;
        }
        if (c == u'd' || c == u'M' || c == u'y') {
            qsizetype j = i;
            while (j < n && format.at(j) == c)
                ++j;
            const qsizetype run = j - i;
            i = j;
            if (c == u'd' && run <= 2) {
                result.tokens.push_back({run == 1 ? TDateToken::Day : TDateToken::Day2, {}});
            } else if (c == u'M' && run <= 2) {
                result.tokens.push_back({run == 1 ? TDateToken::Month : TDateToken::Month2, {}});
            } else if (c == u'M' && run <= 4) {
                result.tokens.push_back(
                    {run == 3 ? TDateToken::MonthShort : TDateToken::MonthLong, {}});
                result.named = true;
            } else if (c == u'y' && (run == 2 || run == 4)) {
                result.tokens.push_back({run == 2 ? TDateToken::Year2 : TDateToken::Year4, {}});
            } else {
                result.direct = false; // names of days, or an odd year form
            }
            continue;
        }
        if (c.isLetter())
            result.direct = false;
        addLiteral(c);
        ++i;
    }
    return result;
}

// Built from the system locale on first use; RegionalSettings hands it out read-only and only
// SetRegionalSettings assigns it.
TRegionalSettings& Current() {
    static TRegionalSettings settings = TRegionalSettings::FromLocale(QLocale::system());
    return settings;
}

TCompiledDate& CompiledDate() {
    // Compiled from Current() on first use; SetRegionalSettings recompiles it whenever the
    // settings change, so the tokens always match Current().ShortDateFormat.
    static TCompiledDate compiled = CompileDateFormat(Current().ShortDateFormat, Current().Locale);
    return compiled;
}

// Writes `value` in ASCII digits, padded on the left with zeros to `minDigits`: 7 with 2 gives
// "07", 45 with 4 gives "0045". Sixteen bytes hold any int.
void AppendNumber(QString& out, int value, int minDigits) {
    char buf[16];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    (void)ec;
    for (int k = static_cast<int>(end - buf); k < minDigits; ++k)
        out.append(u'0');
    for (char* p = buf; p != end; ++p)
        out.append(QChar(static_cast<char16_t>(*p)));
}

void AppendDate(QString& out, qint64 days) {
    const TCompiledDate& compiled = CompiledDate();
    int y = 0, m = 0, d = 0;
    CivilFromDays(days, y, m, d);
    // Forms that are not direct, and years outside 1 to 9999 (possible, since SplitDateTime allows
    // about 8200 years either way), are written by QLocale.
    if (!compiled.direct || y < 1 || y > 9999) {
        const QDate date = QDate::fromJulianDay(BaseJulianDay() + days);
        out.append(RegionalSettings().Locale.toString(date, RegionalSettings().ShortDateFormat));
        return;
    }
    for (const TDateToken& t : compiled.tokens) {
        switch (t.kind) {
        case TDateToken::Literal:
            out.append(t.text);
            break;
        case TDateToken::Day:
            AppendNumber(out, d, 1);
            break;
        case TDateToken::Day2:
            AppendNumber(out, d, 2);
            break;
        case TDateToken::Month:
            AppendNumber(out, m, 1);
            break;
        case TDateToken::Month2:
            AppendNumber(out, m, 2);
            break;
        case TDateToken::MonthShort:
            out.append(compiled.shortMonths[m - 1]);
            break;
        case TDateToken::MonthLong:
            out.append(compiled.longMonths[m - 1]);
            break;
        case TDateToken::Year2:
            // Only the last two digits are written: year 2005 gives "05".
            AppendNumber(out, y % 100, 2);
            break;
        case TDateToken::Year4:
            AppendNumber(out, y, 4);
            break;
        }
    }
}

// A two-digit year lies within 50 years of the current one.
int WidenYear(int year, int digits) {
    if (digits > 2)
        return year;
    static const int thisYear = QDate::currentDate().year();
    int y = (thisYear / 100) * 100 + year;
    if (y > thisYear + 50)
        y -= 100;
    else if (y <= thisYear - 50)
        y += 100;
    return y;
}

// Greedy: reads up to `maxDigits` ASCII digits and stops at the first other character, so for
// "4/27" the month takes "4" and leaves "/". Returns false when not even one digit is there.
bool ReadDigits(QStringView text, qsizetype& pos, int maxDigits, int& value, int& digits) {
    value = 0;
    digits = 0;
    while (pos < text.size() && digits < maxDigits) {
        const char16_t c = text.at(pos).unicode();
        if (c < u'0' || c > u'9')
            break;
        value = value * 10 + (c - u'0');
        ++digits;
        ++pos;
    }
    return digits > 0;
}

// The number of decimal digits AppendNumber writes for `value`.
int DigitsOf(int value, int minDigits) {
    int n = 1;
    for (int v = value; v >= 10; v /= 10)
        ++n;
    return std::max(n, minDigits);
}

// Parses the short date of `compiled` at the start of `text`; `pos` ends after
// it. `exact` tells whether the date written again gives these very code
// units (no leading zero added or dropped, no blank forgiven, a name in its
// own case, a four-digit year).
bool ParseDirectDate(QStringView text, qsizetype& pos, qint64& days, const TCompiledDate& compiled,
                     bool& exact) {
    // Fields start at -1, so a form lacking a day, month or year is rejected by ValidCivil.
    int y = -1, m = -1, d = -1;
    int value = 0, digits = 0;
    exact = true;
    for (const TDateToken& t : compiled.tokens) {
        switch (t.kind) {
        case TDateToken::Literal:
            // The literal is tried as written first; failing that, blanks in the text are skipped
            // and the literal is matched without its own blanks, so the literal ". " of "d. M.
            // yyyy" still takes the "." of "27.4.2014". A literal of blanks alone then matches
            // nothing and consumes only the skipped blanks.
            if (text.mid(pos).startsWith(t.text)) {
                pos += t.text.size();
            } else {
                exact = false;
                // Blanks around separators are forgiven ("4/ 27/2014" is still a date).
                QStringView lit = QStringView(t.text).trimmed();
                while (pos < text.size() && text.at(pos) == u' ')
                    ++pos;
                if (!lit.isEmpty() && !text.mid(pos).startsWith(lit))
                    return false;
                pos += lit.size();
            }
            break;
        case TDateToken::Day:
        case TDateToken::Day2:
            if (!ReadDigits(text, pos, 2, d, digits))
                return false;
            // "04" read for a d field gives 2 digits where the writer would give 1, so the date is
            // not exact.
            exact = exact && digits == DigitsOf(d, t.kind == TDateToken::Day2 ? 2 : 1);
            break;
        case TDateToken::Month:
        case TDateToken::Month2:
            if (!ReadDigits(text, pos, 2, m, digits))
                return false;
            exact = exact && digits == DigitsOf(m, t.kind == TDateToken::Month2 ? 2 : 1);
            break;
        case TDateToken::MonthShort:
        case TDateToken::MonthLong: {
            // The longest name that matches, so "June" is not read as "Jun".
            const QString* names =
                t.kind == TDateToken::MonthShort ? compiled.shortMonths : compiled.longMonths;
            // Case-insensitive; only a strictly longer match replaces the best one, so of names of
            // equal length the first wins.
            qsizetype best = 0;
            for (int k = 0; k < 12; ++k) {
                const qsizetype len = names[k].size();
                if (len > best && text.mid(pos).startsWith(names[k], Qt::CaseInsensitive)) {
                    best = len;
                    m = k + 1;
                }
            }
            if (best == 0)
                return false;
            // Exact only when the text has the name in the locale's own case.
            exact = exact && text.mid(pos).startsWith(names[m - 1]);
            pos += best;
            break;
        }
        case TDateToken::Year2:
        case TDateToken::Year4:
            // Up to four digits are taken for either year form. Under yyyy, "14" is widened and
            // not exact, and "0045" is year 45 and exact; under yy, "2014" stays 2014 and is not
            // exact.
            if (!ReadDigits(text, pos, 4, value, digits))
                return false;
            y = WidenYear(value, digits);
            exact = exact && (t.kind == TDateToken::Year2 ? digits == 2
                                                          : digits == DigitsOf(y, 4) && y == value);
            break;
        }
    }
    // Rejects days that do not exist, such as 30 February, and years outside 1 to 9999.
    if (!ValidCivil(y, m, d))
        return false;
    days = DaysFromCivil(y, m, d);
    return true;
}

// Every unquoted t is dropped with the blanks just before it, then the result is trimmed: "h:mm:ss
// AP t" becomes "h:mm:ss AP". Quote characters are kept, so QLocale still sees the quoted text.
QString StripZone(QString format) {
    // Removes the time-zone codes (t .. tttt) outside quotes, with the blanks before them.
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == u'\'')
            quoted = !quoted;
        if (!quoted && c == u't') {
            while (!out.isEmpty() && out.back() == u' ')
                out.chop(1);
            continue;
        }
        out.append(c);
    }
    return out.trimmed();
}

// Each unquoted run of y, of any length, becomes yyyy: "d/M/yy" gives "d/M/yyyy".
QString WidenYearFormat(const QString& format) {
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == u'\'')
            quoted = !quoted;
        if (!quoted && c == u'y') {
            while (i < format.size() && format.at(i) == u'y')
                ++i;
            out.append(QStringLiteral("yyyy"));
            continue;
        }
        out.append(c);
        ++i;
    }
    return out;
}

// Blank or empty text is midnight, which lets a bare date read as a date at 0:00. The forms are
// tried in order and the first that QLocale accepts wins: the long time form, the locale's short
// time form without a zone, then three fixed 24-hour forms.
std::optional<QTime> ParseTime(QStringView text) {
    const TRegionalSettings& rs = RegionalSettings();
    const QString t = text.trimmed().toString();
    if (t.isEmpty())
        return QTime(0, 0);
    const QString formats[] = {
        rs.LongTimeFormat,
        StripZone(rs.Locale.timeFormat(QLocale::ShortFormat)),
        QStringLiteral("H:mm:ss"),
        QStringLiteral("H:mm"),
        QStringLiteral("H:mm:ss.zzz"),
    };
    for (const QString& f : formats) {
        const QTime time = rs.Locale.toTime(t, f);
        if (time.isValid())
            return time;
    }
    return std::nullopt;
}

[[noreturn]] void RaiseFloat(const QString& text) {
    throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
}

} // namespace

// ---------------------------------------------------------------------------

TDateTime DateTimeFromQDate(const QDate& value) {
    // An invalid date gives 0, that is 30 December 1899.
    if (!value.isValid())
        return 0;
    return static_cast<double>(value.toJulianDay() - BaseJulianDay());
}

TDateTime DateTimeFromQDateTime(const QDateTime& value) {
    if (!value.isValid())
        return 0;
    const double days = DateTimeFromQDate(value.date());
    const double frac = value.time().msecsSinceStartOfDay() / double(MsPerDay);
    // The time moves away from zero for days before the base: day -1 at 6:00 is -1.25, which
    // SplitDateTime reads back as day -1 and 6:00.
    return days >= 0 ? days + frac : days - frac;
}

QDate DateTimeToQDate(TDateTime value) {
    qint64 days = 0, ms = 0;
    SplitDateTime(value, days, ms);
    return QDate::fromJulianDay(BaseJulianDay() + days);
}

QTime DateTimeToQTime(TDateTime value) {
    qint64 days = 0, ms = 0;
    SplitDateTime(value, days, ms);
    // SplitDateTime keeps ms below one day, so it fits in an int.
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms));
}

QDateTime DateTimeToQDateTime(TDateTime value) {
    return QDateTime(DateTimeToQDate(value), DateTimeToQTime(value));
}

TRegionalSettings TRegionalSettings::FromLocale(const QLocale& locale) {
    TRegionalSettings s;
    const QString point = locale.decimalPoint();
    // Only the first code unit of the locale's decimal point is kept; "." stands in when it is
    // empty.
    s.DecimalSeparator = point.isEmpty() ? QChar(u'.') : point.at(0);
    // With four-digit years in the form, dates written under these settings read back without
    // WidenYear's window.
    s.ShortDateFormat = WidenYearFormat(locale.dateFormat(QLocale::ShortFormat));
    s.LongTimeFormat = StripZone(locale.timeFormat(QLocale::LongFormat));
    s.Locale = locale;
    return s;
}

const TRegionalSettings& RegionalSettings() {
    return Current();
}

void SetRegionalSettings(const TRegionalSettings& settings) {
    Current() = settings;
    // The compiled date form is rebuilt here too, as CompiledDate only compiles on its first use.
    CompiledDate() = CompileDateFormat(settings.ShortDateFormat, settings.Locale);
}

void ResetRegionalSettings() {
    SetRegionalSettings(TRegionalSettings::FromLocale(QLocale::system()));
}

// ---------------------------------------------------------------------------
// Numbers

void AppendFloat(QString& out, double value) {
    // NaN, the infinities and zero are written as fixed text; -0 also gives "0".
    if (std::isnan(value)) {
        out.append(QStringView(u"NAN"));
        return;
    }
    if (std::isinf(value)) {
        out.append(value > 0 ? QStringView(u"INF") : QStringView(u"-INF"));
        return;
    }
    if (value == 0) {
        out.append(u'0');
        return;
    }
    char buf[64];
    // Fifteen significant digits, trailing zeros dropped, exponent form below 1e-4 and from 1e15
    // on, as "%.15g" would give: 83.25 stays "83.25", 0.00005 gives "5e-05" and 1e15 gives
    // "1e+15", rewritten below.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    (void)ec;
    // DBL_MAX, 1.7976931348623157e308, would otherwise be written 1.79769313486232E308.
    if (std::fabs(value) > 1.79769313486231e308) {
        // Rounded to 15 digits the largest numbers would read back as overflow:
        // round these few toward zero instead, so every written number reads back.
        end = std::to_chars(buf, buf + sizeof buf, std::copysign(1.79769313486231e308, value),
                            std::chars_format::general, 15)
                  .ptr;
    }
    const QChar sep = RegionalSettings().DecimalSeparator;
    // The output has at most as many code units as the ASCII text in buf.
    char16_t text[64];
    int n = 0;
    for (char* p = buf; p != end; ++p) {
        const char c = *p;
        if (c == '.') {
            text[n++] = sep.unicode();
        } else if (c == 'e') {
            text[n++] = u'E';
            ++p;
            if (p != end && *p == '-')
                text[n++] = u'-';
            if (p != end && (*p == '-' || *p == '+'))
                ++p;
            while (p + 1 < end && *p == '0')
                ++p;
            for (; p != end; ++p)
                text[n++] = static_cast<char16_t>(*p);
            break;
        } else {
            text[n++] = static_cast<char16_t>(c);
        }
    }
    out.append(QStringView(text, n));
}

QString FloatToStr(double value) {
    QString out;
    AppendFloat(out, value);
    return out;
}

// Fast path first: only an optional minus, digits and at most one regional separator, with no
// blanks. "83.25" gives mantissa 8325 and fraction 2, hence 8325 / 100; both numbers fit a double
// exactly, so one division rounds once. A 16th digit, any other character, or no digits at all
// (".") hand the text to the general parse.
bool TryStrToFloat(QStringView text, double& value) {
    const char16_t sep = RegionalSettings().DecimalSeparator.unicode();
    {
        // Plain decimals of up to 15 digits (83.25, 3.4, 100): the digits as an
        // integer divided by a power of ten, both exact, rounded once: the
        // correctly rounded value, as the general parse below would give.
        static constexpr double powers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        const qsizetype n = text.size();
        qsizetype i = 0;
        const bool negative = n > 0 && text.at(0).unicode() == u'-';
        if (negative)
            ++i;
        qint64 mantissa = 0;
        int digits = 0, fraction = 0;
        bool point = false, plain = n > (negative ? 1 : 0);
        for (; i < n && plain; ++i) {
            const char16_t c = text.at(i).unicode();
            if (c >= u'0' && c <= u'9') {
                mantissa = mantissa * 10 + (c - u'0');
                if (++digits > 15)
                    plain = false;
                if (point)
                    ++fraction;
            } else if (c == sep && !point) {
                point = true;
            } else {
                plain = false;
            }
        }
        if (plain && digits > 0) {
            const double v = static_cast<double>(mantissa) / powers[fraction];
            value = negative ? -v : v;
            return true;
        }
    }
    text = text.trimmed();
    // Over 400 code units is refused; the rest fits buf, since each code unit adds at most one
    // byte.
    if (text.isEmpty() || text.size() > 400)
        return false;
    // Tested before any sign is taken, so only an unsigned "NAN", in any case, is read.
    if (text.compare(u"NAN", Qt::CaseInsensitive) == 0) {
        value = std::nan("");
        return true;
    }
    char buf[420];
    qsizetype n = 0;
    qsizetype i = 0;
    bool negative = false;
    if (text.at(0) == u'+' || text.at(0) == u'-') {
        negative = text.at(0) == u'-';
        ++i;
    }
    // "INF" in any case, with an optional sign: "-inf" is negative infinity.
    if (text.mid(i).compare(u"INF", Qt::CaseInsensitive) == 0) {
        value = negative ? -HUGE_VAL : HUGE_VAL;
        return true;
    }
    if (negative)
        buf[n++] = '-';
    int mantissaDigits = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            break;
        buf[n++] = static_cast<char>(c);
        ++mantissaDigits;
    }
    // Only the regional separator counts: with "," as separator, "3.5" stops at "." and is refused
    // below because text remains.
    if (i < text.size() && text.at(i).unicode() == sep) {
        buf[n++] = '.';
        for (++i; i < text.size(); ++i) {
            const char16_t c = text.at(i).unicode();
            if (c < u'0' || c > u'9')
                break;
            buf[n++] = static_cast<char>(c);
            ++mantissaDigits;
        }
    }
    // At least one digit before or after the separator: ".5" and "5." are numbers, "." and "e5"
    // are not.
    if (mantissaDigits == 0)
        return false;
    if (i < text.size() && (text.at(i) == u'e' || text.at(i) == u'E')) {
        buf[n++] = 'e';
        ++i;
        if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-'))
            buf[n++] = static_cast<char>(text.at(i++).unicode());
        int expDigits = 0;
        for (; i < text.size(); ++i) {
            const char16_t c = text.at(i).unicode();
            if (c < u'0' || c > u'9')
                break;
            buf[n++] = static_cast<char>(c);
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    if (i != text.size())
        return false;
    // buf holds an ASCII number with "." as the point, so from_chars reads it the same under every
    // C locale; "1e400" fails as out of range.
    double result = 0;
    auto [end, ec] = std::from_chars(buf, buf + n, result, std::chars_format::general);
    if (ec != std::errc() || end != buf + n)
        return false; // out of range or malformed
    value = result;
    return true;
}

double StrToFloat(const QString& text) {
    double value = 0;
    if (!TryStrToFloat(text, value))
        RaiseFloat(text);
    return value;
}

// The digits add up in 64 bits and stop once past 2^31, so no digit string overflows; the check at
// the end then admits -2147483648 but not 2147483648.
bool TryStrToInt(QStringView text, int& value) {
    text = text.trimmed();
    if (text.isEmpty())
        return false;
    qsizetype i = 0;
    bool negative = false;
    if (text.at(0) == u'+' || text.at(0) == u'-') {
        negative = text.at(0) == u'-';
        ++i;
    }
    if (i == text.size())
        return false;
    qint64 result = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return false;
        result = result * 10 + (c - u'0');
        if (result > qint64(1) << 31)
            return false;
    }
    if (negative)
        result = -result;
    if (result > std::numeric_limits<int>::max() || result < std::numeric_limits<int>::min())
        return false;
    value = static_cast<int>(result);
    return true;
}

int StrToInt(const QString& text) {
    int value = 0;
    if (!TryStrToInt(text, value))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

// QString::number writes plain digits with no group separators, as TryStrToInt reads them.
QString IntToStr(int value) {
    return QString::number(value);
}

// ---------------------------------------------------------------------------
// Dates

QString DateToStr(TDateTime value) {
    qint64 days = 0, ms = 0;
    // The time of day is dropped; only the day count is written.
    SplitDateTime(value, days, ms);
    QString out;
    out.reserve(12);
    AppendDate(out, days);
    return out;
}

QString TimeToStr(TDateTime value) {
    const TRegionalSettings& rs = RegionalSettings();
    return rs.Locale.toString(DateTimeToQTime(value), rs.LongTimeFormat);
}

void AppendDateTime(QString& out, TDateTime value) {
    qint64 days = 0, ms = 0;
    SplitDateTime(value, days, ms);
    AppendDate(out, days);
    // A value at exact midnight is written as the date alone, which ReadDateTime reads back at
    // 0:00.
    if (ms != 0) {
        out.append(u' ');
        out.append(TimeToStr(value));
    }
}

QString DateTimeToStr(TDateTime value) {
    QString out;
    out.reserve(12);
    AppendDateTime(out, value);
    return out;
}

namespace {
// A date and an optional time after it: `compiled` read directly, and with
// `lenient` (the settings' own form) the locale's parser for what the direct
// reading cannot take (day names, month names written another way).
bool ReadDateTime(QStringView whole, const TCompiledDate& compiled, const QString& format,
                  bool lenient, TDateTime& value, bool* exact) {
    // `whole` stays untrimmed so the exact test below can tell whether blanks were dropped.
    const QStringView text = whole.trimmed();
    if (text.isEmpty())
        return false;
    const TRegionalSettings& rs = RegionalSettings();
    QDate date;
    QStringView rest;
    bool exactDate = false;
    if (compiled.direct) {
        qsizetype pos = 0;
        qint64 days = 0;
        if (ParseDirectDate(text, pos, days, compiled, exactDate)) {
            rest = text.mid(pos);
            if (rest.isEmpty()) {
                value = static_cast<double>(days);
                if (exact)
                    *exact = exactDate && text.size() == whole.size();
                return true;
            }
            // After the date only the end of the text or a blank before a time may follow;
            // "1/2/2014x" is refused.
            if (!rest.at(0).isSpace())
                return false;
            date = QDate::fromJulianDay(BaseJulianDay() + days);
        } else if (!compiled.named || !lenient) {
            return false;
        }
    } else if (!lenient) {
        return false;
    }
    if (!date.isValid()) {
        // Day names, or month names written in a way the locale also reads.
        const QString all = text.toString();
        // First the whole text as a date; then it is cut at blanks from the right, so for "<date>
        // 3:15 PM" the last blank leaves "<date> 3:15", which fails, and the blank before it
        // leaves the date with " 3:15 PM" as the time.
        date = rs.Locale.toDate(all, format);
        if (!date.isValid()) {
            // The date, then the time after the last blank that still leaves a date.
            for (qsizetype cut = all.lastIndexOf(u' '); cut > 0 && !date.isValid();
                 cut = all.lastIndexOf(u' ', cut - 1)) {
                date = rs.Locale.toDate(all.left(cut), format);
                if (date.isValid())
                    rest = text.mid(cut);
            }
        }
        if (!date.isValid())
            return false;
    }
    // An empty rest reads as midnight.
    const std::optional<QTime> time = ParseTime(rest);
    if (!time)
        return false;
    // Built from the parts: a QDateTime in local time would look up the time zone.
    const double days = DateTimeFromQDate(date);
    const double frac = time->msecsSinceStartOfDay() / double(MsPerDay);
    value = days >= 0 ? days + frac : days - frac;
    if (exact) // rare (a time of day, a name): the text written again, compared
        *exact = DateTimeToStr(value) == whole;
    return true;
}
} // namespace

bool TryStrToDateTime(QStringView text, TDateTime& value, bool* exact) {
    // The settings' own form, lenient, so QLocale's reading is the fallback.
    return ReadDateTime(text, CompiledDate(), RegionalSettings().ShortDateFormat, true, value,
                        exact);
}

// ---------------------------------------------------------------------------
// Short date forms of other regional settings

struct TShortDateForm::TData {
    QString Format;
    TCompiledDate Compiled;
};

// The form is compiled once; copies of a TShortDateForm share the same data.
TShortDateForm::TShortDateForm(const QString& format, const QLocale& locale)
    : d(std::make_shared<TData>(TData{format, CompileDateFormat(format, locale)})) {}

QString TShortDateForm::Format() const {
    return d->Format;
}

bool TShortDateForm::Read(QStringView text, TDateTime& value) const {
    // Forms that are not direct never read, and without leniency QLocale is not asked for the
    // date; any time after it is still read with the current settings' time forms.
    return d->Compiled.direct && ReadDateTime(text, d->Compiled, d->Format, false, value, nullptr);
}

const std::vector<TShortDateForm>& KnownShortDateForms() {
    // Built once on the first call. The C locale's form comes first; forms are kept by their
    // widened text, so a form shared by many locales appears once, and forms that are not direct,
    // or that use month names of a locale other than C, are left out.
    static const std::vector<TShortDateForm> forms = [] {
        // Every locale's short date, its year widened as the settings widen
        // it; of the forms with month names only the C locale's (English
        // names), since names of one language in another are no date.
        std::vector<TShortDateForm> list;
        QStringList seen;
        const auto add = [&](const QString& format, const QLocale& locale) {
            const QString widened = WidenYearFormat(format);
            if (seen.contains(widened))
                return;
            const TShortDateForm form(widened, locale);
            if (!form.d->Compiled.direct || (form.d->Compiled.named && locale != QLocale::c()))
                return;
            seen << widened;
            list.push_back(form);
        };
        add(QLocale::c().dateFormat(QLocale::ShortFormat), QLocale::c());
        for (const QLocale& locale : QLocale::matchingLocales(
                 QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory))
            add(locale.dateFormat(QLocale::ShortFormat), locale);
        return list;
    }();
    return forms;
}

TDateTime StrToDateTime(const QString& text) {
    // Unlike TryStrToDateTime, no exactness is asked for; any reading raises or returns.
    TDateTime value = 0;
    if (!TryStrToDateTime(text, value))
        throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(text));
    return value;
}
