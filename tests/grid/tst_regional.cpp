// The regional number and date forms that the grid's cells and the table file
// use, under US English and German settings.

#include "common/TestMain.h"

#include "GridTestUtil.h"
#include "platform/Errors.h"

#include <QScopeGuard>

#include <cmath>

using namespace grid_test;

// Qt Test object: each private slot runs as one test, and a slot named X_data supplies the rows
// that X reads with QFETCH, so X runs once per row.
class TestRegional : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // FromLocale takes the separator and formats from the given QLocale. en_US yields a
    // month-first date without leading zeros and a 12-hour time with an AP marker; de_DE yields a
    // day-first date with two-digit day and month and a 24-hour time.
    void settingsOfALocale() {
        const TRegionalSettings en =
            TRegionalSettings::FromLocale(QLocale(QStringLiteral("en_US")));
        QCOMPARE(en.DecimalSeparator, QChar(u'.'));
        QCOMPARE(en.ShortDateFormat, QStringLiteral("M/d/yyyy"));
        QCOMPARE(en.LongTimeFormat, QStringLiteral("h:mm:ss AP"));
        const TRegionalSettings de =
            TRegionalSettings::FromLocale(QLocale(QStringLiteral("de_DE")));
        QCOMPARE(de.DecimalSeparator, QChar(u','));
        QCOMPARE(de.ShortDateFormat, QStringLiteral("dd.MM.yyyy"));
        QCOMPARE(de.LongTimeFormat, QStringLiteral("HH:mm:ss"));
    }

    // The rows fix FloatToStr's form: at most 15 significant digits, no trailing zeros, no sign on
    // zero, plain notation from 0.0001 up to 999999999999999, otherwise a mantissa, "E" and an
    // exponent with no plus sign, and "INF" for infinity. Only the decimal separator changes with
    // the locale; the exponent text is the same in both.
    void floatToStr_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("de");
        QTest::newRow("zero") << 0.0 << "0"
                              << "0";
        // Negative zero is written "0" without a minus, the same text as positive zero.
        QTest::newRow("negative zero") << -0.0 << "0"
                                       << "0";
        QTest::newRow("integer") << 45.0 << "45"
                                 << "45";
        QTest::newRow("fraction") << 83.25 << "83.25"
                                  << "83,25";
        QTest::newRow("negative") << -2.5 << "-2.5"
                                  << "-2,5";
        // 1/3 keeps fifteen 3s. That text is not exactly 1/3, but QCOMPARE compares doubles with
        // qFuzzyCompare, so the read-back check in floatToStr still passes.
        QTest::newRow("15 digits") << 1.0 / 3 << "0.333333333333333"
                                   << "0,333333333333333";
        // Rounding, not cutting: the 16th digit of 2/3 is 6, so the 15th becomes 7.
        QTest::newRow("rounded to 15") << 2.0 / 3 << "0.666666666666667"
                                       << "0,666666666666667";
        // 0.0001 is still plain while 0.00005 is already in exponent form, so the switch lies
        // between these two values.
        QTest::newRow("just above exponent") << 0.0001 << "0.0001"
                                             << "0,0001";
        QTest::newRow("small") << 0.00005 << "5E-5"
                               << "5E-5";
        QTest::newRow("small fraction") << 1.25e-7 << "1.25E-7"
                                        << "1,25E-7";
        // Fifteen nines is the largest integer that fits in 15 digits and stays plain; 1E15 needs
        // 16 digits and goes to exponent form.
        QTest::newRow("largest plain") << 999999999999999.0 << "999999999999999"
                                       << "999999999999999";
        QTest::newRow("10^15") << 1e15 << "1E15"
                               << "1E15";
        QTest::newRow("large") << 1.5e20 << "1.5E20"
                               << "1,5E20";
        // HUGE_VAL is positive infinity; floatToStr also reads the text "INF" back to it.
        QTest::newRow("infinite") << HUGE_VAL << "INF"
                                  << "INF";
        // Rounding the largest double to 15 digits would go past the double range, so this row
        // uses a 15-digit value just below it that reads back finite.
        QTest::newRow("largest reads back") << 1.79769313486231e308 << "1.79769313486231E308"
                                            << "1,79769313486231E308";
    }
    // Each row is checked both ways under both locales. Each brace block destroys its TLocaleScope
    // before the next one is made, so the two scopes never overlap.
    void floatToStr() {
        QFETCH(double, value);
        QFETCH(QString, en);
        QFETCH(QString, de);
        {
            TLocaleScope scope("en_US");
            QCOMPARE(FloatToStr(value), en);
            QCOMPARE(StrToFloat(en), value);
        }
        {
            TLocaleScope scope("de_DE");
            QCOMPARE(FloatToStr(value), de);
            QCOMPARE(StrToFloat(de), value);
        }
    }

    // Both signs of the largest double are tried, plus two nearby values. Only finiteness is
    // checked, not the text itself.
    void largestNumbersReadBack() {
        // 15 digits of the largest doubles round up past the largest double.
        TLocaleScope scope("en_US");
        for (double v : {1.7976931348623157e308, -1.7976931348623157e308, 1.797693134862312e308,
                         1.7976931348623e308})
            QVERIFY(std::isfinite(StrToFloat(FloatToStr(v))));
    }

    // Rows for StrToFloat under en_US: surrounding blanks and a leading plus are allowed, and the
    // point may lack digits on one side but not on both. An exponent needs digits. A comma is
    // refused, even as a thousands separator. Hexadecimal, words and overflow raise an error.
    void strToFloat_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("value");
        QTest::newRow("blanks") << " 7 " << true << 7.0;
        QTest::newRow("plus") << "+1.5" << true << 1.5;
        QTest::newRow("leading point") << ".5" << true << 0.5;
        QTest::newRow("trailing point") << "5." << true << 5.0;
        QTest::newRow("exponent") << "1.5e3" << true << 1500.0;
        QTest::newRow("exponent sign") << "2E+2" << true << 200.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("only a point") << "." << false << 0.0;
        QTest::newRow("comma") << "1,5" << false << 0.0;
        QTest::newRow("thousands") << "1,000.5" << false << 0.0;
        QTest::newRow("two points") << "1.2.3" << false << 0.0;
        QTest::newRow("exponent without digits") << "1e" << false << 0.0;
        QTest::newRow("hex") << "0x10" << false << 0.0;
        QTest::newRow("word") << "abc" << false << 0.0;
        // 1e999 overflows the double range and is refused, unlike the text "INF", which floatToStr
        // reads back as infinity.
        QTest::newRow("overflow") << "1e999" << false << 0.0;
    }
    // A valid text must parse to the value. An invalid one must throw EConvertError with a message
    // that quotes the input unchanged; QFAIL runs only when nothing was thrown.
    void strToFloat() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(double, value);
        TLocaleScope scope("en_US");
        if (valid) {
            QCOMPARE(StrToFloat(text), value);
        } else {
            try {
                StrToFloat(text);
                QFAIL("no error");
            } catch (const EConvertError& e) {
                QCOMPARE(e.Message(),
                         QStringLiteral("'%1' is not a valid floating point value").arg(text));
            }
        }
    }

    // The accepted range is exactly a 32-bit int: the lowest and highest values parse, one above
    // the highest raises, and so do a sign alone and a decimal form.
    void strToInt_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("value");
        QTest::newRow("plain") << "9" << true << 9;
        QTest::newRow("negative") << "-12" << true << -12;
        // Written as -2147483647 - 1 because the literal 2147483648 does not fit an int, so
        // -2147483648 would negate a wider integer type.
        QTest::newRow("lowest") << "-2147483648" << true << int(-2147483647 - 1);
        QTest::newRow("highest") << "2147483647" << true << 2147483647;
        QTest::newRow("too big") << "2147483648" << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("sign only") << "-" << false << 0;
        QTest::newRow("decimal") << "9.0" << false << 0;
        QTest::newRow("trailing letter") << "9a" << false << 0;
    }
    // Same error rule as strToFloat, with the message naming an integer value; no TLocaleScope is
    // set for these rows.
    void strToInt() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(int, value);
        if (valid) {
            QCOMPARE(StrToInt(text), value);
        } else {
            try {
                StrToInt(text);
                QFAIL("no error");
            } catch (const EConvertError& e) {
                QCOMPARE(e.Message(),
                         QStringLiteral("'%1' is not a valid integer value").arg(text));
            }
        }
    }

    // A TDateTime counts days from 30 Dec 1899, with the time as the fraction of a day: 41756 is
    // 27 Apr 2014 and 41756.75 is that day at 18:00. A value at midnight is written as the date
    // alone; a value with a time is written as the date, a space and the long time.
    void dates_data() {
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("en zero") << QByteArray("en_US") << 0.0 << "12/30/1899";
        QTest::newRow("en day") << QByteArray("en_US") << DateTimeFromQDate(QDate(2014, 4, 27))
                                << "4/27/2014";
        QTest::newRow("en time") << QByteArray("en_US") << 41756.75 << "4/27/2014 6:00:00 PM";
        // For a negative value the fraction still counts forward from that day's midnight. -1.25
        // is day -1, 29 Dec 1899, plus a quarter day, so 6:00 AM rather than 18:00 on the 28th.
        QTest::newRow("en before 1899") << QByteArray("en_US") << -1.25 << "12/29/1899 6:00:00 AM";
        QTest::newRow("de zero") << QByteArray("de_DE") << 0.0 << "30.12.1899";
        QTest::newRow("de day") << QByteArray("de_DE") << 41756.0 << "27.04.2014";
        QTest::newRow("de time") << QByteArray("de_DE") << 41756.75 << "27.04.2014 18:00:00";
        // 29 Feb 2000 checks that the leap day of a year divisible by 400 is written and read
        // back.
        QTest::newRow("de year 2000")
            << QByteArray("de_DE") << DateTimeFromQDate(QDate(2000, 2, 29)) << "29.02.2000";
    }
    // Each row is written, parsed back to the same number, and written again with DateToStr, which
    // drops the time. That must equal the first space-separated part of the expected text.
    void dates() {
        QFETCH(QByteArray, locale);
        QFETCH(double, value);
        QFETCH(QString, text);
        TLocaleScope scope(locale.constData());
        QCOMPARE(DateTimeToStr(value), text);
        QCOMPARE(StrToDateTime(text), value);
        QCOMPARE(DateToStr(value), text.section(u' ', 0, 0));
    }

    // Rows for the en_US parser. Accepted: leading zeros, a two-digit year (14 read as 2014), a
    // time without seconds and surrounding blanks. Refused: an impossible day, the German form,
    // words, an unreadable time and a time not set off by a space.
    void dateParsing_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QDateTime>("value");
        QTest::newRow("two-digit month and day")
            << "04/07/2014" << true << QDateTime(QDate(2014, 4, 7), QTime(0, 0));
        QTest::newRow("two-digit year")
            << "4/27/14" << true << QDateTime(QDate(2014, 4, 27), QTime(0, 0));
        QTest::newRow("short time")
            << "4/27/2014 1:05 PM" << true << QDateTime(QDate(2014, 4, 27), QTime(13, 5));
        QTest::newRow("blanks") << "  4/27/2014  " << true
                                << QDateTime(QDate(2014, 4, 27), QTime(0, 0));
        QTest::newRow("no such day") << "2/30/2014" << false << QDateTime();
        QTest::newRow("German form") << "27.04.2014" << false << QDateTime();
        QTest::newRow("words") << "yesterday" << false << QDateTime();
        QTest::newRow("bad time") << "4/27/2014 noon" << false << QDateTime();
        QTest::newRow("glued time") << "4/27/20141:00" << false << QDateTime();
        QTest::newRow("empty") << "" << false << QDateTime();
    }
    void dateParsing() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QDateTime, value);
        TLocaleScope scope("en_US");
        // got starts at -7, which is 23 Dec 1899, so a parse that returned true without setting it
        // would fail the date comparison below.
        TDateTime got = -7;
        // A refused text must be refused by both forms: TryStrToDateTime returns false and
        // StrToDateTime throws EConvertError.
        QCOMPARE(TryStrToDateTime(text, got), valid);
        if (valid)
            QCOMPARE(DateTimeToQDateTime(got), value);
        else
            QVERIFY_THROWS_EXCEPTION(EConvertError, StrToDateTime(text));
    }

    // Day 1 is 31 Dec 1899, so day 2 is 1 Jan 1900, and 0.5 is noon. An invalid QDate maps to 0.0.
    void conversionsToQt() {
        QCOMPARE(DateTimeToQDate(0), QDate(1899, 12, 30));
        QCOMPARE(DateTimeToQDate(2), QDate(1900, 1, 1));
        // The same negative rule in the other direction: 6:00 on 29 Dec 1899 is day -1 plus a
        // quarter day, stored as -1.25 with the day's sign carried onto the fraction.
        QCOMPARE(DateTimeFromQDateTime(QDateTime(QDate(1899, 12, 29), QTime(6, 0))), -1.25);
        QCOMPARE(DateTimeToQTime(0.5), QTime(12, 0));
        QCOMPARE(DateTimeToQDate(std::nan("")), QDate(1899, 12, 30)); // no crash on garbage
        QCOMPARE(DateTimeFromQDate(QDate()), 0.0);
    }

    void monthNamesAsTheLocaleWritesThem_data() {
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<QString>("format");
        // An empty format keeps the short date form that FromLocale gave; the other rows replace
        // it with forms that hold month names.
        QTest::newRow("C, its own form") << QByteArray("C") << QString();
        QTest::newRow("en short name") << QByteArray("en_US") << "d MMM yyyy";
        QTest::newRow("en long name first") << QByteArray("en_US") << "MMMM d, yyyy";
        QTest::newRow("de long name") << QByteArray("de_DE") << "dd. MMMM yyyy";
        QTest::newRow("fr short name") << QByteArray("fr_FR") << "d MMM yyyy";
        QTest::newRow("ru long name") << QByteArray("ru_RU") << "d MMMM yyyy";
    }
    void monthNamesAsTheLocaleWritesThem() {
        // Every month, written as QLocale writes it and read back to the same day.
        QFETCH(QByteArray, locale);
        QFETCH(QString, format);
        const QLocale qlocale = locale == "C" ? QLocale::c() : QLocale(QString::fromLatin1(locale));
        TRegionalSettings s = TRegionalSettings::FromLocale(qlocale);
        // Only a non-empty format replaces the locale's short date form, so the C row runs on C's
        // own form.
        if (!format.isEmpty())
            s.ShortDateFormat = format;
        const TRegionalSettings old = RegionalSettings();
        SetRegionalSettings(s);
        // The guard puts the old global settings back when the function returns. A failing
        // QCOMPARE returns early, so without the guard one failing row would leave its locale in
        // force for the next.
        auto restore = qScopeGuard([&] { SetRegionalSettings(old); });
        for (int month = 1; month <= 12; ++month) {
            // Day month + 14 gives the 15th to the 26th, all above 12, so a day can never be read
            // as a month number. Adding 0.75 puts 18:00 in the full text.
            const QDate day(2014, month, month + 14);
            const TDateTime value = DateTimeFromQDate(day) + 0.75;
            const QString text = DateToStr(value);
            // DateToStr drops the time and must match what QLocale itself writes for that format.
            QCOMPARE(text, qlocale.toString(day, s.ShortDateFormat));
            QCOMPARE(StrToDateTime(DateTimeToStr(value)), value);
            // Upper-casing the date text checks that month names are matched ignoring case; with
            // no time in the text, the result is that day's midnight.
            QCOMPARE(StrToDateTime(text.toUpper()), DateTimeFromQDate(day));
        }
        TDateTime got = 0;
        // An unknown month name is refused rather than read as some other month.
        QVERIFY(!TryStrToDateTime(QStringLiteral("15 Smarch 2014"), got));
    }

    void namedMonthFormat() {
        // A short date form with month names goes through the locale's own parser.
        TRegionalSettings s = TRegionalSettings::FromLocale(QLocale(QStringLiteral("en_US")));
        s.ShortDateFormat = QStringLiteral("d MMM yyyy");
        const TRegionalSettings old = RegionalSettings();
        SetRegionalSettings(s);
        const QString text = DateTimeToStr(41756.5);
        const TDateTime back = StrToDateTime(text);
        // The settings are put back before the checks, because a failing QCOMPARE returns at once
        // and would leave the named-month form in force for later tests.
        SetRegionalSettings(old);
        // 41756.5 is 27 Apr 2014 at noon, which the en_US long time writes as 12:00:00 PM.
        QCOMPARE(text, QStringLiteral("27 Apr 2014 12:00:00 PM"));
        QCOMPARE(back, 41756.5);
    }
};

SORTELLE_TEST_MAIN(TestRegional)
#include "tst_regional.moc"
