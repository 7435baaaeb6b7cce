// The window-state storage: reading, applying, copying and writing a window's
// state file, on a plain window with a few properties of every kind.

#include "common/TestMain.h"

#include "platform/ErrorReport.h"
#include "platform/Errors.h"
#include "platform/SafeFile.h"
#include "settings/uWindowStateWidget.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QWidget>

#include <functional>

namespace {

// A window with one property of each kind. The width clamps like a grid column.
class TFakeWindow : public QWidget {
public:
    // Each field backs one entry in Props. The defaults are what a test sees when no stored value
    // applies, such as Panel1_Width=185 and Refusing_Value=7 in keyOrderOfANewFile.
    bool Down = true;
    int Width = 185;
    // An index into the three names that Props gives the enumeration property, so the file stores
    // the name at that position rather than the number.
    int Alignment = 2; // taCenter
    QString StyleClass;
    // Only read, never written: the setter in Props throws, so the tests expect this field to stay
    // 7 whatever the file holds.
    int Refused = 7;

    // Keeps the width at 8 or more. In propertyValues_data, a stored "-5" and an empty value (read
    // as 0) both end up as 8.
    void SetWidth(int v) { Width = qMax(8, v); }

    // Builds a new list on each call. Every getter and setter captures this, so the window must
    // outlive any storage that holds the list. Keys are written here with a dot, and the tests
    // expect the file to spell them with an underscore (Panel1.Width is stored as Panel1_Width).
    // The list order is also the order of the property keys in a new file.
    QList<TStoredProp> Props() {
        return {
            BooleanProp(
                QStringLiteral("btnCategoryView.Down"), [this] { return Down; },
                [this](bool v) { Down = v; }),
            IntegerProp(
                QStringLiteral("Panel1.Width"), [this] { return Width; },
                [this](int v) { SetWidth(v); }),
            EnumerationProp(
                QStringLiteral("colType.Alignment"),
                {QStringLiteral("taLeftJustify"), QStringLiteral("taRightJustify"),
                 QStringLiteral("taCenter")},
                [this] { return Alignment; }, [this](int v) { Alignment = v; }),
            // A setter that refuses every value: the property keeps its value silently.
            IntegerProp(
                QStringLiteral("Refusing.Value"), [this] { return Refused; },
                [](int) { throw EConvertError(QStringLiteral("refused")); }),
            StringProp(
                QStringLiteral("colType.StyleClass"), [this] { return StyleClass; },
                [this](const QString& v) { StyleClass = v; }),
        };
    }
};

// One run of the program as one window sees it: created and named, maybe
// shown, closed and destroyed (which writes the file).
struct TRun {
    // Declared before Storage, so it is destroyed after it. The storage's window handle and the
    // property lambdas point at this window until the storage is gone.
    TFakeWindow Window;
    // Held by pointer so Exit can end the storage before TRun itself ends. The test can then read
    // the written file while Window is still alive.
    std::unique_ptr<TWindowStateStorage> Storage;

    // The defaults describe the main window, section frmMain, with no first-show rule beyond the
    // platform's own placement.
    explicit TRun(const QString& path, const QString& section = QStringLiteral("frmMain"),
                  bool isMain = true, TFirstShowRule rule = TFirstShowRule::PlatformDefault) {
        Window.setObjectName(section);
        // This rectangle is the "unchanged" geometry that the placement tests expect whenever a
        // stored placement is rejected.
        Window.setGeometry(50, 60, 300, 200);
        Storage =
            std::make_unique<TWindowStateStorage>(WidgetWindow(&Window), section, isMain, rule);
        // The property list is handed over before the file name. SetFileName is the call that
        // reads the file, and unreadableFileRaisesAndIsNotOverwritten shows it can throw.
        Storage->SetStoredProps(Window.Props());
        Storage->SetFileName(path);
    }
    // Mirrors a program exit: it copies the state only if nothing has copied it yet, then destroys
    // the storage so the file is written.
    void Exit() {
        if (!Storage->Saved())
            Storage->SaveState();
        Storage.reset();
    }
};

// Returns an empty array when the file cannot be opened, so a missing file fails the comparison
// instead of stopping the test.
QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
    // Parent folders are created first because each case path lies under a case folder that does
    // not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // QVERIFY returns only from this helper on failure; the calling test goes on and fails at a
    // later check.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

void WriteText(const QString& path, const QString& text) {
    // Written as UTF-8 without a byte order mark.
    WriteBytes(path, text.toUtf8());
}

// The lines of a file written in the system encoding, split at CR LF.
QStringList Lines(const QString& path) {
    QString text = QString::fromUtf8(ReadBytes(path));
    // A file that ends in an empty section line, "\r\n\r\n", splits into two trailing empty
    // strings. That is why the expected lists below end with two QString() entries.
    return text.split(QStringLiteral("\r\n"));
}

// Installs fake screen metrics. Every widget reports the given pixels per inch, and a point counts
// as on a monitor only inside the rectangle from (0,0) with the given size. For 800x800 that means
// x and y from 0 to 799.
void UseDesktop(QSize size, int ppi = 96) {
    TScreenMetrics m;
    m.VirtualDesktopSize = [size] { return size; };
    m.PixelsPerInch = [ppi](const QWidget*) { return ppi; };
    m.PointOnMonitor = [size](const QPoint& p) { return QRect(QPoint(0, 0), size).contains(p); };
    SetScreenMetrics(m);
}

} // namespace

class TestWindowState : public QObject {
    Q_OBJECT
private:
    // Incremented by init, so each test gets its own case folder and no file carries over from an
    // earlier test.
    int fCase = 0;
    QString fPath;

private Q_SLOTS:
    void init();
    void cleanup();

