// What the user set up to look at comes back at the next start: the columns
// shown, the sort column with its direction (the header's arrow matching the
// rows' order) and the player's volume and mute. Two real runs of the program
// (this test program in its --program modes runs the program entry): the
// first changes them as the user does and closes, the second reports them.
// They are kept in the program's own state file, never in the window-state
// files.
#include "common/ChildProgram.h"
#include "common/DataFiles.h"
#include "common/TestMain.h"

#include "app/uProgram.h"
#include "player/uMediaPlayer.h"
#include "player/uMediaPlayerViews.h"
#include "player/uPlayer.h"
#include "ui/grid/uColumnMenu.h"
#include "ui/grid/uItemGrid.h"
#include "ui/main/uMain.h"

#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QRegularExpression>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

#include <cstdio>

using namespace data_files;

namespace {
const QByteArray OneCollection =
    "<xml><item text=\"Music\" NodeID=\"0\" NodeType=\"0\"><item text=\"Jazz\" "
    "NodeID=\"1\" NodeType=\"2\"/></item></xml>";

void Say(const QString& text) {
    std::printf("%s\n", qUtf8Printable(text));
    std::fflush(stdout);
}

// Runs `then` once the collection of the last session is shown.
void WhenShown(const std::function<void()>& then) {
    auto* poll = new QTimer(frmMain);
    QObject::connect(poll, &QTimer::timeout, frmMain, [poll, then] {
        if (!CurrentTable || CurrentTable->ID() != 1 || frmMain->grdTable->Loading())
            return;
        poll->stop();
        poll->deleteLater();
        then();
    });
    poll->start(20);
}

QString RowNames() {
    QStringList names;
    for (int i = 0; i < frmMain->grdTable->RowCount(); ++i)
        names << frmMain->grdTable->Cells(colNameIndex, i);
    return names.join(u',');
}

// The columns shown, the sort as the header's arrow shows it, the rows, the
// player's volume and mute.
void Report(const char* when) {
    TItemGrid& grid = *frmMain->grdTable;
    QStringList columns;
    for (int i = 0; i < ColumnCount; ++i)
        if (grid.Column(i)->Visible())
            columns << grid.Column(i)->Name();
    const QHeaderView* header = grid.horizontalHeader();
    const QString arrow = !header->isSortIndicatorShown()
                              ? QStringLiteral("none")
                              : grid.Column(header->sortIndicatorSection())->Name() +
                                    (header->sortIndicatorOrder() == Qt::AscendingOrder
                                         ? QStringLiteral(" ascending")
                                         : QStringLiteral(" descending"));
    Say(QStringLiteral("%1 columns: %2").arg(when, columns.join(u',')));
    Say(QStringLiteral("%1 arrow: %2").arg(when, arrow));
    Say(QStringLiteral("%1 rows: %2").arg(when, RowNames()));
    Say(QStringLiteral("%1 volume: %2 muted: %3")
            .arg(when)
            .arg(frmPlayer->wmpPlayer->volume())
            .arg(frmPlayer->wmpPlayer->mute() ? 1 : 0));
}

void ClickHeader(int column) {
    QHeaderView* header = frmMain->grdTable->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + 10, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

// As the user does it: rows added, the Name header clicked twice (descending),
// Size hidden and Path shown from the header's menu, the volume slider moved
// and the mute button clicked.
void ChangeEverything() {
    TItemGrid& grid = *frmMain->grdTable;
    for (const char* name : {"b", "a", "c"}) {
        const int row = grid.AddRow(1);
        grid.SetCells(colPathIndex, row, QStringLiteral("/music/%1.mp3").arg(QLatin1String(name)));
        grid.SetCells(colNameIndex, row, QLatin1String(name));
        grid.SetCells(colTypeIndex, row, QStringLiteral("9"));
    }
    CurrentTable->SetIsChanged(true);
    ClickHeader(colNameIndex);
    ClickHeader(colNameIndex);
    TColumnMenu& menu = *frmMain->ColumnMenu;
    menu.Popup(frmMain->mapToGlobal(QPoint(100, 100)));
    menu.ColumnAction(colSizeIndex)->trigger();
    menu.Popup(frmMain->mapToGlobal(QPoint(100, 100)));
    menu.ColumnAction(colPathIndex)->trigger();
    menu.Menu()->hide();
    auto* bar = frmPlayer->wmpPlayer->findChild<TMediaControlBar*>();
    bar->VolumeSlider()->setValue(35);
    frmPlayer->wmpPlayer->findChild<QToolButton*>(QStringLiteral("wmpMute"))->click();
    Report("set");
    frmMain->close();
}

// The second run: what came back, then a click on the sorted header flips the
// rows to ascending as the arrow said they were descending.
void ReportAndFlip() {
    Report("back");
    ClickHeader(colNameIndex);
    Report("flipped");
    frmMain->close();
}
} // namespace

class TestViewState : public QObject {
    Q_OBJECT

