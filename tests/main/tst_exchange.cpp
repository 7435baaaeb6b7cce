// A collection leaving the program and playlists coming in, through the
// collection's menu: "Export…" as CSV read back by Python's csv module and as
// an M3U8 playlist loaded and played by libmpv's own playlist loader; "Import
// Playlist…" and a dropped playlist through the ordinary import.
#include "common/TestMain.h"

#include "MainFixture.h"
#include "platform/NativePath.h"
#include "platform/RegionalSettings.h"
#include "player/uMpvApi.h"
#include "ui/main/uCollectionFiles.h"
#include "ui/main/uPlaylist.h"

#include "player/MediaFixtures.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A text given by its UTF-16 code units (lone surrogates too).
QString U(const char16_t* units) {
    // QString::fromUtf16 keeps a lone surrogate such as \xdce9 as it is, so the tests can write a
    // file-name byte that is not UTF-8 as one such unit. pathBytes pairs each unit with its byte.
    return QString::fromUtf16(units);
}

// A file whose name is given as the file system's bytes.
bool MakeFileNamed(const QByteArray& path, const QByteArray& content) {
    // Opening through the POSIX call passes the path bytes unchanged, so a name that no QString
    // spells can still be created. O_TRUNC empties a file that is already there.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    // A short write counts as a failure and is not retried.
    const bool ok = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    // close runs even after a failed write, so the descriptor is released. The result is true only
    // when both the write and the close succeeded.
    return ::close(fd) == 0 && ok;
}
} // namespace

// The fixture is started in init and stopped in cleanup for each test. The dialog handlers
// installed once in initTestCase read fExportTo and fPlaylist, so a test sets these before it
// triggers a menu item.
class TestExchange : public QObject {
    Q_OBJECT
    TMainFixture f;
    // Created anew in init and made current there; Export and the import right-click it.
    QTreeWidgetItem* fColl = nullptr;
    // An empty answer acts as a cancelled dialog, as exportRefusals relies on.
    QString fExportTo;  // the save dialog's answer
    QString fPlaylist;  // the open dialog's answer
    // exportCsvReadByPython expects home/Songs.m3u8 here: the collection's caption with .m3u8,
    // whatever file is then chosen.
    QString fSuggested; // what the save dialog was offered

    // The answer is stored before the click because the handler reads it while the menu item runs.
    void Export(const QString& file) {
        fExportTo = file;
        f.RightClick(fColl);
        // value() gives a null pointer when no popup was recorded, so a missing menu fails the
        // comparison instead of reading past the list.
        QCOMPARE(f.Popups.value(f.Popups.size() - 1), f.W().pumCollection);
        f.W().CollectionFiles->mnuExport->trigger();
    }
    // One row as an import would have made it.
    void AddRow(const QString& path, const QString& name, int type, const QString& duration,
                const QString& size) {
        // AddRow(1) returns the new row's index, and every cell is written there. The Added date
        // is fixed at 2014-04-27, which the CSV shows as 2014-04-27 unless a test overwrites that
        // cell.
        const int row = f.G().AddRow(1);
        f.G().SetCells(colPathIndex, row, path);
        f.G().SetCells(colNameIndex, row, name);
        // The extension comes from the path, for example "/m/line|break.txt" gives "txt", the
        // value the CSV expects.
        f.G().SetCells(colExtensionIndex, row, QFileInfo(path).suffix());
        f.G().Cell(colTypeIndex, row).SetAsInteger(type);
        f.G().SetCells(colDurationIndex, row, duration);
        f.G().SetCells(colSizeIndex, row, size);
        f.G().Cell(colAddedIndex, row).SetAsDateTime(DateTimeFromQDate(QDate(2014, 4, 27)));
        // The table is marked changed, as an import marks it, so it counts as unsaved.
        CurrentTable->SetIsChanged(true);
    }

private Q_SLOTS:
    void initTestCase() {
        f.InstallSeams();
        // The handler records what the dialog was offered and answers with whatever the running
        // test set.
        TCollectionFiles::SetExportFileHandler([this](const QString& suggested) {
            fSuggested = suggested;
            return fExportTo;
        });
        TCollectionFiles::SetPlaylistFileHandler([this](const QString&) { return fPlaylist; });
    }
    void init() {
        // Each test starts from a fresh window with one category holding the Songs collection.
        f.Start();
        QTreeWidgetItem* cat = f.AddNode(nullptr, QStringLiteral("Media"), ntCategory);
        fColl = f.AddNode(cat, QStringLiteral("Songs"), ntCollection);
        // Expanding the category makes the collection's row visible in the tree, where RightClick
        // aims.
        cat->setExpanded(true);
        // Making Songs current puts its table in the grid, so AddRow and f.G() work on it.
        f.T().setCurrentItem(fColl);
    }
    void cleanup() {
        f.Stop();
        // This undoes the de_DE settings that exportCsvReadByPython sets, so later tests see the
        // defaults.
        ResetRegionalSettings();
        // Any report raised during the test fails it here, with all of them joined in the message.
        QVERIFY2(f.Reports.isEmpty(), qPrintable(f.Reports.join(u'\n')));
    }