    void neverShownWritesOnlyTheVersion();
    void neverShownKeepsStoredState();
    void keyOrderOfANewFile();
    void placementRoundTrip();
    void desktopSizeChange();
    void pixelsPerInchChangeKeepsPlacementOff();
    void capitalsInHeaderAndKey();
    void propertyValues_data();
    void propertyValues();
    void refusedPropertyKeepsItsValueSilently();
    void commentsAndEmptyLinesAreGoneAfterAWrite();
    void placementApplies_data();
    void placementApplies();
    void firstShowRules();
    void firstShowRuleAlsoWhenRestoreFails();
    void negativeFormVersion();
    void showCommands_data();
    void showCommands();
    void copiedShowCommands();
    void encodingsAreWrittenBack_data();
    void encodingsAreWrittenBack();
    void readOnlyFileIsUntouched();
    void faultyIntegers_data();
    void faultyIntegers();
    void emptyPlacementIntegersCountAsZero();
    void unreadableFileRaisesAndIsNotOverwritten();
    void failedWriteIsReportedAndKeepsTheOldFile();
    void sameNameAgainDoesNotReload();
    void watchedWindowDrivesItsStorage();
};

void TestWindowState::init() {
    ++fCase;
    // Missing parents: the storage creates the whole folder chain at exit.
    fPath = sortelle_test::HomeDir() +
            QStringLiteral("/case%1/Documents/quendrix/Sortelle/Options/frmMain.ini").arg(fCase);
    // Puts back the default metrics, so a UseDesktop from an earlier test cannot change this one.
    // With the defaults, keyOrderOfANewFile expects an 800x800 desktop at 96 pixels per inch.
    SetScreenMetrics({});
    // Every report answers Continue so no test waits on a choice. Tests that care about reports
    // compare ErrorReportCount before and after.
    SetErrorReportHandler([](const QString&) { return TErrorChoice::Continue; });
}

void TestWindowState::cleanup() {
    // Clears all three hooks, so the write fault set in failedWriteIsReportedAndKeepsTheOldFile
    // cannot reach later tests.
    SetScreenMetrics({});
    SetWriteFaultHook({});
    SetErrorReportHandler({});
}

void TestWindowState::neverShownWritesOnlyTheVersion() {
    // The folder is checked to be absent first, which proves the storage creates the whole chain
    // itself when it writes.
    QVERIFY(!QFileInfo::exists(QFileInfo(fPath).absolutePath()));
    const QString path = QFileInfo(fPath).absolutePath() + QStringLiteral("/frmOptions.ini");
    TRun run(path, QStringLiteral("frmOptions"), false, TFirstShowRule::CentreOnMainWindow);
    run.Exit();
    // Without RestoreState or a showing, only the header, FormVersion=0 and the closing empty line
    // are written; no placement and no properties.
    QCOMPARE(ReadBytes(path), QByteArray("[frmOptions]\r\nFormVersion=0\r\n\r\n"));
}

void TestWindowState::neverShownKeepsStoredState() {
    const QByteArray stored(
        "[frmMain]\r\nFormVersion=0\r\nShowCmd=3\r\nNormPos=1,2,3,4\r\nPanel1_Width=300\r\n\r\n");
    // The stored text already holds FormVersion=0 and ends in an empty line, so the tests expect
    // nothing to be added to it.
    WriteBytes(fPath, stored);
    TRun run(fPath);
    run.Window.Width = 200;
    run.Storage->SaveState(); // a close without a showing copies the version only
    QVERIFY(run.Storage->Saved());
    run.Exit();
    // The Width of 200 set above never reaches the file: the bytes match exactly.
    QCOMPARE(ReadBytes(fPath), stored);
}

// Fixes the key order of a new section: version, show command, flags, pixels per inch, each
// placement key with its desktop-size suffix before the plain one, then the properties in Props
// order.
void TestWindowState::keyOrderOfANewFile() {
    TRun run(fPath);
    run.Storage->RestoreState();
    QVERIFY(run.Storage->Restored());
    run.Window.show();
    // Set after show so the window system does not move it afterwards. NormPos stores left, top,
    // left+width, top+height: 110+300=410 and 120+200=320.
    run.Window.setGeometry(110, 120, 300, 200);
    run.Window.StyleClass = QStringLiteral("grid");
    run.Storage->SaveState();
    run.Exit();
    // The geometry is read after Exit; the window lives on in TRun even though the storage is
    // gone.
    const QRect frame = run.Window.frameGeometry();
    const QRect client = run.Window.geometry();
    // The last two MinMaxPos numbers are frame-minus-client offsets, which depend on the
    // platform's window decorations, so they are computed here rather than fixed.
    const QString minMax = QStringLiteral("=-1,-1,%1,%2")
                               .arg(frame.left() - client.left())
                               .arg(frame.top() - client.top());
    QCOMPARE(Lines(fPath), QStringList({
                               QStringLiteral("[frmMain]"),
                               QStringLiteral("FormVersion=0"),
                               QStringLiteral("ShowCmd=1"),
                               QStringLiteral("Flags=0"),
                               QStringLiteral("PixelsPerInch=96"),
                               QStringLiteral("MinMaxPos(800x800)") + minMax,
                               QStringLiteral("MinMaxPos") + minMax,
                               QStringLiteral("NormPos(800x800)=110,120,410,320"),
                               QStringLiteral("NormPos=110,120,410,320"),
                               QStringLiteral("btnCategoryView_Down=TRUE"),
                               QStringLiteral("Panel1_Width=185"),
                               QStringLiteral("colType_Alignment=taCenter"),
                               QStringLiteral("Refusing_Value=7"),
                               QStringLiteral("colType_StyleClass=grid"),
                               QString(),
                               QString(),
                           }));
}

