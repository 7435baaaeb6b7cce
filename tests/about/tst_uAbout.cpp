// The about window: its frame and layout, the texts it fills once from the
// version record and the running system, a failing record read, repeated
// showings, and its place over the main window.
#include "common/TestMain.h"

#include "platform/ErrorReport.h"
#include "platform/Errors.h"
#include "platform/SystemInfo.h"
#include "ui/about/uAbout.h"

#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>

#include <memory>

namespace {

// A fixed system for every test, installed through init, so the texts do not depend on the machine
// running the tests. The fields are kernel type, kernel version, CPU architecture and word size,
// in the same order TestSystemInfo uses.
const TSystemInfo kDebianAmd64{QStringLiteral("linux"), QStringLiteral("6.1.0-18-amd64"),
                               QStringLiteral("x86_64"), 64};

// Built anew on each call, so a test that edits fRecord cannot change rows or later tests that
// call this.
TVersionRecord FullRecord() {
    return {QStringLiteral("Quendrix Sortelle"), QStringLiteral("1.0.0"),
            QStringLiteral("(c) 2026 The Quendrix Sortelle developers")};
}

// A missing label yields a marker such as "<no lblName>" instead of failing. A list comparison
// then shows which label was absent.
QString Text(QWidget* window, const char* name) {
    auto* label = window->findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<no %1>").arg(QString::fromLatin1(name));
}

// The three program labels come first, then the three running-system labels. The expected lists in
// texts_data rely on this order.
QStringList AllTexts(QWidget* window) {
    QStringList texts;
    for (const char* name : {"lblName", "lblVersion", "lblCopyright", "lblOSName",
                             "lblMajorVersion", "lblMinorVersion"})
        texts << Text(window, name);
    return texts;
}

// Unlike Text, a missing child aborts the whole run with qFatal, because every caller goes on to
// use the pointer.
template <typename T> T* Child(QWidget* window, const char* name) {
    T* child = window->findChild<T*>(QString::fromLatin1(name));
    if (!child)
        qFatal("no child %s", name);
    return child;
}

} // namespace

// Registration lets both types serve as QTest data columns and be fetched with QFETCH.
Q_DECLARE_METATYPE(TVersionRecord)
Q_DECLARE_METATYPE(TSystemInfo)

class TestAbout : public QObject {
    Q_OBJECT

    TSystemInfo fSystem;
    // The window reads these two members while it is built. init points SetSystemInfo at fSystem,
    // and the reader lambda returns fRecord's value at the time of the call, so a test edits them
    // before constructing TfrmAbout.
    TVersionRecord fRecord;

private Q_SLOTS:
    // Runs before every test. The default handler only warns and continues, so a stray report
    // neither blocks construction nor goes unseen. Tests that expect reports install their own
    // handler.
    void init() {
        fSystem = kDebianAmd64;
        fRecord = FullRecord();
        SetSystemInfo(&fSystem);
        SetVersionRecordReader([this] { return fRecord; });
        SetErrorReportHandler([](const QString& message) {
            qWarning("unexpected error report: %s", qPrintable(message));
            return TErrorChoice::Continue;
        });
    }

    // Undoes every override after each test, including the application font that the geometry
    // tests change. Later tests then start from the default reader, the running system and no
    // handler.
    void cleanup() {
        SetSystemInfo(nullptr);
        SetVersionRecordReader({});
        SetErrorReportHandler({});
        QApplication::setFont(QFont());
    }

