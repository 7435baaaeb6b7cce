#pragma once
// The user's regional settings and the number and date forms built on them.
// Every number and date that the grid turns into text and back goes through
// these functions, so a table file is read back with the settings it was
// written with. The settings come from QLocale::system() unless a test (or the
// program) replaces them.

#include "DateTime.h"

#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringView>
#include <QTime>

#include <memory>
#include <vector>

TDateTime DateTimeFromQDateTime(const QDateTime& value);
TDateTime DateTimeFromQDate(const QDate& value);
QDateTime DateTimeToQDateTime(TDateTime value); // local time, no time zone part
QDate DateTimeToQDate(TDateTime value);
QTime DateTimeToQTime(TDateTime value);

struct TRegionalSettings {
    QChar DecimalSeparator = u'.';
    QString ShortDateFormat = QStringLiteral("M/d/yyyy");  // QLocale format codes, four-digit year
    QString LongTimeFormat = QStringLiteral("h:mm:ss AP"); // no time-zone part
    QLocale Locale = QLocale::c();                         // names of AM/PM, months, days

    // The settings of a locale: its decimal point, its short date form with
    // the year widened to four digits and its long time form without a zone.
    static TRegionalSettings FromLocale(const QLocale& locale);
};

// The settings in force (QLocale::system() until replaced).
const TRegionalSettings& RegionalSettings();
void SetRegionalSettings(const TRegionalSettings& settings);
void ResetRegionalSettings(); // back to QLocale::system()

// General decimal form: at most 15 significant digits, no trailing zeros and no
// trailing decimal separator, the regional decimal separator, no thousands
// separators; exponent form (5E-5, 1E15) below 0.0001 and from 10^15 on.
QString FloatToStr(double value);
void AppendFloat(QString& out, double value); // FloatToStr, appended to `out`
// Regional decimal parse: optional sign, digits with at most one decimal
// separator, optional exponent; surrounding blanks allowed. Raises
// EConvertError "'%s' is not a valid floating point value".
double StrToFloat(const QString& text);
bool TryStrToFloat(QStringView text, double& value);

// Plain signed decimal (32 bits). Raises EConvertError
// "'%s' is not a valid integer value".
int StrToInt(const QString& text);
bool TryStrToInt(QStringView text, int& value);
QString IntToStr(int value);

// Regional short date.
QString DateToStr(TDateTime value);
// Regional long time.
QString TimeToStr(TDateTime value);
// Short date, and when the time of day is not midnight a space and the long time.
QString DateTimeToStr(TDateTime value);
void AppendDateTime(QString& out, TDateTime value); // DateTimeToStr, appended to `out`
// A date in the short date form, optionally followed by a time; raises
// EConvertError "'%s' is not a valid date and time" when unreadable.
TDateTime StrToDateTime(const QString& text);
// With `exact`: whether DateTimeToStr(value) gives `text` back code unit for
// code unit (a leading zero, a blank or a two-digit year make it false).
bool TryStrToDateTime(QStringView text, TDateTime& value, bool* exact = nullptr);

// A short date form of other regional settings (a table written on another
// machine, or before the user changed them): read directly, with an optional
// time after the date as the settings read it.
class TShortDateForm {
public:
    TShortDateForm(const QString& format, const QLocale& locale);
    QString Format() const;
    bool Read(QStringView text, TDateTime& value) const;

private:
    friend const std::vector<TShortDateForm>& KnownShortDateForms();
    struct TData;
    std::shared_ptr<const TData> d;
};

// The short date forms in use anywhere (every locale's, the year widened to
// four digits), each once, those of the C locale first.
const std::vector<TShortDateForm>& KnownShortDateForms();