// Checks that a maximized window stores its normal rectangle, and that the next run comes up
// maximized with that rectangle behind it.
void TestWindowState::placementRoundTrip() {
    {
        TRun run(fPath);
        run.Storage->RestoreState();
        run.Window.show();
        run.Window.setGeometry(150, 160, 320, 240);
        run.Window.setWindowState(Qt::WindowMaximized);
        // Maximizing is asynchronous on some platforms, so the check retries until the window
        // system has applied it.
        QTRY_VERIFY(run.Window.isMaximized());
        run.Storage->SaveState();
        run.Exit();
    }
    // 150+320=470 and 160+240=400: the normal rectangle is stored, not the maximized one.
    QVERIFY(Lines(fPath).contains(QStringLiteral("NormPos=150,160,470,400")));
    QVERIFY(Lines(fPath).contains(QStringLiteral("ShowCmd=3")));
    TRun next(fPath);
    next.Storage->RestoreState();
    // The maximized state is set by RestoreState before the window is ever shown.
    QVERIFY(next.Window.windowState() & Qt::WindowMaximized);
    next.Window.show();
    QTRY_VERIFY(next.Window.isMaximized());
    QCOMPARE(next.Window.normalGeometry(), QRect(150, 160, 320, 240));
}

// The file was written on a 1920x1080 desktop and is read on a 2560x1440 one. With no keys
// suffixed for the current size, the plain keys apply.
void TestWindowState::desktopSizeChange() {
    const QString stored = QStringLiteral(
        "[frmPlayer]\r\nFormVersion=0\r\nShowCmd=1\r\nFlags=0\r\nPixelsPerInch=96\r\n"
        "MinMaxPos(1920x1080)=-1,-1,-3,-3\r\nMinMaxPos=-1,-1,-3,-3\r\n"
        "NormPos(1920x1080)=700,330,1207,722\r\nNormPos=700,330,1207,722\r\n");
    WriteText(fPath, stored);
    UseDesktop(QSize(2560, 1440));
    {
        TRun run(fPath, QStringLiteral("frmPlayer"), false, TFirstShowRule::CentreOnDesktop);
        run.Storage->SetStoredProps({}); // placement only, like the player window
        run.Storage->RestoreState();
        QCOMPARE(run.Window.geometry(), QRect(700, 330, 507, 392)); // the plain keys apply
        // Moving to 900,400 with the same 507x392 size gives NormPos 900,400,1407,792 (900+507,
        // 400+392).
        run.Window.setGeometry(900, 400, 507, 392);
        run.Storage->SaveState();
        run.Exit();
    }
    // The 1920x1080 keys stay as they were, the plain keys take the new values, and keys for the
    // new size are appended at the end of the section.
    QCOMPARE(Lines(fPath), QStringList({
                               QStringLiteral("[frmPlayer]"),
                               QStringLiteral("FormVersion=0"),
                               QStringLiteral("ShowCmd=1"),
                               QStringLiteral("Flags=0"),
                               QStringLiteral("PixelsPerInch=96"),
                               QStringLiteral("MinMaxPos(1920x1080)=-1,-1,-3,-3"),
                               QStringLiteral("MinMaxPos=-1,-1,0,0"),
                               QStringLiteral("NormPos(1920x1080)=700,330,1207,722"),
                               QStringLiteral("NormPos=900,400,1407,792"),
                               QStringLiteral("MinMaxPos(2560x1440)=-1,-1,0,0"),
                               QStringLiteral("NormPos(2560x1440)=900,400,1407,792"),
                               QString(),
                               QString(),
                           }));
    // The old desktop size returns: its own keys apply again, not the plain ones.
    UseDesktop(QSize(1920, 1080));
    // With the old size back, its suffixed keys win over the plain ones, which now hold 900,400.
    TRun back(fPath, QStringLiteral("frmPlayer"), false, TFirstShowRule::CentreOnDesktop);
    back.Storage->RestoreState();
    QCOMPARE(back.Window.geometry(), QRect(700, 330, 507, 392));
    // And the new one uses its own too.
    UseDesktop(QSize(2560, 1440));
    TRun again(fPath, QStringLiteral("frmPlayer"), false, TFirstShowRule::CentreOnDesktop);
    again.Storage->RestoreState();
    QCOMPARE(again.Window.geometry(), QRect(900, 400, 507, 392));
}

// The file was stored at 96 pixels per inch and is read at 120. The placement is skipped, but the
// show state and the properties still apply.
void TestWindowState::pixelsPerInchChangeKeepsPlacementOff() {
    WriteText(fPath, QStringLiteral(
                         "[frmMain]\r\nShowCmd=3\r\nPixelsPerInch=96\r\nNormPos=10,20,310,220\r\n"
                         "Panel1_Width=300\r\n"));
    UseDesktop(QSize(800, 800), 120);
    TRun run(fPath);
    run.Storage->RestoreState();
    QCOMPARE(run.Window.normalGeometry(), QRect(50, 60, 300, 200)); // placement not applied
    QVERIFY(run.Window.windowState() & Qt::WindowMaximized);        // the state is
    QCOMPARE(run.Window.Width, 300);                                // and so are the properties
    run.Storage->SaveState();
    // The save records the current 120, so the next run at 120 would accept the placement again.
    QVERIFY(run.Storage->DocumentText().contains(QStringLiteral("\r\nPixelsPerInch=120\r\n")));
}

// Section names and keys match without regard to case. The header keeps its stored spelling, while
// the key is rewritten in place with the spelling that Props gives it.
void TestWindowState::capitalsInHeaderAndKey() {
    WriteText(fPath, QStringLiteral("[FRMMAIN]\r\nPANEL1_WIDTH=300\r\n"));
    TRun run(fPath);
    run.Storage->RestoreState();
    QCOMPARE(run.Window.Width, 300);
    run.Window.Width = 250;
    run.Exit();
    const QStringList lines = Lines(fPath);
    QCOMPARE(lines.first(), QStringLiteral("[FRMMAIN]"));
    QCOMPARE(lines.at(1), QStringLiteral("Panel1_Width=250")); // replaced in place, system spelling
    QVERIFY(!lines.join(QLatin1Char('\n')).contains(QStringLiteral("PANEL1_WIDTH")));
    QVERIFY(!lines.join(QLatin1Char('\n')).contains(QStringLiteral("[frmMain]")));
}