    void texts_data() {
        QTest::addColumn<TVersionRecord>("record");
        QTest::addColumn<TSystemInfo>("system");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("Debian on amd64")
            << FullRecord() << kDebianAmd64
            << QStringList{"Name: Quendrix Sortelle",
                           "Version: 1.0.0",
                           "Copyright: (c) 2026 The Quendrix Sortelle developers",
                           "Linux 64 bit",
                           "Major Version: 6",
                           "Minor Version: 1"};
        QTest::newRow("record without copyright")
            << TVersionRecord{"Quendrix Sortelle", "1.0.0", {}} << kDebianAmd64
            << QStringList{
                   "Name: Quendrix Sortelle", "Version: 1.0.0",  "Copyright: ", "Linux 64 bit",
                   "Major Version: 6",        "Minor Version: 1"};
        QTest::newRow("empty record")
            << TVersionRecord{} << kDebianAmd64
            << QStringList{"Name: ",       "Version: ",        "Copyright: ",
                           "Linux 64 bit", "Major Version: 6", "Minor Version: 1"};
        // The kernel version "6.6.31+rpt-rpi-v8" gives major 6 and minor 6, because only the part
        // between the first and second dot counts as the minor.
        QTest::newRow("64-bit ARM")
            << FullRecord() << TSystemInfo{"linux", "6.6.31+rpt-rpi-v8", "arm64", 64}
            << QStringList{"Name: Quendrix Sortelle",
                           "Version: 1.0.0",
                           "Copyright: (c) 2026 The Quendrix Sortelle developers",
                           "Linux 64 bit",
                           "Major Version: 6",
                           "Minor Version: 6"};
        QTest::newRow("32-bit program on a 64-bit machine")
            << FullRecord() << TSystemInfo{"linux", "5.10.0-28-amd64", "x86_64", 32}
            << QStringList{"Name: Quendrix Sortelle",
                           "Version: 1.0.0",
                           "Copyright: (c) 2026 The Quendrix Sortelle developers",
                           "Linux 64 bit",
                           "Major Version: 5",
                           "Minor Version: 10"};
        QTest::newRow("32-bit x86")
            << FullRecord() << TSystemInfo{"linux", "4.19.0-6-686-pae", "i686", 32}
            << QStringList{"Name: Quendrix Sortelle",
                           "Version: 1.0.0",
                           "Copyright: (c) 2026 The Quendrix Sortelle developers",
                           "Linux 86 bit",
                           "Major Version: 4",
                           "Minor Version: 19"};
        // "armv7" does not appear in the bitness table, but word size 32 still gives "32 bit", and
        // the kernel type "freebsd" gives the "FreeBSD" spelling.
        QTest::newRow("32-bit ARM on FreeBSD")
            << FullRecord() << TSystemInfo{"freebsd", "13.2-RELEASE", "armv7", 32}
            << QStringList{"Name: Quendrix Sortelle",
                           "Version: 1.0.0",
                           "Copyright: (c) 2026 The Quendrix Sortelle developers",
                           "FreeBSD 32 bit",
                           "Major Version: 13",
                           "Minor Version: 2"};
    }

    void texts() {
        QFETCH(TVersionRecord, record);
        QFETCH(TSystemInfo, system);
        QFETCH(QStringList, expected);
        // The fields are set before the window exists, because the texts are already in place once
        // construction returns. No row, not even the empty record, may cause an error report.
        fRecord = record;
        fSystem = system;
        TfrmAbout about;
        QCOMPARE(AllTexts(&about), expected);
        QCOMPARE(ErrorReportCount(), 0);
    }

    // The product's own record, compiled into the program.
    void ownVersionRecord() {
        SetVersionRecordReader({});
        TfrmAbout about;
        QCOMPARE(Text(&about, "lblName"), QStringLiteral("Name: Quendrix Sortelle"));
        QVERIFY(Text(&about, "lblVersion")
                    .contains(QRegularExpression(QStringLiteral("^Version: \\d+\\.\\d+"))));
        QVERIFY(Text(&about, "lblCopyright").size() > QStringLiteral("Copyright: ").size());
    }

    void failingRecordReadIsReportedAndKeepsDesignCaptions() {
        // The reader throws an EOSError. The window must deliver its message to the report handler
        // exactly once and still finish construction.
        SetVersionRecordReader([]() -> TVersionRecord {
            throw EOSError(2,
                           QStringLiteral("The version record of the program could not be read."));
        });
        QStringList reports;
        SetErrorReportHandler([&reports](const QString& message) {
            reports << message;
            return TErrorChoice::Continue;
        });
        TfrmAbout about;
        QCOMPARE(reports, QStringList{QStringLiteral(
                              "The version record of the program could not be read.")});
        // After the failed read, none of the six labels is filled, the system ones included. The
        // program and version labels keep their bare captions and the OS label keeps "OS Name".
        QCOMPARE(AllTexts(&about), (QStringList{"Name: ", "Version: ", "Copyright: ", "OS Name",
                                                "Major Version: ", "Minor Version: "}));
        // Still a working window.
        QTimer::singleShot(0, &about,
                           [&about] { Child<QPushButton>(&about, "btnClose")->click(); });
        // The single-shot timer fires only once exec's modal loop runs, so the click on Close
        // happens inside that loop, and exec returns after it.
        about.exec();
        QVERIFY(!about.isVisible());
    }

