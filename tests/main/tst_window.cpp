// The main window as a whole: its kept properties in frmMain.ini, a state file
// that cannot be read, the progress bar's place, and the double-click and
// close handler working with the player window.
#include "common/TestMain.h"

#include "MainFixture.h"
#include "player/uMediaPlayer.h"
#include "player/uPlayer.h"
#include "settings/uWindowStateStorage.h"

#include <QProgressBar>
#include <QtEndian>

namespace {
// A mono 8-bit WAV of silence.
void WriteSilentWav(const QString& path, int seconds) {
    // The header fields follow the WAV layout for 8-bit mono PCM at 8000 samples a second, one
    // byte per sample, so a 30-second file holds 240000 data bytes.
    const quint32 rate = 8000;
    const quint32 samples = rate * quint32(seconds);
    QByteArray data("RIFF");
    // Both helpers append in little-endian order, as the WAV header requires, whatever the host's
    // byte order.
    auto put32 = [&](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        data.append(b, 4);
    };
    auto put16 = [&](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        data.append(b, 2);
    };
    // The RIFF chunk size counts the 36 header bytes after this field plus the data: for 30
    // seconds that is 36 + 240000 = 240036.
    put32(36 + samples);
    data.append("WAVEfmt ");
    // The format chunk is 16 bytes: PCM format 1, one channel, then the sample rate and the byte
    // rate, both 8000 because each sample is one byte.
    put32(16);
    put16(1);
    put16(1);
    put32(rate);
    put32(rate);
    // Block align 1 and 8 bits per sample.
    put16(1);
    put16(8);
    data.append("data");
    put32(samples);
    // Unsigned 8-bit samples are silent at their midpoint 0x80, not at zero.
    data.append(QByteArray(int(samples), char(0x80)));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // On failure QVERIFY records the error and returns from this helper only, so the file is left
    // unwritten.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// These are the kept keys in the order the state document must hold them, 18 entries. The copy
// test compares the keys of both the in-memory and the written document against this exact order.
const QStringList KeptKeys{QStringLiteral("btnCategoryView_Down"),
                           QStringLiteral("Panel1_Visible"),
                           QStringLiteral("Panel1_Width"),
                           QStringLiteral("colAdded_Width"),
                           QStringLiteral("colDuration_Width"),
                           QStringLiteral("colExtension_Width"),
                           QStringLiteral("colName_Width"),
                           QStringLiteral("colPath_Width"),
                           QStringLiteral("colProgress_SlideCaptionLocation"),
                           QStringLiteral("colSize_Width"),
                           QStringLiteral("colType_Alignment"),
                           QStringLiteral("colAdded_Sorted"),
                           QStringLiteral("colDuration_Sorted"),
                           QStringLiteral("colExtension_Sorted"),
                           QStringLiteral("colName_Sorted"),
                           QStringLiteral("colProgress_Position"),
                           QStringLiteral("colSize_Sorted"),
                           QStringLiteral("colType_StyleClass")};
} // namespace

class TestWindow : public QObject {
    Q_OBJECT
    TMainFixture f;