// Each row stores one key with one value. "before" is put into the field ahead of RestoreState, so
// a row that leaves the field alone can be told apart from one that sets it.
void TestWindowState::propertyValues_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QVariant>("before");
    QTest::addColumn<QVariant>("after");
    const QString down = QStringLiteral("btnCategoryView_Down");
    // Booleans: yes, Y and true in any case mean true; no, n, 0 and empty mean false; a nonzero
    // integer such as -3 means true; any other word leaves the field as it was.
    QTest::newRow("bool yes") << down << "yes" << QVariant(false) << QVariant(true);
    QTest::newRow("bool Y") << down << "Y" << QVariant(false) << QVariant(true);
    QTest::newRow("bool TrUe") << down << "TrUe" << QVariant(false) << QVariant(true);
    QTest::newRow("bool no") << down << "No" << QVariant(true) << QVariant(false);
    QTest::newRow("bool n") << down << "n" << QVariant(true) << QVariant(false);
    QTest::newRow("bool 0") << down << "0" << QVariant(true) << QVariant(false);
    QTest::newRow("bool -3") << down << "-3" << QVariant(false) << QVariant(true);
    QTest::newRow("bool empty") << down << "" << QVariant(true) << QVariant(false);
    QTest::newRow("bool word, was true") << down << "maybe" << QVariant(true) << QVariant(true);
    QTest::newRow("bool word, was false") << down << "maybe" << QVariant(false) << QVariant(false);
    const QString width = QStringLiteral("Panel1_Width");
    // Integers: an optional + sign is accepted and empty counts as 0. A word, a fraction, the $
    // form or a number outside int range leaves the field as it was.
    QTest::newRow("int 300") << width << "300" << QVariant(185) << QVariant(300);
    QTest::newRow("int empty gives 0, raised to 8") << width << "" << QVariant(185) << QVariant(8);
    QTest::newRow("int -5 raised to 8") << width << "-5" << QVariant(185) << QVariant(8);
    QTest::newRow("int +40") << width << "+40" << QVariant(185) << QVariant(40);
    QTest::newRow("int word") << width << "wide" << QVariant(185) << QVariant(185);
    QTest::newRow("int fraction") << width << "12.5" << QVariant(185) << QVariant(185);
    QTest::newRow("int hex") << width << "$20" << QVariant(185) << QVariant(185);
    QTest::newRow("int too large") << width << "99999999999" << QVariant(185) << QVariant(185);
    const QString align = QStringLiteral("colType_Alignment");
    // Enumerations: a name in any case, or an index from 0 to 2, selects that entry and empty
    // selects 0. An index out of range or an unknown word leaves the field.
    QTest::newRow("enum TACENTER") << align << "TACENTER" << QVariant(0) << QVariant(2);
    QTest::newRow("enum taRightJustify") << align << "taRightJustify" << QVariant(0) << QVariant(1);
    QTest::newRow("enum 2") << align << "2" << QVariant(0) << QVariant(2);
    QTest::newRow("enum empty") << align << "" << QVariant(2) << QVariant(0);
    QTest::newRow("enum 7 ignored") << align << "7" << QVariant(1) << QVariant(1);
    QTest::newRow("enum -1 ignored") << align << "-1" << QVariant(1) << QVariant(1);
    QTest::newRow("enum other word") << align << "centre" << QVariant(1) << QVariant(1);
    const QString style = QStringLiteral("colType_StyleClass");
    // Strings are trimmed of blanks and tabs at both ends, and everything after the first = is
    // kept, so "a=b" survives.
    QTest::newRow("string trimmed")
        << style << "  mp3, flac \t" << QVariant(QString()) << QVariant("mp3, flac");
    QTest::newRow("string empty") << style << "" << QVariant("x") << QVariant(QString());
    QTest::newRow("string keeps =") << style << "a=b" << QVariant(QString()) << QVariant("a=b");
}

void TestWindowState::propertyValues() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QVariant, before);
    QFETCH(QVariant, after);
    WriteText(fPath, QStringLiteral("[frmMain]\r\n%1=%2\r\n").arg(key, value));
    TRun run(fPath);
    // Reads back the field that the row's key stores; the last branch covers colType_StyleClass.
    auto field = [&]() -> QVariant {
        if (key == QLatin1String("btnCategoryView_Down"))
            return run.Window.Down;
        if (key == QLatin1String("Panel1_Width"))
            return run.Window.Width;
        if (key == QLatin1String("colType_Alignment"))
            return run.Window.Alignment;
        return run.Window.StyleClass;
    };
    // Set after the storage exists but before RestoreState; constructing the storage reads the
    // file without applying it.
    if (key == QLatin1String("btnCategoryView_Down"))
        run.Window.Down = before.toBool();
    else if (key == QLatin1String("Panel1_Width"))
        run.Window.Width = before.toInt();
    else if (key == QLatin1String("colType_Alignment"))
        run.Window.Alignment = before.toInt();
    else
        run.Window.StyleClass = before.toString();
    run.Storage->RestoreState();
    // Both sides are compared as text, so the bool, int and string rows can share one check.
    QCOMPARE(field().toString(), after.toString());
}

// A setter that throws is swallowed. The field keeps its value, later entries still apply, the
// state counts as restored and no error is reported.
void TestWindowState::refusedPropertyKeepsItsValueSilently() {
    WriteText(fPath,
              QStringLiteral("[frmMain]\r\nRefusing_Value=3\r\ncolType_StyleClass=after\r\n"));
    const int reports = ErrorReportCount();
    TRun run(fPath);
    run.Storage->RestoreState();
    QCOMPARE(run.Window.Refused, 7);
    QCOMPARE(run.Window.StyleClass, QStringLiteral("after")); // the next entry still applies
    QVERIFY(run.Storage->Restored());
    QCOMPARE(ErrorReportCount(), reports);
}