    void showingTwiceShowsTheSameTexts() {
        TfrmAbout about;
        const QStringList first = AllTexts(&about);
        // Two show-and-close rounds on the same window. wasVisible is sampled inside the loop to
        // prove exec really showed the window, and the texts must still equal those captured right
        // after construction.
        for (int showing = 0; showing < 2; ++showing) {
            bool wasVisible = false;
            QTimer::singleShot(0, &about, [&] {
                wasVisible = about.isVisible();
                Child<QPushButton>(&about, "btnClose")->click();
            });
            about.exec();
            QVERIFY(wasVisible);
            QVERIFY(!about.isVisible());
            QCOMPARE(AllTexts(&about), first);
        }
        // Confirms that the compared texts came from the record and are not bare captions.
        QCOMPARE(first.at(0), QStringLiteral("Name: Quendrix Sortelle"));
    }

    // The window is titled "About", stays on top and offers a close button but no minimise or
    // maximise button. Its minimum and maximum sizes are equal, which fixes its size, and the
    // current size must be that fixed size.
    void frame() {
        TfrmAbout about;
        QCOMPARE(about.windowTitle(), QStringLiteral("About"));
        const Qt::WindowFlags flags = about.windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QCOMPARE(about.minimumSize(), about.maximumSize());
        QCOMPARE(about.size(), about.minimumSize());
    }

    // With a font small enough for the design, every control sits exactly where
    // the design puts it.
    void designGeometryAt96Dpi() {
        // A 10-pixel font and short record texts leave no label needing more room, so the window
        // keeps its design size of 352 by 269. Panel1 is the 41-pixel strip at the bottom (228 +
        // 41 = 269), and Panel2 fills the 228 pixels above it.
        QFont small = QApplication::font();
        small.setPixelSize(10);
        QApplication::setFont(small);
        fRecord = {QStringLiteral("Sortelle"), QStringLiteral("1.0"), QStringLiteral("(c) 2026")};
        TfrmAbout about;
        QCOMPARE(about.size(), QSize(352, 269));
        QCOMPARE(Child<QWidget>(&about, "Panel1")->geometry(), QRect(0, 228, 352, 41));
        QCOMPARE(Child<QWidget>(&about, "Panel2")->geometry(), QRect(0, 0, 352, 228));
        QCOMPARE(Child<QLabel>(&about, "Image1")->geometry(), QRect(31, 30, 64, 64));
        QCOMPARE(Child<QGroupBox>(&about, "gbxProgram")->geometry(), QRect(145, 30, 176, 71));
        QCOMPARE(Child<QGroupBox>(&about, "gbxRunningOn")->geometry(), QRect(145, 129, 176, 71));
        // pos() is relative to each label's parent, which is why labels in different boxes share
        // the x value 20.
        QCOMPARE(Child<QLabel>(&about, "lblName")->pos(), QPoint(20, 22));
        QCOMPARE(Child<QLabel>(&about, "lblVersion")->pos(), QPoint(20, 35));
        QCOMPARE(Child<QLabel>(&about, "lblCopyright")->pos(), QPoint(20, 48));
        QCOMPARE(Child<QLabel>(&about, "lblOSName")->pos(), QPoint(20, 24));
        QCOMPARE(Child<QLabel>(&about, "lblMajorVersion")->pos(), QPoint(20, 37));
        QCOMPARE(Child<QLabel>(&about, "lblMinorVersion")->pos(), QPoint(20, 50));
        QCOMPARE(Child<QPushButton>(&about, "btnClose")->geometry(), QRect(246, 8, 75, 25));
    }

    // In the desktop's own font the long texts still show whole: the group
    // boxes and the window grow, nothing overlaps and nothing is cut.
    void nothingCutInTheDesktopFont_data() {
        // Point-sized fonts larger than the design font make the window grow. The window may only
        // grow beyond 352 by 269, never shrink below it.
        QTest::addColumn<int>("pointSize");
        QTest::newRow("9 pt") << 9;
        QTest::newRow("12 pt") << 12;
    }