    static QByteArray Run(const char* mode) {
        TChildProgram child({QString::fromLatin1(mode)});
        if (!child.WaitForEnd(30000))
            return "did not end: " + child.Output();
        if (!child.EndedCleanly())
            return "failed: " + child.Output();
        return child.Output();
    }
    static QString Line(const QByteArray& out, const QString& start) {
        for (const QString& line : QString::fromUtf8(out).split(u'\n'))
            if (line.startsWith(start))
                return line.mid(start.size());
        return QStringLiteral("<none>");
    }

private Q_SLOTS:
    void init() {
        QDir(sortelle_test::HomeDir() + QStringLiteral("/Documents")).removeRecursively();
        WriteAll(File(QStringLiteral("categories.xml")), OneCollection);
        WriteAll(File(QStringLiteral("lastsession.json")),
                 R"({"expanded": [0], "shown": 1, "version": 1})");
    }

    void keptAcrossTwoRuns() {
        const QByteArray first = Run("--program-set");
        QCOMPARE(Line(first, "set rows: "), QStringLiteral("c,b,a"));
        QCOMPARE(Line(first, "set arrow: "), QStringLiteral("colName descending"));

        const QByteArray second = Run("--program-report");
        QCOMPARE(Line(second, "back columns: "), Line(first, "set columns: "));
        QVERIFY(Line(second, "back columns: ").contains(QStringLiteral("colPath")));
        QVERIFY(!Line(second, "back columns: ").contains(QStringLiteral("colSize")));
        QCOMPARE(Line(second, "back arrow: "), QStringLiteral("colName descending"));
        QCOMPARE(Line(second, "back rows: "), QStringLiteral("c,b,a"));
        QCOMPARE(Line(second, "back volume: "), QStringLiteral("35 muted: 1"));
        QCOMPARE(Line(second, "flipped arrow: "), QStringLiteral("colName ascending"));
        QCOMPARE(Line(second, "flipped rows: "), QStringLiteral("a,b,c"));

        // In the program's own file; the window-state files keep their keys.
        const QJsonObject state =
            QJsonDocument::fromJson(ReadAll(File(QStringLiteral("lastsession.json")))).object();
        QCOMPARE(state.value(QStringLiteral("volume")).toInt(), 35);
        QCOMPARE(state.value(QStringLiteral("muted")).toBool(), true);
        for (const QString& ini :
             {QStringLiteral("frmMain.ini"), QStringLiteral("frmPlayer.ini")}) {
            const QByteArray text = ReadAll(File(ini));
            QVERIFY2(!text.startsWith("<missing>"), qPrintable(ini));
            // (Panel1's Visible is the tree panel's own key.)
            const QRegularExpression ours(
                QStringLiteral("olume|[Mm]ute|col\\w*[._]Visible|scending"));
            const QRegularExpressionMatch match = ours.match(QString::fromUtf8(text));
            QVERIFY2(!match.hasMatch(), qPrintable(ini + QStringLiteral(": ") + match.captured()));
        }
    }

    // A state file of an earlier build (without these parts): the defaults.
    void earlierFileKeepsTheDefaults() {
        const QByteArray out = Run("--program-report");
        QCOMPARE(Line(out, "back columns: "),
                 QStringLiteral("colName,colType,colProgress,colExtension,colAdded,colDuration,"
                                "colSize"));
        QCOMPARE(Line(out, "back arrow: "), QStringLiteral("none"));
        QCOMPARE(Line(out, "back volume: "), QStringLiteral("50 muted: 0"));
    }
};

int main(int argc, char** argv) {
    if (argc == 2 &&
        (qstrcmp(argv[1], "--program-set") == 0 || qstrcmp(argv[1], "--program-report") == 0)) {
        const bool set = qstrcmp(argv[1], "--program-set") == 0;
        int programArgc = 1;
        return RunProgram(programArgc, argv,
                          [set] { WhenShown(set ? ChangeEverything : ReportAndFlip); });
    }
    sortelle_test::PrepareEnvironment();
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestViewState tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_viewstate.moc"