// After a write, the tests expect lines before the first header to be gone (including lost=1),
// along with ';' comments and empty lines. A line without '=' is kept, blanks around '=' are
// dropped, FormVersion is appended at the end of its section, and each section ends with one empty
// line.
void TestWindowState::commentsAndEmptyLinesAreGoneAfterAWrite() {
    WriteText(
        fPath,
        QStringLiteral(
            "; written by hand\r\nlost=1\r\n[frmMain]\r\n\r\n; width of the tree\r\n"
            "Panel1_Width=300\r\n\r\n\r\njust a line\r\n[Other]\r\n; note\r\nKey = Value\r\n"));
    TRun run(fPath);
    run.Exit();
    QCOMPARE(QString::fromUtf8(ReadBytes(fPath)),
             QStringLiteral("[frmMain]\r\nPanel1_Width=300\r\njust a line\r\nFormVersion=0\r\n\r\n"
                            "[Other]\r\nKey=Value\r\n\r\n"));
}

// Each row gives the stored entries and the geometry expected after RestoreState. A rejected
// placement leaves the rectangle that TRun set.
void TestWindowState::placementApplies_data() {
    QTest::addColumn<QString>("entries");
    QTest::addColumn<QRect>("geometry");
    const QRect unchanged(50, 60, 300, 200);
    QTest::newRow("on the screen") << "NormPos=100,100,400,300" << QRect(100, 100, 300, 200);
    // On the 800x800 default desktop, right and bottom of 800 still apply (giving 300x300), but
    // 900 does not.
    QTest::newRow("last pixel on the screen")
        << "NormPos=500,500,800,800" << QRect(500, 500, 300, 300);
    QTest::newRow("bottom right off") << "NormPos=600,600,900,900" << unchanged;
    QTest::newRow("top left off") << "NormPos=-50,10,200,200" << unchanged;
    QTest::newRow("on no screen") << "NormPos=2000,2000,2300,2200" << unchanged;
    QTest::newRow("left equals right") << "NormPos=100,100,100,300" << unchanged;
    QTest::newRow("other dpi") << "PixelsPerInch=120\r\nNormPos=100,100,400,300" << unchanged;
    QTest::newRow("same dpi") << "PixelsPerInch=96\r\nNormPos=100,100,400,300"
                              << QRect(100, 100, 300, 200);
    QTest::newRow("suffixed key first")
        << "NormPos(800x800)=10,10,110,110\r\nNormPos=100,100,400,300" << QRect(10, 10, 100, 100);
    // Faulty words take the window's current left, top, width and height.
    QTest::newRow("faulty words") << "NormPos=100,x,400" << QRect(100, 60, 300, 140);
    // Blanks and repeated commas act as separators, so "100 100  400,,300" reads as
    // 100,100,400,300.
    QTest::newRow("blanks as separators")
        << "NormPos=100 100  400,,300" << QRect(100, 100, 300, 200);
    QTest::newRow("extremes") << "NormPos=2147483647,-2147483648,-2147483648,2147483647"
                              << unchanged;
    // A faulty MinMaxPos raises nothing, and NormPos still applies.
    QTest::newRow("MinMaxPos faulty, no error")
        << "MinMaxPos=a,b,c,d\r\nNormPos=100,100,400,300" << QRect(100, 100, 300, 200);
}

void TestWindowState::placementApplies() {
    QFETCH(QString, entries);
    QFETCH(QRect, geometry);
    WriteText(fPath, QStringLiteral("[frmMain]\r\n") + entries + QStringLiteral("\r\n"));
    TRun run(fPath);
    run.Storage->RestoreState();
    QCOMPARE(run.Window.geometry(), geometry);
}

// CentreOnMainWindow centres on the widget named frmMain, CentreOnDesktop centres on the primary
// screen's available area, and PlatformDefault leaves the geometry alone. The frame centres may
// differ by 2 pixels from rounding.
void TestWindowState::firstShowRules() {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget main;
    main.setObjectName(QStringLiteral("frmMain"));
    main.setGeometry(60, 80, 500, 400);
    main.show();
    {
        TRun run(fPath, QStringLiteral("frmOptions"), false, TFirstShowRule::CentreOnMainWindow);
        run.Storage->RestoreState();
        run.Window.show();
        QVERIFY(qAbs(run.Window.frameGeometry().center().x() - main.frameGeometry().center().x()) <=
                2);
        QVERIFY(qAbs(run.Window.frameGeometry().center().y() - main.frameGeometry().center().y()) <=
                2);
        // A later showing leaves it where the user put it.
        run.Window.hide();
        run.Window.move(10, 10);
        // Only the first restore places the window, so the position the test set by hand survives.
        run.Storage->RestoreState();
        QCOMPARE(run.Window.pos(), QPoint(10, 10));
    }
    {
        TRun run(fPath, QStringLiteral("frmPlayer"), false, TFirstShowRule::CentreOnDesktop);
        run.Storage->RestoreState();
        run.Window.show();
        QVERIFY(qAbs(run.Window.frameGeometry().center().x() - screen.center().x()) <= 2);
        QVERIFY(qAbs(run.Window.frameGeometry().center().y() - screen.center().y()) <= 2);
    }
    {
        TRun run(fPath, QStringLiteral("frmMain"), true, TFirstShowRule::PlatformDefault);
        run.Storage->RestoreState();
        QCOMPARE(run.Window.geometry(), QRect(50, 60, 300, 200));
    }
    // A stored placement that applies switches the rule off.
    WriteText(fPath, QStringLiteral("[frmPlayer]\r\nNormPos=20,30,320,230\r\n"));
    TRun run(fPath, QStringLiteral("frmPlayer"), false, TFirstShowRule::CentreOnDesktop);
    run.Storage->RestoreState();
    QCOMPARE(run.Window.geometry(), QRect(20, 30, 300, 200));
}