    void nothingCutInTheDesktopFont() {
        QFETCH(int, pointSize);
        QFont font = QApplication::font();
        font.setPointSize(pointSize);
        QApplication::setFont(font);
        TfrmAbout about;
        QVERIFY(about.width() >= 352);
        QVERIFY(about.height() >= 269);
        auto* panel1 = Child<QWidget>(&about, "Panel1");
        auto* panel2 = Child<QWidget>(&about, "Panel2");
        // Whatever the new size, Panel1 keeps the bottom 41 pixels across the full width, and
        // Panel2 takes everything above it.
        QCOMPARE(panel1->geometry(), QRect(0, about.height() - 41, about.width(), 41));
        QCOMPARE(panel2->geometry(), QRect(0, 0, about.width(), about.height() - 41));
        QVERIFY(panel1->rect().contains(Child<QPushButton>(&about, "btnClose")->geometry()));
        auto* close = Child<QPushButton>(&about, "btnClose");
        // The Close button must fit its text with 16 pixels of width to spare, and be at least 6
        // pixels taller than one line of its font.
        QVERIFY(close->width() >= close->fontMetrics().horizontalAdvance(close->text()) + 16);
        QVERIFY(close->height() >= close->fontMetrics().height() + 6);

        // Each box's title is bold and fits its width. Each label inside is not bold, is at least
        // as wide as its size hint and one line tall, lies within the box's contents, and does not
        // overlap the label checked just before it in findChildren order.
        QList<QRect> groups;
        for (const char* boxName : {"gbxProgram", "gbxRunningOn"}) {
            auto* box = Child<QGroupBox>(&about, boxName);
            QVERIFY(box->font().bold());
            QVERIFY(panel2->rect().contains(box->geometry()));
            QVERIFY(box->width() >= box->fontMetrics().horizontalAdvance(box->title()));
            QRect previous;
            for (QLabel* label : box->findChildren<QLabel*>()) {
                QVERIFY2(!label->font().bold(), qPrintable(label->objectName()));
                QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
                QVERIFY2(label->height() >= label->fontMetrics().height(),
                         qPrintable(label->text()));
                QVERIFY2(box->contentsRect().contains(label->geometry()),
                         qPrintable(label->text()));
                QVERIFY2(!label->geometry().intersects(previous), qPrintable(label->text()));
                previous = label->geometry();
            }
            groups << box->geometry();
        }
        // The two boxes must not overlap each other, the first box must stay clear of the emblem,
        // and the emblem keeps its design rectangle at every font size.
        QVERIFY(!groups.at(0).intersects(groups.at(1)));
        QVERIFY(!groups.at(0).intersects(Child<QLabel>(&about, "Image1")->geometry()));
        QCOMPARE(Child<QLabel>(&about, "Image1")->geometry(), QRect(31, 30, 64, 64));
    }

    // The emblem must be a 64 by 64 pixmap with an alpha channel: fully transparent at the corner
    // (0, 0) and not transparent at the centre (32, 32).
    void emblemIsA64PixelPictureWithAlpha() {
        TfrmAbout about;
        const QPixmap emblem = Child<QLabel>(&about, "Image1")->pixmap();
        QCOMPARE(emblem.size(), QSize(64, 64));
        const QImage image = emblem.toImage();
        QVERIFY(image.hasAlphaChannel());
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QVERIFY(qAlpha(image.pixel(32, 32)) > 0);
    }

    // With false the dialog has no parent and must still find the main window when shown. With
    // true the main window is its parent. Either way, its frame centre must lie within 2 pixels
    // (Manhattan distance) of the main window's centre.
    void centredOnTheMainWindow_data() {
        QTest::addColumn<bool>("asParent");
        QTest::newRow("main window found at show time") << false;
        QTest::newRow("parent window") << true;
    }

    void centredOnTheMainWindow() {
        QFETCH(bool, asParent);
        QMainWindow main;
        main.setGeometry(140, 90, 700, 500);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // The unique_ptr is declared after main, so the dialog is deleted before the main window
        // that may be its parent.
        std::unique_ptr<TfrmAbout> about(new TfrmAbout(asParent ? &main : nullptr));
        QPoint shownCentre;
        // The centre is sampled inside exec's loop, after the dialog has been placed, and close
        // then ends the loop.
        QTimer::singleShot(0, about.get(), [&] {
            shownCentre = about->frameGeometry().center();
            about->close();
        });
        about->exec();
        const QPoint wanted = main.frameGeometry().center();
        QVERIFY2((shownCentre - wanted).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("centre %1,%2, main window's %3,%4")
                                .arg(shownCentre.x())
                                .arg(shownCentre.y())
                                .arg(wanted.x())
                                .arg(wanted.y())));

        // The main window moved: the next showing follows it.
        main.move(300, 200);
        // After the main window moves to (300, 200), the second showing of the same dialog must
        // centre on the new position. Placement is therefore worked out at each showing.
        QTimer::singleShot(0, about.get(), [&] {
            shownCentre = about->frameGeometry().center();
            about->close();
        });
        about->exec();
        QVERIFY((shownCentre - main.frameGeometry().center()).manhattanLength() <= 2);
    }
};

SORTELLE_TEST_MAIN(TestAbout)
#include "tst_uAbout.moc"