    // -- the formats' pieces ------------------------------------------------

    void durationSeconds_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("seconds");
        // Minutes and seconds: 3*60+25 = 205. Hours: 1*3600+2*60+3 = 3723.
        QTest::newRow("minutes") << "03:25" << 205;
        QTest::newRow("hours") << "1:02:03" << 3723;
        QTest::newRow("zero") << "00:00" << 0;
        // -1 means no duration. It is given for an empty text, a text that is not a number, one
        // part, four parts, a sign, or a number too large.
        QTest::newRow("empty (audio)") << "" << -1;
        QTest::newRow("no duration") << "abc" << -1;
        QTest::newRow("one part") << "25" << -1;
        QTest::newRow("four parts") << "1:2:3:4" << -1;
        QTest::newRow("sign") << "-1:00" << -1;
        QTest::newRow("too long") << "99999999999:00" << -1;
    }
    void durationSeconds() {
        QFETCH(QString, text);
        QFETCH(int, seconds);
        QCOMPARE(DurationSeconds(text), seconds);
    }

    // Each row is checked in both directions, so NativePath and CataloguePath must be exact
    // inverses on these values.
    void pathBytes_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ascii") << "/a/b.mp3" << QByteArray("/a/b.mp3");
        QTest::newRow("umlaut") << "/Gr\u00f6\u00dfe"
                                << QByteArray("/Gr\xc3\xb6\xc3\x9f"
                                              "e");
        // One lone surrogate unit stands for one file-name byte, and back.
        QTest::newRow("latin-1 byte") << U(u"/caf\xdce9.mp3") << QByteArray("/caf\xe9.mp3");
        QTest::newRow("outside the plane")
            << QString::fromUcs4(U"/\U0001F3B5") << QByteArray("/\xf0\x9f\x8e\xb5");
        // Two bytes that start a multi-byte sequence but end early stay two separate units, and
        // back.
        QTest::newRow("bytes of a cut sequence") << U(u"/\xdce2\xdc82") << QByteArray("/\xe2\x82");
    }
    void pathBytes() {
        QFETCH(QString, path);
        QFETCH(QByteArray, bytes);
        QCOMPARE(NativePath(path), bytes);
        QCOMPARE(CataloguePath(bytes), path);
    }

    void readPlaylist() {
        // The data covers a byte-order mark, CR LF and LF endings, comments, a blank line, file
        // URLs, web addresses and a byte that is not UTF-8. The last line has no line end.
        const QByteArray data = "\xEF\xBB\xBF#EXTM3U\r\n"
                                "#EXTINF:205,A song\r\n"
                                "../Music/a.mp3\r\n"
                                "# a comment\r\n"
                                "sub/./b.mp3\r\n"
                                "\r\n"
                                "/abs/c.mp3\n"
                                "file:///abs/Live%2C%202013/d.mp3\n"
                                "file://localhost/abs/e.mp3\n"
                                "file://server/share/f.mp3\n"
                                "http://example.com/stream.mp3\n"
                                "HTTPS://example.com/x.mp3\n"
                                "rtsp://example.com/y\n"
                                "caf\xe9.mp3\n"
                                "C:\\Music\\w.mp3\n"
                                "#another comment"; // no line end after the last line
        // Relative entries resolve against the given folder and are normalized: "../Music/a.mp3"
        // under /lists/p becomes /lists/Music/a.mp3, and "sub/./b.mp3" becomes /lists/p/sub/b.mp3.
        const TPlaylistEntries entries = ReadPlaylist(data, QStringLiteral("/lists/p"));
        // File URLs are percent-decoded ("%2C%20" becomes ", ") and the localhost host is
        // accepted. The backslash path stays a relative name under the base.
        QCOMPARE(entries.Files,
                 (QStringList{"/lists/Music/a.mp3", "/lists/p/sub/b.mp3", "/abs/c.mp3",
                              "/abs/Live, 2013/d.mp3", "/abs/e.mp3", U(u"/lists/p/caf\xdce9.mp3"),
                              "/lists/p/C:\\Music\\w.mp3"}));
        // Four entries are counted, not imported: http, HTTPS (the scheme's case does not matter),
        // rtsp, and the file URL with the host "server".
        QCOMPARE(entries.Urls, 4);
        // #EXTM3U and #EXTINF lines are not counted. Both plain "#" lines are, including the last
        // one without a line end.
        QCOMPARE(entries.Comments, 2);
    }

    // -- export --------------------------------------------------------------

    void exportCsvReadByPython() {
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (python.isEmpty())
            QSKIP("python3 is not installed");
        // Decimal commas and day-first dates in the table, "." and ISO in the file.
        SetRegionalSettings(TRegionalSettings::FromLocale(QLocale(QStringLiteral("de_DE"))));
        // A comma and double quotes in the path force the field to be quoted, with the quotes
        // doubled.
        AddRow("/m/Live, 2013/\"Best\" of.mp4", "\"Best\" of", iiVideo, "03:25", "3,4");
        f.G().Cell(colCurrentPositionIndex, 0).SetAsFloat(83.25);
        f.G().Cell(colProgressIndex, 0).SetAsFloat(40);
        // A date with a time is written as 2020-01-02T13:05:00, while a bare date stays
        // 2014-04-27.
        AddRow("/m/Gr\u00f6\u00dfe \u266b.mp3", "Gr\u00f6\u00dfe \u266b", iiAudio, "", "10,5");
        f.G()
            .Cell(colAddedIndex, 1)
            .SetAsDateTime(DateTimeFromQDateTime(QDateTime(QDate(2020, 1, 2), QTime(13, 5))));
        // Python reads this name as U+FFFD under strict UTF-8, so the export writes the
        // replacement character rather than the raw byte.
        AddRow(U(u"/m/caf\xdce9.mp3"), U(u"caf\xdce9"), iiAudio, "", "0,0");
        // Added text that is not a date, "someday", is written as it stands. An empty cell gives
        // an empty field.
        f.G().SetCells(colAddedIndex, 2, QStringLiteral("someday"));
        AddRow("/m/line|break.txt", "a,b", iiUnknown, "", "1");
        f.G().SetCells(colAddedIndex, 3, QString());

        const QString file = TMainFixture::FilesFolder() + QStringLiteral("/out/Songs.csv");
        Export(file);
        QCOMPARE(fSuggested, QDir::homePath() + QStringLiteral("/Songs.m3u8"));
        QVERIFY2(f.Messages.isEmpty(), qPrintable(f.Messages.value(0).Text));
        QCOMPARE(f.Panel(1), QStringLiteral("4 entries exported to \"Songs.csv\"."));

        QProcess py;
        // Strict CSV parsing and strict UTF-8 decoding make Python exit with an error on bad
        // quoting or a bad byte. The exit-code check then fails and shows its stderr.
        py.start(python,
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv, json, sys\n"
                                 "with open(sys.argv[1], newline='', encoding='utf-8', "
                                 "errors='strict') as f:\n"
                                 "    print(json.dumps(list(csv.reader(f, strict=True))))\n"),
                  file});
        QVERIFY(py.waitForFinished(30000));
        QVERIFY2(py.exitCode() == 0, py.readAllStandardError().constData());
        const QJsonArray rows = QJsonDocument::fromJson(py.readAllStandardOutput()).array();
        QStringList got;
        for (const QJsonValue& row : rows) {
            QStringList fields;
            for (const QJsonValue& field : row.toArray())
                fields << field.toString();
            // Each record is joined with " | " so the expected rows can be read as plain lines.
            got << fields.join(QStringLiteral(" | "));
        }
        // Type comes out as a number (video 10, audio 9, unknown 15), and an unset position and
        // progress as 0.
        QCOMPARE(got,
                 (QStringList{
                     "Path | Video Position | Name | Type | Progress | Extension | Added | "
                     "Duration | Size",
                     "/m/Live, 2013/\"Best\" of.mp4 | 83.25 | \"Best\" of | 10 | 40 | mp4 | "
                     "2014-04-27 | 03:25 | 3.4",
                     "/m/Gr\u00f6\u00dfe \u266b.mp3 | 0 | Gr\u00f6\u00dfe \u266b | 9 | 0 | mp3 | "
                     "2020-01-02T13:05:00 |  | 10.5",
                     "/m/caf\ufffd.mp3 | 0 | caf\ufffd | 9 | 0 | mp3 | someday |  | 0.0",
                     "/m/line|break.txt | 0 | a,b | 15 | 0 | txt |  |  | 1"}));
        // RFC 4180 to the byte: CR LF after every record, quotes doubled.
        const QByteArray bytes = TMainFixture::ReadAll(file);
        QVERIFY(bytes.startsWith("Path,Video Position,Name,Type,Progress,Extension,Added,"
                                 "Duration,Size\r\n\"/m/Live, 2013/\"\"Best\"\" of.mp4\",83.25,"));
        QVERIFY(bytes.endsWith(",txt,,,1\r\n"));
        // The table itself is untouched by an export.
        QCOMPARE(f.G().Cells(colSizeIndex, 0), QStringLiteral("3,4"));
    }

    void exportPlaylistPlayedByLibmpv() {
        // libmpv is loaded at run time; without it the test is skipped and the loader's error is
        // given as the reason.
        if (!LoadMpv())
            QSKIP(qPrintable(QStringLiteral("libmpv cannot be loaded: ") + MpvLoadError()));
        const QString music = TMainFixture::FilesFolder() + QStringLiteral("/Live, 2013");
        // The folder holds a comma, and the name holds quotes and '#'. Both must reach mpv
        // unchanged.
        QVERIFY(media_fixtures::WriteSilentWav(music + QStringLiteral("/\"Quote\" #1.wav"), 0.5));
        QVERIFY(media_fixtures::WriteSilentWav(
            TMainFixture::FilesFolder() + QStringLiteral("/Gr\u00f6\u00dfe \u266b.wav"), 0.5));
        // A name that is no UTF-8: Latin-1 "é" as its one byte.
        const QByteArray latinBytes =
            QFile::encodeName(TMainFixture::FilesFolder()) + QByteArray("/caf\xe9.wav");
        // The WAV is written under an ordinary name first, then its bytes are copied to the
        // raw-byte name through MakeFileNamed.
        QVERIFY(media_fixtures::WriteSilentWav(TMainFixture::FilesFolder() + "/tmp.wav", 0.5));
        // Qt cannot name it to remove it with the test's folder.
        struct TUnlink {
            QByteArray Path;
            ~TUnlink() { ::unlink(Path.constData()); }
        } unlinkLater{latinBytes};
        QVERIFY(MakeFileNamed(latinBytes,
                              TMainFixture::ReadAll(TMainFixture::FilesFolder() + "/tmp.wav")));
        QFile::remove(TMainFixture::FilesFolder() + "/tmp.wav");
        // The list order is the row order, and so the order expected in the playlist. The third
        // path goes through CataloguePath so that NativePath gives back latinBytes.
        QStringList paths{music + QStringLiteral("/\"Quote\" #1.wav"),
                          TMainFixture::FilesFolder() +
                              QStringLiteral("/Gr\u00f6\u00dfe \u266b.wav"),
                          CataloguePath(latinBytes)};
        AddRow(paths.at(0), "\"Quote\" #1", iiAudio, "", "0.0");
        AddRow(paths.at(1), "Gr\u00f6\u00dfe \u266b", iiAudio, "", "0.0");
        AddRow(paths.at(2), U(u"caf\xdce9"), iiAudio, "", "0.0");
        // The video row is added only when ffmpeg exists, so paths has 3 or 4 entries and the
        // checks below use paths.size().
        if (media_fixtures::HaveFfmpeg()) {
            const QString video = TMainFixture::FilesFolder() + QStringLiteral("/clip, one.mkv");
            QVERIFY(media_fixtures::MakeVideo(video, 1));
            paths << video;
            AddRow(video, "clip, one", iiVideo, "00:01", "0.0");
        }
        // A path that a playlist cannot hold is left out and told.
        AddRow("/m/two\r\nlines.mp3", "two lines", iiAudio, "", "0.0");

        const QString file = TMainFixture::FilesFolder() + QStringLiteral("/Songs.m3u8");
        Export(file);
        QVERIFY2(f.Messages.isEmpty(), qPrintable(f.Messages.value(0).Text));
        QCOMPARE(f.Panel(1),
                 QStringLiteral("%1 entries exported to \"Songs.m3u8\". 1 entry left out: its "
                                "path holds a line break, which a playlist cannot keep.")
                     .arg(paths.size()));
        // No byte-order mark, LF line ends, and the duration as seconds: -1 for an empty duration,
        // 1 for "00:01". The title is the Name cell.
        QByteArray expected = "#EXTM3U\n";
        expected += "#EXTINF:-1,\"Quote\" #1\n" + QFile::encodeName(paths.at(0)) + "\n";
        expected += "#EXTINF:-1,Gr\xc3\xb6\xc3\x9f"
                    "e \xe2\x99\xab\n" +
                    QFile::encodeName(paths.at(1)) + "\n";
        // The title carries the UTF-8 replacement bytes, while the path keeps the raw byte so mpv
        // can open the file.
        expected += "#EXTINF:-1,caf\xef\xbf\xbd\n" + latinBytes + "\n";
        if (paths.size() == 4)
            expected += "#EXTINF:1,clip, one\n" + QFile::encodeName(paths.at(3)) + "\n";
        // The whole file is compared byte for byte, so any extra line or quoting fails here.
        QCOMPARE(TMainFixture::ReadAll(file), expected);

        // libmpv's own playlist loader reads the file and plays every entry.
        const TMpvApi& mpv = Mpv();
        mpv_handle* handle = mpv.mpv_create();
        QVERIFY(handle);
        // Null video and audio output keep the run headless. idle keeps the player alive after the
        // last entry so the properties can still be read, and config and terminal off keep user
        // configuration and console output out of the test.
        for (const auto& [name, value] : {std::pair{"vo", "null"},
                                          {"ao", "null"},
                                          {"ao-null-untimed", "yes"},
                                          {"idle", "yes"},
                                          {"config", "no"},
                                          {"terminal", "no"}})
            QCOMPARE(mpv.mpv_set_option_string(handle, name, value), 0);
        QCOMPARE(mpv.mpv_initialize(handle), 0);
        const QByteArray playlist = QFile::encodeName(file);
        const char* load[] = {"loadfile", playlist.constData(), nullptr};
        // Loading the .m3u8 itself makes mpv expand it with its own playlist loader.
        QCOMPARE(mpv.mpv_command(handle, load), 0);
        int played = 0;
        int failed = 0;
        QElapsedTimer time;
        time.start();
        // The loop ends when every entry has ended, or after 60 seconds. A one-second wait with no
        // event returns an event that is not END_FILE and is skipped.
        while (played + failed < paths.size() && time.elapsed() < 60000) {
            const mpv_event* event = mpv.mpv_wait_event(handle, 1.0);
            if (event->event_id != MPV_EVENT_END_FILE)
                continue;
            const auto* end = static_cast<const mpv_event_end_file*>(event->data);
            // End reasons other than EOF and error are ignored, so only files that played through
            // or failed are counted.
            if (end->reason == MPV_END_FILE_REASON_EOF)
                ++played;
            else if (end->reason == MPV_END_FILE_REASON_ERROR)
                ++failed;
        }
        QByteArrayList names;
        for (int i = 0; i < paths.size(); ++i) {
            char* name = mpv.mpv_get_property_string(
                handle, QStringLiteral("playlist/%1/filename").arg(i).toLatin1().constData());
            // A missing entry reads as an empty name, which then fails the comparison with wanted.
            names << QByteArray(name ? name : "");
            mpv.mpv_free(name);
        }
        char* count = mpv.mpv_get_property_string(handle, "playlist-count");
        const QByteArray entries(count ? count : "");
        mpv.mpv_free(count);
        // The handle is destroyed before the comparisons, so a failing QCOMPARE, which returns,
        // does not leave it alive.
        mpv.mpv_terminate_destroy(handle);
        QCOMPARE(entries, QByteArray::number(paths.size()));
        QByteArrayList wanted;
        // Comparing native bytes lets the raw-byte path match what mpv reports.
        for (const QString& path : paths)
            wanted << NativePath(path);
        QCOMPARE(names, wanted);
        QCOMPARE(failed, 0);
        QCOMPARE(played, int(paths.size()));
    }

    void exportRefusals() {
        AddRow("/m/a.mp3", "a", iiAudio, "", "0.0");
        // A name of no known type: told, nothing written.
        const QString text = TMainFixture::FilesFolder() + QStringLiteral("/list.txt");
        // A .txt target is refused with a message naming .m3u8, and no file is created.
        Export(text);
        QCOMPARE(f.Messages.size(), 1);
        QVERIFY(f.Messages.at(0).Text.contains(QStringLiteral(".m3u8")));
        QVERIFY(!QFileInfo::exists(text));
        // Cancel in the dialog: nothing at all.
        Export(QString());
        // The message count is cumulative; a cancel adds none.
        QCOMPARE(f.Messages.size(), 1);
        // A folder that cannot be made (a file stands where it should be):
        // the system's reason is told and the window goes on.
        const QString blocker = TMainFixture::MakeFile(QStringLiteral("blocker"));
        // The capital .CSV is accepted, so the only failure here is the folder.
        Export(blocker + QStringLiteral("/x.CSV"));
        QCOMPARE(f.Messages.size(), 2);
        QCOMPARE(f.Messages.at(1).Caption, QStringLiteral("Export"));
        QVERIFY2(f.Messages.at(1).Text.contains(QStringLiteral("blocker")),
                 qPrintable(f.Messages.at(1).Text));
        // The same export to a good place, the extension in capitals.
        Export(TMainFixture::FilesFolder() + QStringLiteral("/x.CSV"));
        // Still two messages: this export succeeded.
        QCOMPARE(f.Messages.size(), 2);
        QVERIFY(TMainFixture::ReadAll(TMainFixture::FilesFolder() + QStringLiteral("/x.CSV"))
                    .startsWith("Path,"));
    }

    // -- playlists in --------------------------------------------------------

    void importPlaylistFromTheMenu() {
        const QString a = TMainFixture::MakeFile(QStringLiteral("Music/a.mp3"));
        const QString b = TMainFixture::MakeFile(QStringLiteral("lists/sub/b b.mp3"));
        const QString c = TMainFixture::MakeFile(QStringLiteral("c, d.pdf"));
        const QString e = TMainFixture::MakeFile(QStringLiteral("e.mp3"));
        // The playlist lives in lists/, so "../Music/a.mp3" reaches a and "sub/b b.mp3" reaches b.
        fPlaylist = TMainFixture::FilesFolder() + QStringLiteral("/lists/mix.m3u");
        QFile list(fPlaylist);
        QVERIFY(list.open(QIODevice::WriteOnly));
        // c is given as an absolute path and e as a percent-encoded file URL. a appears twice,
        // giving one duplicate, and gone.mp3 does not exist.
        list.write("#EXTM3U\r\n#EXTINF:10,A\r\n../Music/a.mp3\r\n# mixed by hand\r\n"
                   "sub/b b.mp3\r\n" +
                   QFile::encodeName(c) +
                   "\r\nhttp://example.com/live.mp3\r\n"
                   "file://" +
                   QUrl::toPercentEncoding(QFile::encodeName(e), "/") +
                   "\r\n../Music/a.mp3\r\ngone.mp3\r\n");
        list.close();
        f.RightClick(fColl);
        QCOMPARE(f.Popups.value(f.Popups.size() - 1), f.W().pumCollection);
        f.W().CollectionFiles->mnuImportPlaylist->trigger();
        // QTRY waits while the import completes, up to its timeout.
        QTRY_COMPARE(f.G().RowCount(), 4);
        // Rows come in playlist order, with the second a and gone.mp3 absent.
        QCOMPARE(f.Paths(), (QStringList{a, b, c, e}));
        QCOMPARE(f.G().Cells(colNameIndex, 1), QStringLiteral("b b"));
        QCOMPARE(f.Panel(0), QStringLiteral("4 items added."));
        // Each skip is tallied: the repeated a, gone.mp3, the http entry and the "# mixed by hand"
        // comment. #EXTM3U and #EXTINF are not counted as comments.
        QCOMPARE(f.Panel(1), QStringLiteral("1 duplicates found and discarded. 1 files skipped: "
                                            "they no longer exist. 1 web address skipped. 1 "
                                            "comment line skipped."));
        QVERIFY(CurrentTable->IsChanged());

        // Only web addresses: nothing to import, and said so.
        QVERIFY(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
        list.write("https://example.com/a\nhttps://example.com/b\n");
        list.close();
        // fPlaylist still names the same, now rewritten, file.
        f.W().CollectionFiles->mnuImportPlaylist->trigger();
        QTRY_COMPARE(f.Panel(1), QStringLiteral("No files were found to import. 2 web addresses "
                                                "skipped."));
        QCOMPARE(f.G().RowCount(), 4);

        // A pipe under a playlist's name is never opened.
        const QString pipe = TMainFixture::FilesFolder() + QStringLiteral("/pipe.m3u");
        // A FIFO carries the playlist's extension. The message must name it, and no rows may be
        // added.
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        fPlaylist = pipe;
        f.W().CollectionFiles->mnuImportPlaylist->trigger();
        // One message in all: the earlier imports raised none.
        QCOMPARE(f.Messages.size(), 1);
        QVERIFY2(f.Messages.at(0).Text.contains(QStringLiteral("named pipe")),
                 qPrintable(f.Messages.at(0).Text));
        QCOMPARE(f.G().RowCount(), 4);
    }

    void aDroppedPlaylistImportsItsFiles() {
        const QString a = TMainFixture::MakeFile(QStringLiteral("drop/a.mp3"));
        const QString b = TMainFixture::MakeFile(QStringLiteral("drop/b.pdf"));
        const QString lone = TMainFixture::MakeFile(QStringLiteral("lone.txt"));
        // The capital extension .M3U8 must still be taken as a playlist. Its entries are relative
        // to drop/.
        const QString playlist = TMainFixture::FilesFolder() + QStringLiteral("/drop/p.M3U8");
        QFile list(playlist);
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write("#EXTM3U\nb.pdf\nhttp://example.com/x\na.mp3\n");
        list.close();
        QMimeData mime;
        // The order of the URLs sets the row order: lone first, then the playlist's entries.
        mime.setUrls({QUrl::fromLocalFile(lone), QUrl::fromLocalFile(playlist)});
        QWidget* viewport = f.G().viewport();
        const QPoint at = viewport->rect().center();
        // The enter event must be accepted or the drop is not taken; both are sent directly to the
        // viewport.
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &drop);
        QVERIFY(drop.isAccepted());
        QTRY_COMPARE(f.G().RowCount(), 3);
        // The playlist stands where it was dropped, by its entries.
        QCOMPARE(f.Paths(), (QStringList{lone, b, a}));
        QCOMPARE(f.Panel(0), QStringLiteral("3 items added."));
        // Only the web address is reported; both playlist files exist and are new.
        QCOMPARE(f.Panel(1), QStringLiteral("1 web address skipped."));
    }
};

SORTELLE_TEST_MAIN(TestExchange)
#include "tst_exchange.moc"