// FormVersion=zero makes RestoreState throw before the placement applies, yet the first show is
// still centred on the desktop.
void TestWindowState::firstShowRuleAlsoWhenRestoreFails() {
    WriteText(fPath,
              QStringLiteral("[frmPlayer]\r\nFormVersion=zero\r\nNormPos=20,30,320,230\r\n"));
    TRun run(fPath, QStringLiteral("frmPlayer"), false, TFirstShowRule::CentreOnDesktop);
    QVERIFY_THROWS_EXCEPTION(EConvertError, run.Storage->RestoreState());
    run.Window.show();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(qAbs(run.Window.frameGeometry().center().x() - screen.center().x()) <= 2);
}

// A negative FormVersion makes the storage ignore every stored value: placement, ShowCmd and
// properties. The restore still counts as done, and the next save writes the current state under
// FormVersion=0.
void TestWindowState::negativeFormVersion() {
    WriteText(fPath, QStringLiteral(
                         "[frmMain]\r\nFormVersion=-1\r\nShowCmd=3\r\nNormPos=100,100,400,300\r\n"
                         "Panel1_Width=300\r\n"));
    TRun run(fPath);
    run.Storage->RestoreState();
    QVERIFY(run.Storage->Restored());
    QCOMPARE(run.Window.Width, 185);
    QCOMPARE(run.Window.geometry(), QRect(50, 60, 300, 200));
    QVERIFY(!(run.Window.windowState() & Qt::WindowMaximized));
    run.Storage->SaveState();
    const QString text = run.Storage->DocumentText();
    QVERIFY(text.contains(QStringLiteral("\r\nFormVersion=0\r\n")));
    QVERIFY(text.contains(QStringLiteral("\r\nShowCmd=1\r\n")));
    // From the TRun rectangle: 50+300=350 and 60+200=260.
    QVERIFY(text.contains(QStringLiteral("\r\nNormPos=50,60,350,260\r\n")));
    QVERIFY(text.contains(QStringLiteral("\r\nPanel1_Width=185\r\n")));
}

void TestWindowState::showCommands_data() {
    QTest::addColumn<QString>("entries");
    QTest::addColumn<bool>("isMain");
    QTest::addColumn<int>("state");
    // Qt state flags are kept as ints so a row can hold minimized and maximized together.
    const int normal = Qt::WindowNoState, min = Qt::WindowMinimized, max = Qt::WindowMaximized;
    // ShowCmd values 1, 5, 9, 0, 42, -1 and empty all bring up a normal window.
    for (const char* v : {"1", "5", "9", "0", "42", "-1", ""})
        QTest::newRow(qPrintable(QStringLiteral("ShowCmd=%1").arg(QLatin1String(v))))
            << QStringLiteral("ShowCmd=%1").arg(QLatin1String(v)) << false << normal;
    // These three values bring up a minimized window.
    for (const char* v : {"2", "6", "7"})
        QTest::newRow(qPrintable(QStringLiteral("ShowCmd=%1").arg(QLatin1String(v))))
            << QStringLiteral("ShowCmd=%1").arg(QLatin1String(v)) << false << min;
    QTest::newRow("ShowCmd=3") << "ShowCmd=3" << false << max;
    // A main window honours a stored minimized state too.
    QTest::newRow("main window minimized") << "ShowCmd=2" << true << min;
    // Flags=2 with ShowCmd=2 brings the window up minimized with maximized as its restored state.
    QTest::newRow("minimized, back to maximized") << "ShowCmd=2\r\nFlags=2" << true << (min | max);
}

void TestWindowState::showCommands() {
    QFETCH(QString, entries);
    QFETCH(bool, isMain);
    QFETCH(int, state);
    WriteText(fPath, QStringLiteral("[frmX]\r\n") + entries + QStringLiteral("\r\n"));
    TRun run(fPath, QStringLiteral("frmX"), isMain);
    run.Storage->RestoreState();
    // Restoring and then showing is the order a real window goes through.
    run.Window.show(); // the state set before the window became visible is how it comes up
    QCOMPARE(int(run.Window.windowState()), state);
    QCOMPARE(run.Window.isMinimized(), bool(state & Qt::WindowMinimized));
}

// Each SaveState refreshes the document text: maximized is stored as ShowCmd=3 and Flags=0,
// minimized from maximized as 2 and 2, and plainly minimized as 2 and 0.
void TestWindowState::copiedShowCommands() {
    TRun run(fPath);
    run.Storage->RestoreState();
    run.Window.show();
    run.Window.setWindowState(Qt::WindowMaximized);
    run.Storage->SaveState();
    QVERIFY(run.Storage->DocumentText().contains(QStringLiteral("\r\nShowCmd=3\r\nFlags=0\r\n")));
    run.Window.setWindowState(Qt::WindowMinimized | Qt::WindowMaximized);
    run.Storage->SaveState();
    QVERIFY(run.Storage->DocumentText().contains(QStringLiteral("\r\nShowCmd=2\r\nFlags=2\r\n")));
    run.Window.setWindowState(Qt::WindowMinimized);
    run.Storage->SaveState();
    QVERIFY(run.Storage->DocumentText().contains(QStringLiteral("\r\nShowCmd=2\r\nFlags=0\r\n")));
}

// The mark bytes go in front of text encoded the same way. The last row has no mark and uses the
// system encoding.
void TestWindowState::encodingsAreWrittenBack_data() {
    QTest::addColumn<QByteArray>("mark");
    QTest::addColumn<int>("encoding");
    QTest::newRow("UTF-8 with mark") << QByteArray("\xEF\xBB\xBF") << int(QStringConverter::Utf8);
    QTest::newRow("UTF-16 LE") << QByteArray("\xFF\xFE") << int(QStringConverter::Utf16LE);
    QTest::newRow("UTF-16 BE") << QByteArray("\xFE\xFF") << int(QStringConverter::Utf16BE);
    QTest::newRow("no mark: system") << QByteArray() << int(QStringConverter::System);
}