    // This is the state file inside the fixture's data folder: the path the tests write to and the
    // path the window saves to.
    static QString IniFile() { return TMainFixture::Folder() + QStringLiteral("/frmMain.ini"); }
    // The bytes are written as they are, and the data folder is created first in case it does not
    // exist.
    static void WriteIni(const QByteArray& text) {
        QDir().mkpath(TMainFixture::Folder());
        QFile file(IniFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // The property keys of a state document, in their order.
    static QStringList PropertyKeys(const QString& document) {
        // Lines without '=', such as the section header, are skipped, and so are keys outside
        // KeptKeys, such as FormVersion. The match is case-sensitive, so "PANEL1_WIDTH=300" would
        // not count.
        QStringList keys;
        for (const QString& line : document.split(QStringLiteral("\r\n"))) {
            const QString key = line.section(u'=', 0, 0);
            if (line.contains(u'=') && KeptKeys.contains(key))
                keys << key;
        }
        return keys;
    }

private Q_SLOTS:
    // The seams are installed once for the whole test case, before any window is made.
    void initTestCase() { f.InstallSeams(); }
    void cleanup() {
        // Each test ends with the window stopped. Any report the fixture collected during the test
        // fails it, and the message lists all of them.
        f.Stop();
        QVERIFY2(f.Reports.isEmpty(), qPrintable(f.Reports.join(u'\n')));
    }

    void keptPropertiesAreAppliedAtTheFirstShowing() {
        // Start() clears the data folder: write the file after that, then a
        // second window reads it.
        f.Start(false);
        f.Stop();
        // The section and key names use other capitals than the window writes (FRMMAIN,
        // PANEL1_WIDTH) and still take effect, as the 300 below shows. Both "no" and "FALSE" read
        // as false, and the empty colName_Width leaves the width at 8.
        WriteIni("[FRMMAIN]\r\nFormVersion=0\r\nbtnCategoryView_Down=no\r\nPanel1_Visible=FALSE\r\n"
                 "PANEL1_WIDTH=300\r\ncolName_Width=\r\ncolType_Alignment=taLeftJustify\r\n"
                 "colProgress_SlideCaptionLocation=clLeft\r\ncolProgress_Position=3\r\n"
                 "colName_Sorted=TRUE\r\ncolSize_Sorted=TRUE\r\ncolType_StyleClass=fancy\r\n");
        // The window is made directly rather than through Start, so the file just written is not
        // cleared, and the global frmMain is pointed at it by hand.
        f.Main = std::make_unique<TfrmMain>();
        frmMain = f.Main.get();
        TfrmMain& w = f.W();
        // Constructing the window reads nothing into it; restoring waits for the first show.
        QVERIFY(!w.StateStorage().Restored());
        QCOMPARE(w.Panel1->maximumWidth(), 185); // nothing applied before the first showing
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.StateStorage().Restored());
        QVERIFY(!w.btnCategoryView->isChecked());
        // A hidden panel hides its splitter too.
        QVERIFY(w.Panel1->isHidden());
        QVERIFY(w.Splitter1->isHidden());
        // Both the maximum and the actual width take the kept 300.
        QCOMPARE(w.Panel1->maximumWidth(), 300);
        QCOMPARE(w.Panel1->width(), 300);
        QCOMPARE(w.grdTable->ColumnByName(QStringLiteral("colName"))->Width(), 8);
        QCOMPARE(w.grdTable->ColumnByName(QStringLiteral("colType"))->Alignment(), taLeftJustify);
        QCOMPARE(w.grdTable->ColumnByName(QStringLiteral("colProgress"))->SlideCaptionLocation(),
                 clLeft);
        QCOMPARE(w.grdTable->ColumnByName(QStringLiteral("colProgress"))->Position(), 3);
        // The last sorted mark in list order wins.
        QVERIFY(w.grdTable->ColumnByName(QStringLiteral("colSize"))->Sorted());
        // colName_Sorted comes before colSize_Sorted in KeptKeys, so colName's TRUE is overridden.
        QVERIFY(!w.grdTable->ColumnByName(QStringLiteral("colName"))->Sorted());
        QCOMPARE(w.grdTable->ColumnByName(QStringLiteral("colType"))->StyleClass(),
                 QStringLiteral("fancy"));
        // The category view button shows the panel again, at its width.
        w.btnCategoryView->click();
        QVERIFY(w.Panel1->isVisible());
        QCOMPARE(w.Panel1->width(), 300);
    }

    void theEighteenPropertiesAreCopiedInListOrder() {
        f.Start();
        // The values set before closing, 222 and 77, are the ones looked for in the document. The
        // other checks show the defaults it writes, such as TRUE for the button and the panel.
        f.W().Panel1->setFixedWidth(222);
        f.W().grdTable->ColumnByName(QStringLiteral("colDuration"))->SetWidth(77);
        f.W().close();
        // The close is handled through the event loop, and processing events lets it finish before
        // the window and its storage are checked.
        QCoreApplication::processEvents();
        QVERIFY(!f.W().isVisible());
        QVERIFY(f.W().StateStorage().Saved());
        // DocumentText holds the state kept at close, before any file exists.
        const QString document = f.W().StateStorage().DocumentText();
        QCOMPARE(PropertyKeys(document), KeptKeys);
        // These three lines must be adjacent and in this order, matching the head of KeptKeys.
        QVERIFY(document.contains(
            QStringLiteral("\r\nbtnCategoryView_Down=TRUE\r\nPanel1_Visible=TRUE\r\n"
                           "Panel1_Width=222\r\n")));
        QVERIFY(document.contains(QStringLiteral("\r\ncolDuration_Width=77\r\n")));
        QVERIFY(document.contains(QStringLiteral("\r\ncolType_Alignment=taCenter\r\n")));
        QVERIFY(
            document.contains(QStringLiteral("\r\ncolProgress_SlideCaptionLocation=clTop\r\n")));
        // Written when the window is destroyed.
        f.Stop();
        // The file is read as bytes and decoded with the local 8-bit codec. It starts with the
        // section header and FormVersion=0, which PropertyKeys skips.
        const QString written = QString::fromLocal8Bit(TMainFixture::ReadAll(IniFile()));
        QVERIFY(written.startsWith(QStringLiteral("[frmMain]\r\nFormVersion=0\r\n")));
        QCOMPARE(PropertyKeys(written), KeptKeys);
    }

    void draggingTheSplitterSetsThePanelWidth() {
        f.Start();
        TSplitter* splitter = f.W().Splitter1;
        // The grip is one pixel in from the splitter's left edge, halfway down.
        const QPoint grip(1, splitter->height() / 2);
        QTest::mousePress(splitter, Qt::LeftButton, {}, grip);
        QTest::mouseMove(splitter, grip + QPoint(50, 0));
        QTest::mouseRelease(splitter, Qt::LeftButton, {}, grip + QPoint(50, 0));
        // 235 is 185 plus the 50-pixel move.
        QCOMPARE(f.W().Panel1->width(), 235);
        // Never narrower than the splitter's minimum, and the grid keeps some room.
        QTest::mousePress(splitter, Qt::LeftButton, {}, grip);
        // A 400-pixel move to the left would take the panel below the minimum, so its width stops
        // at MinSize.
        QTest::mouseMove(splitter, grip - QPoint(400, 0));
        QTest::mouseRelease(splitter, Qt::LeftButton, {}, grip - QPoint(400, 0));
        QCOMPARE(f.W().Panel1->width(), splitter->MinSize());
        QTest::mousePress(splitter, Qt::LeftButton, {}, grip);
        // A 5000-pixel move to the right would overrun the window, so the panel stops where the
        // grid keeps MinSize.
        QTest::mouseMove(splitter, grip + QPoint(5000, 0));
        QTest::mouseRelease(splitter, Qt::LeftButton, {}, grip + QPoint(5000, 0));
        QVERIFY(f.G().width() >= splitter->MinSize());
        // The panel, the splitter and the grid's MinSize of room together fill the splitter's
        // parent, so the panel took all the rest.
        QCOMPARE(f.W().Panel1->width() + splitter->width() + splitter->MinSize(),
                 splitter->parentWidget()->width());
        // The width is what the window keeps.
        f.W().close();
        // Closing keeps whatever width the drags left, written as Panel1_Width.
        QVERIFY(f.W().StateStorage().DocumentText().contains(
            QStringLiteral("\r\nPanel1_Width=%1\r\n").arg(f.W().Panel1->width())));
    }

    void anUnreadableStateFileIsReportedAndStartUpGoesOn() {
        // As in the first test, the window is then made by hand, so the files placed below are
        // read at its creation.
        f.Start(false);
        f.Stop();
        // A file that exists but cannot be read, whoever runs the test: the
        // process's own memory at address 0.
        QDir().mkpath(TMainFixture::Folder());
        // Any earlier state file is removed so that the link can take its name.
        QFile::remove(IniFile());
        QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), IniFile()));
        QFile categories(TMainFixture::Folder() + QStringLiteral("/categories.xml"));
        QVERIFY(categories.open(QIODevice::WriteOnly));
        // One top-level item is written so the test can see that the categories still load after
        // the state file fails.
        categories.write("<xml><item text=\"Kept\" NodeID=\"0\" NodeType=\"0\"/></xml>");
        categories.close();
        f.Main = std::make_unique<TfrmMain>();
        frmMain = f.Main.get();
        // Creating the window reports the unreadable state file exactly once and does not throw,
        // since the checks below run.
        QCOMPARE(f.Reports.size(), 1);
        f.Reports.clear();
        // The rest of the creation handler ran.
        QVERIFY(Tree && CurrentTable);
        QCOMPARE(f.T().topLevelItemCount(), 1);
        QCOMPARE(f.T().topLevelItem(0)->text(0), QStringLiteral("Kept"));
        // The progress bar still gets its place in the status bar, even though the state read
        // failed.
        QCOMPARE(f.W().ProgressBar->parentWidget(), f.W().StatusBar);
        f.W().show();
        // Kept properties are applied at the first showing, so the showing must also go through
        // with the unreadable file.
        QVERIFY(QTest::qWaitForWindowExposed(f.Main.get()));
        f.Stop();
        // QFile::remove deletes the link itself, so later tests start without it.
        QVERIFY(QFile::remove(IniFile()));
        f.Reports.clear(); // whatever the storage says about its unreadable file at exit
    }

    void statusBarPanels() {
        f.Start();
        TStatusBar* bar = f.W().StatusBar;
        QCOMPARE(bar->PanelCount(), 3);
        QCOMPARE(bar->PanelAlignment(0), Qt::AlignLeft);
        QCOMPARE(bar->PanelAlignment(1), Qt::AlignHCenter);
        QCOMPARE(bar->PanelRect(1).left(), 120);
        QCOMPARE(bar->PanelRect(2).left(), 580);
        QCOMPARE(bar->height(), 19);
        // The bar starts hidden; it is placed only once it is shown and the status bar is drawn.
        QVERIFY(!f.W().ProgressBar->isVisible());
        // Drawing panel 2 places the progress bar in it.
        f.W().ProgressBar->show();
        // repaint draws at once, so the geometry set while drawing panel 2 can be checked on the
        // next line.
        bar->repaint();
        QCOMPARE(f.W().ProgressBar->geometry(), bar->PanelRect(2));
        // A resize can move the panel's rectangle, and the bar must follow on the next draw, which
        // processEvents delivers.
        f.W().resize(900, 500);
        QCoreApplication::processEvents();
        QCOMPARE(f.W().ProgressBar->geometry(), bar->PanelRect(2));
    }

    void doubleClickOpensEntriesAndTheCloseSavesThePositionFirst() {
        TMediaPlayerOptions options;
        // The default options are set before any player is made, so the player created below takes
        // them.
        options.Video = TMediaPlayerOptions::TVideo::None;
        options.Audio = TMediaPlayerOptions::TAudio::None;
        TMediaPlayer::SetDefaultOptions(options);
        f.Start();
        // The global frmPlayer is made by hand here and deleted at the end of this test.
        frmPlayer = new TfrmPlayer();
        QTreeWidgetItem* coll = f.AddNode(nullptr, QStringLiteral("C"), ntCollection);
        f.T().setCurrentItem(coll);
        const QString doc = TMainFixture::MakeFile(QStringLiteral("a.pdf"));
        const QString song = TMainFixture::FilesFolder() + QStringLiteral("/song.wav");
        WriteSilentWav(song, 30);
        // The fixture's file dialog seam returns these two paths when the import menu runs.
        f.DialogFiles = {doc, song};
        f.W().mnuImportFiles->trigger();
        QCOMPARE(f.G().RowCount(), 2);
        // This is the collection's table id, needed after the main window is gone to find the
        // table's file.
        const std::int32_t id = CurrentTable->ID();
        // Selecting another collection saves the imported rows to the file of this id.
        f.T().setCurrentItem(f.AddNode(nullptr, QStringLiteral("Other"), ntCollection));
        f.T().setCurrentItem(coll); // written and read back: not changed
        QVERIFY(!CurrentTable->IsChanged());

        auto doubleClick = [&](int row) {
            // A click first selects the row, and the double-click then lands on the centre of the
            // name cell.
            const QPoint at = f.G().CellRect(colNameIndex, row).center();
            QTest::mouseClick(f.G().viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(f.G().viewport(), Qt::LeftButton, {}, at);
        };
        // A document goes to the shell and changes nothing.
        doubleClick(0);
        // f.Opened collects the URLs handed to the shell; here there is exactly one, the PDF's.
        QCOMPARE(f.Opened, (QList<QUrl>{QUrl::fromLocalFile(doc)}));
        QVERIFY(!CurrentTable->IsChanged());
        // An audio entry plays, and the table is changed.
        doubleClick(1);
        QVERIFY(CurrentTable->IsChanged());
        // The test waits up to 10 seconds for playback to pass 0.3 seconds, so the saved position
        // is known to be above that.
        QTRY_VERIFY_WITH_TIMEOUT(frmPlayer->wmpPlayer->controls().currentPosition() > 0.3, 10000);

        // The close handler has the player write the position into the row
        // before the table is saved.
        f.W().close();
        QCoreApplication::processEvents();
        // With the window closed the global Tree is gone, so the table was saved on the way out.
        QVERIFY(!Tree);
        TItemGrid check;
        // A separate grid reads the saved file from disk, so the check does not depend on the
        // closed window.
        check.LoadFromTextFile(TCurrentTable::TableFileName(id), u',', u'|', 0);
        QCOMPARE(check.RowCount(), 2);
        // Row 1 is the WAV, and its colCurrentPosition holds the position the player wrote during
        // the close.
        QVERIFY(check.CellByName(QStringLiteral("colCurrentPosition"), 1).AsFloat() > 0.3);
        frmPlayer->close();
        delete frmPlayer;
        frmPlayer = nullptr;
    }
};

SORTELLE_TEST_MAIN(TestWindow)
#include "tst_window.moc"