void TestWindowState::encodingsAreWrittenBack() {
    QFETCH(QByteArray, mark);
    QFETCH(int, encoding);
    const auto qtEncoding = QStringConverter::Encoding(encoding);
    // The literal is split so the hex escape does not take the following c as another hex digit.
    const QString value = QString::fromUtf8("mp3, fl\xC3\xA2"
                                            "c, \xD0\xB6");
    WriteBytes(
        fPath,
        mark +
            QByteArray(
                QStringEncoder(qtEncoding)
                    .encode(QStringLiteral("[frmMain]\r\ncolType_StyleClass=%1\r\n").arg(value))));
    {
        TRun run(fPath);
        run.Storage->RestoreState();
        QCOMPARE(run.Window.StyleClass, value);
        run.Exit();
    }
    const QByteArray bytes = ReadBytes(fPath);
    // The file keeps the mark it was read with; a file without a mark does not gain a UTF-8 one.
    QVERIFY(bytes.startsWith(mark));
    if (mark.isEmpty())
        QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
    const QString text =
        QStringDecoder(qtEncoding).decode(QByteArrayView(bytes).sliced(mark.size()));
    QVERIFY(text.startsWith(
        QStringLiteral("[frmMain]\r\ncolType_StyleClass=%1\r\nFormVersion=0\r\n").arg(value)));
    // The read-back entry comes first, FormVersion=0 is appended after it, and the section ends
    // with an empty line.
    QVERIFY(text.endsWith(QStringLiteral("\r\n\r\n")));
}

void TestWindowState::readOnlyFileIsUntouched() {
    const QByteArray stored("[frmMain]\r\n; kept as it is\r\nPanel1_Width=300\r\n");
    WriteBytes(fPath, stored);
    // Read-only for everyone, so ReadOnly() reports it and no save may touch the file.
    QFile::setPermissions(fPath, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    const QDateTime modified = QFileInfo(fPath).lastModified();
    {
        TRun run(fPath);
        QVERIFY(run.Storage->ReadOnly());
        const QString before = run.Storage->DocumentText();
        run.Storage->RestoreState();
        QCOMPARE(run.Window.Width, 300); // applied normally
        run.Window.Width = 100;
        run.Storage->SaveState();
        // A save on a read-only file leaves the document text as it was, so the Width of 100 is
        // never recorded.
        QCOMPARE(run.Storage->DocumentText(), before);
        run.Exit();
    }
    QCOMPARE(ReadBytes(fPath), stored);
    // The unchanged modification time shows the file was not even rewritten with the same bytes.
    QCOMPARE(QFileInfo(fPath).lastModified(), modified);
    // Write permission is restored so the case folder can be removed later.
    QFile::setPermissions(fPath, QFile::ReadOwner | QFile::WriteOwner);
}

void TestWindowState::faultyIntegers_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    // True only for ShowCmd: with that key faulty, the tests expect NormPos to have applied
    // already.
    QTest::addColumn<bool>("placementGiven");
    QTest::newRow("FormVersion") << "FormVersion"
                                 << "abc" << false;
    QTest::newRow("Flags") << "Flags"
                           << "1.5" << false;
    QTest::newRow("PixelsPerInch") << "PixelsPerInch"
                                   << "96dpi" << false;
    QTest::newRow("ShowCmd") << "ShowCmd"
                             << "max" << true;
}

// Each faulty integer must raise EConvertError with the value's message and the native file path.
// The loop restores twice to show that a second attempt fails the same way and still leaves the
// state unrestored.
void TestWindowState::faultyIntegers() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(bool, placementGiven);
    const QString stored =
        QStringLiteral("[frmMain]\r\n%1=%2\r\nNormPos=100,100,400,300\r\nPanel1_Width=300\r\n\r\n")
            .arg(key, value);
    WriteText(fPath, stored);
    {
        TRun run(fPath);
        for (int showing = 0; showing < 2; ++showing) {
            try {
                run.Storage->RestoreState();
                // Reached only if RestoreState returned without throwing.
                QFAIL("no error raised");
            } catch (const EConvertError& e) {
                // The value's message, then the file that holds it.
                QCOMPARE(e.Message(),
                         QStringLiteral("'%1' is not a valid integer value\nFile: \"%2\"")
                             .arg(value, QDir::toNativeSeparators(fPath)));
            }
            QVERIFY(!run.Storage->Restored());
        }
        // No property applies after the error, which is why 185 remains.
        QCOMPARE(run.Window.Width, 185); // the properties are not applied
        QCOMPARE(run.Window.geometry() == QRect(100, 100, 300, 200), placementGiven);
        run.Window.Width = 120;
        // The 120 set above is not written. Only the version is changed: a faulty FormVersion is
        // replaced in place, and otherwise FormVersion=0 is appended at the end of the section.
        run.Storage->SaveState();
        run.Exit();
    }
    QString expected = stored;
    if (key == QLatin1String("FormVersion"))
        expected.replace(QStringLiteral("FormVersion=abc"), QStringLiteral("FormVersion=0"));
    else
        expected.replace(QStringLiteral("Panel1_Width=300\r\n"),
                         QStringLiteral("Panel1_Width=300\r\nFormVersion=0\r\n"));
    QCOMPARE(QString::fromUtf8(ReadBytes(fPath)), expected);
}

// Empty values for the four integer keys count as 0 and raise nothing. The restore succeeds and
// the properties apply, but the placement does not.
void TestWindowState::emptyPlacementIntegersCountAsZero() {
    WriteText(fPath,
              QStringLiteral("[frmMain]\r\nFormVersion=\r\nFlags=\r\nShowCmd=\r\nPixelsPerInch=\r\n"
                             "NormPos=100,100,400,300\r\nPanel1_Width=300\r\n"));
    TRun run(fPath);
    run.Storage->RestoreState();
    QVERIFY(run.Storage->Restored());
    QCOMPARE(run.Window.geometry(), QRect(50, 60, 300, 200)); // 0 pixels per inch never matches
    QCOMPARE(run.Window.Width, 300);
}

void TestWindowState::unreadableFileRaisesAndIsNotOverwritten() {
    // The path names a folder, so it exists but cannot be read as a file.
    QVERIFY(QDir().mkpath(fPath)); // a folder in place of the file: it exists, it cannot be read
    const int reports = ErrorReportCount();
    {
        // Built by hand rather than through TRun, because TRun's constructor calls SetFileName,
        // which throws here.
        TFakeWindow window;
        auto storage =
            std::make_unique<TWindowStateStorage>(WidgetWindow(&window), QStringLiteral("frmMain"),
                                                  true, TFirstShowRule::PlatformDefault);
        QVERIFY_THROWS_EXCEPTION(EOSError, storage->SetFileName(fPath));
        // The name is kept even though reading failed.
        QCOMPARE(storage->FileName(), fPath);
        storage->RestoreState(); // the window still works
        storage->SaveState();
        storage.reset();
    }
    // No write replaces the folder, and ErrorReportCount shows no report was made along the way.
    QVERIFY(QFileInfo(fPath).isDir());
    QCOMPARE(ErrorReportCount(), reports);
}

void TestWindowState::failedWriteIsReportedAndKeepsTheOldFile() {
    const QByteArray stored("[frmMain]\r\nPanel1_Width=300\r\n");
    WriteBytes(fPath, stored);
    QStringList messages;
    SetErrorReportHandler([&](const QString& m) {
        messages << m;
        return TErrorChoice::Continue;
    });
    // Every write fails with this message, standing for a full disk.
    SetWriteFaultHook(
        [](const QString&, qint64) { return QStringLiteral("No space left on device"); });
    {
        TRun run(fPath);
        run.Storage->RestoreState();
        run.Window.Width = 99;
        run.Storage->SaveState();
        run.Exit(); // must not throw
    }
    SetWriteFaultHook({});
    // Exactly one report across SaveState, Exit and the storage's end.
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages.first().contains(QStringLiteral("No space left on device")));
    QCOMPARE(ReadBytes(fPath), stored);
    // Only frmMain.ini is in the folder afterwards, so the failed write leaves no other file
    // beside the old one.
    QCOMPARE(QDir(QFileInfo(fPath).absolutePath()).entryList(QDir::Files),
             QStringList{QStringLiteral("frmMain.ini")});
}

// The file changes on disk after the storage has read it. Setting the same path again keeps the
// text read first, so 300 applies, not 400.
void TestWindowState::sameNameAgainDoesNotReload() {
    WriteText(fPath, QStringLiteral("[frmMain]\r\nPanel1_Width=300\r\n"));
    TRun run(fPath);
    WriteText(fPath, QStringLiteral("[frmMain]\r\nPanel1_Width=400\r\n"));
    run.Storage->SetFileName(fPath);
    run.Storage->RestoreState();
    QCOMPARE(run.Window.Width, 300);
}

// A window whose close query may refuse, watched by its storage.
class TClosingWindow : public TFakeWindow {
public:
    // When true, closeEvent ignores the close, so the window stays open and close() returns false.
    bool Refuse = false;

protected:
    void closeEvent(QCloseEvent* event) override {
        if (Refuse)
            event->ignore();
        else
            event->accept();
    }
};

// With TWindowWatch::ShowAndClose the storage follows the window's own events. The first show
// restores, an accepted close saves, and the storage's end writes whatever was last copied.
void TestWindowState::watchedWindowDrivesItsStorage() {
    WriteText(fPath, QStringLiteral("[frmMain]\r\nPanel1_Width=300\r\n"));
    // The window is declared before the storage, so the storage is destroyed first when the lambda
    // returns and writes the file while the window still exists.
    auto run = [this](const std::function<void(TClosingWindow&, TWindowStateStorage&)>& body) {
        TClosingWindow window;
        window.setGeometry(50, 60, 300, 200);
        TWindowStateStorage storage(WidgetWindow(&window, TWindowWatch::ShowAndClose),
                                    QStringLiteral("frmMain"), true,
                                    TFirstShowRule::PlatformDefault);
        storage.SetStoredProps(window.Props());
        storage.SetFileName(fPath);
        body(window, storage);
    };
    run([](TClosingWindow& window, TWindowStateStorage& storage) {
        // The first showing applies the stored state before the window is visible.
        QVERIFY(!storage.Restored());
        window.show();
        QVERIFY(storage.Restored());
        QCOMPARE(window.Width, 300);
        // A refused close copies nothing; the state is copied when the storage goes.
        window.Width = 250;
        window.Refuse = true;
        QVERIFY(!window.close());
        QVERIFY(window.isVisible());
        QVERIFY(!storage.Saved());
    });
    // The 250 reached the file through the storage's end, since the refused close copied nothing.
    QVERIFY(Lines(fPath).contains(QStringLiteral("Panel1_Width=250")));

    run([](TClosingWindow& window, TWindowStateStorage& storage) {
        window.show();
        QCOMPARE(window.Width, 250);
        // An accepted close copies the state; the storage does not copy it again.
        window.Width = 240;
        QVERIFY(window.close());
        QVERIFY(storage.Saved());
        QVERIFY(storage.DocumentText().contains(QStringLiteral("Panel1_Width=240")));
        // Set after the accepted close, so it is never copied: the file keeps 240.
        window.Width = 230;
    });
    QVERIFY(Lines(fPath).contains(QStringLiteral("Panel1_Width=240")));
}

SORTELLE_TEST_MAIN(TestWindowState)
#include "tst_windowstate.moc"
