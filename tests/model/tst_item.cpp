// File items: display name, extension, size and type code.
#include "common/TestMain.h"

#include "model/uProjectClasses.h"
#include "platform/Errors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

namespace {
// These are comma-separated lists that tests can change one at a time; init installs them as the
// global ExtensionLists.
class TLists final : public IExtensionLists {
public:
    QString archive = QStringLiteral("zip, rar, gz"), audio = QStringLiteral("mp3, wav, ogg, midi"),
            document = QStringLiteral("pdf, txt, doc, djvu"),
            executable = QStringLiteral("exe, msi"),
            picture = QStringLiteral("jpg, gif, png, bmp, ico"),
            video = QStringLiteral("mp4, avi, wmv, m4v");
    QString ArchiveText() const override { return archive; }
    QString AudioText() const override { return audio; }
    QString DocumentText() const override { return document; }
    QString ExecutableText() const override { return executable; }
    QString PictureText() const override { return picture; }
    QString VideoText() const override { return video; }
};
} // namespace

class TestItem : public QObject {
    Q_OBJECT
    QTemporaryDir fDir;
    TLists fLists;

    // Writes size bytes of 'x' under the temporary folder, making any parent folders, and returns
    // the full path. The path is returned even if the open fails.
    QString MakeFile(const QString& relative, qint64 size) {
        const QString path = fDir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(QByteArray(size, 'x'));
        return path;
    }

private Q_SLOTS:
    // Each test classifies with these lists, and cleanup sets the global back to nullptr.
    void init() { ExtensionLists = &fLists; }
    void cleanup() { ExtensionLists = nullptr; }

    void nameAndExtension_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extension");
        // The rows expect the extension after the last dot, and the name as the file name with
        // each occurrence of a dot plus that extension removed.
        QTest::newRow("plain") << "Music/song.mp3"
                               << "song"
                               << "mp3";
        QTest::newRow("capitals") << "Music/SONG.MP3"
                                  << "SONG"
                                  << "MP3";
        QTest::newRow("two dots") << "Backup/site.tar.gz"
                                  << "site.tar"
                                  << "gz";
        // Both .mp4 parts are removed, leaving a.b.
        QTest::newRow("extension twice") << "Video/a.mp4.b.mp4"
                                         << "a.b"
                                         << "mp4";
        QTest::newRow("no extension") << "Docs/README"
                                      << "README"
                                      << "";
        QTest::newRow("trailing dot") << "Docs/notes."
                                      << "notes"
                                      << "";
        // With an empty extension each dot is removed, so my.notes. becomes mynotes.
        QTest::newRow("two trailing dots") << "Docs/my.notes."
                                           << "mynotes"
                                           << "";
        // Only the file name counts; the dot in the folder name is ignored.
        QTest::newRow("dot in folder only") << "my.folder/README"
                                            << "README"
                                            << "";
    }
    void nameAndExtension() {
        QFETCH(QString, file);
        QFETCH(QString, name);
        QFETCH(QString, extension);
        // Each file has 10 bytes, which Size must report.
        const QString path = MakeFile(file, 10);
        TItem item(path);
        QCOMPARE(item.Path(), path);
        QCOMPARE(item.Name(), name);
        QCOMPARE(item.Extension(), extension);
        QCOMPARE(item.Size(), 10);
    }

    // An extension is in a list when it equals one of its items, trimmed,
    // ignoring case: the lists' own extensions in any case, nothing that is
    // only a part of one.
    void classification_data() {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<int>("type");
        QTest::newRow("mp3") << "mp3" << int(iiAudio);
        QTest::newRow("MP3, capitals") << "MP3" << int(iiAudio);
        QTest::newRow("Mp4, mixed case") << "Mp4" << int(iiVideo);
        // mid is not in these lists, only midi, so it is unknown here; the built-in lists do
        // contain it.
        QTest::newRow("mid, only part of midi") << "mid" << int(iiUnknown);
        QTest::newRow("midi") << "midi" << int(iiAudio);
        QTest::newRow("a, only part of rar") << "a" << int(iiUnknown);
        QTest::newRow("m4, only part of m4v") << "m4" << int(iiUnknown);
        QTest::newRow("p3, only part of mp3") << "p3" << int(iiUnknown);
        QTest::newRow("o, only part of doc") << "o" << int(iiUnknown);
        QTest::newRow("v, only part of m4v") << "v" << int(iiUnknown);
        QTest::newRow("c, only part of doc") << "c" << int(iiUnknown);
        QTest::newRow("e, only part of exe") << "e" << int(iiUnknown);
        // The separator itself never counts as an extension.
        QTest::newRow("\", \", the separator") << ", " << int(iiUnknown);
        QTest::newRow("png") << "png" << int(iiImage);
        // docx is unknown with these lists but a document with the built-in ones.
        QTest::newRow("docx") << "docx" << int(iiUnknown);
        QTest::newRow("empty") << "" << int(iiUnknown);
        QTest::newRow("exe") << "exe" << int(iiExecutable);
        QTest::newRow("pdf") << "pdf" << int(iiDocument);
        // A list's first item and its last item both match, so splitting keeps both ends of the
        // list.
        QTest::newRow("zip, a list's first item") << "zip" << int(iiArchive);
        QTest::newRow("gz, the first list's last item") << "gz" << int(iiArchive);
    }
    void classification() {
        QFETCH(QString, extension);
        QFETCH(int, type);
        // Casting to int lets QCOMPARE compare the enum with the data column.
        QCOMPARE(int(TItem::ClassifyExtension(extension)), type);
    }

    // Lists as users type them: blanks anywhere, no blanks, capitals, empty
    // items, an item repeated; the first list that holds it decides.
    void listsAsTyped_data() {
        QTest::addColumn<QString>("audio");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<int>("type");
        QTest::newRow("no blanks") << "mp3,flac,opus"
                                   << "flac" << int(iiAudio);
        // Spaces and tabs around items are trimmed.
        QTest::newRow("blanks around") << "  mp3 ,\tFLAC  , opus "
                                       << "flac" << int(iiAudio);
        QTest::newRow("capitals in the list") << "MP3, Flac"
                                              << "flac" << int(iiAudio);
        QTest::newRow("empty items") << ",, mp3,,flac,"
                                     << "flac" << int(iiAudio);
        // A blank inside an item is kept, so "fl ac" never matches flac.
        QTest::newRow("a blank inside an item") << "fl ac"
                                                << "flac" << int(iiUnknown);
        QTest::newRow("one item, no comma") << "flac"
                                            << "flac" << int(iiAudio);
        QTest::newRow("empty list") << ""
                                    << "flac" << int(iiUnknown);
        // With zip also in the audio list, the archive list is checked first and wins.
        QTest::newRow("the archive list first") << "zip"
                                                << "zip" << int(iiArchive);
        // Only commas separate items, so "mp3; flac" is one item.
        QTest::newRow("semicolons are no separators") << "mp3; flac"
                                                      << "flac" << int(iiUnknown);
    }
    void listsAsTyped() {
        QFETCH(QString, audio);
        QFETCH(QString, extension);
        QFETCH(int, type);
        fLists.audio = audio;
        QCOMPARE(int(TItem::ClassifyExtension(extension)), type);
        // The default audio list is restored for the following rows.
        fLists.audio = QStringLiteral("mp3, wav, ogg, midi");
    }

    // The built-in lists hold what a Linux desktop is full of.
    void builtInLists_data() {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<int>("type");
        for (const char* e : {"mkv", "webm", "mov", "m4v", "ogv", "avi", "MP4", "wmv"})
            QTest::newRow(e) << QString::fromLatin1(e) << int(iiVideo);
        for (const char* e : {"flac", "ogg", "opus", "m4a", "aac", "wav", "mp3", "mid", "midi"})
            QTest::newRow(e) << QString::fromLatin1(e) << int(iiAudio);
        for (const char* e : {"jpeg", "webp", "avif", "heic", "svg", "JPG", "png", "tiff"})
            QTest::newRow(e) << QString::fromLatin1(e) << int(iiImage);
        for (const char* e : {"7z", "xz", "zst", "tar", "zip", "gz", "rar"})
            QTest::newRow(e) << QString::fromLatin1(e) << int(iiArchive);
        for (const char* e : {"epub", "odt", "md", "pdf", "docx", "txt"})
            QTest::newRow(e) << QString::fromLatin1(e) << int(iiDocument);
        for (const char* e : {"exe", "msi", "AppImage", "sh"})
            QTest::newRow(e) << QString::fromLatin1(e) << int(iiExecutable);
        // Short names and parts of listed extensions, such as p3 and ts, stay unknown.
        for (const char* e : {"m", "o", "c", "e", "p3", "ts", "h"})
            QTest::newRow(e) << QString::fromLatin1(e) << int(iiUnknown);
    }
    void builtInLists() {
        QFETCH(QString, extension);
        QFETCH(int, type);
        // With no list object, the built-in lists are used.
        ExtensionLists = nullptr;
        QCOMPARE(int(TItem::ClassifyExtension(extension)), type);
    }

    void classificationReadsTheListsNow() {
        // The default fake audio list lacks flac.
        QCOMPARE(int(TItem::ClassifyExtension(QStringLiteral("flac"))), int(iiUnknown));
        fLists.audio = QStringLiteral("mp3, flac");
        // Each call reads the list anew: the change shows at once, and wav, now dropped, becomes
        // unknown.
        QCOMPARE(int(TItem::ClassifyExtension(QStringLiteral("flac"))), int(iiAudio));
        QCOMPARE(int(TItem::ClassifyExtension(QStringLiteral("wav"))), int(iiUnknown));
        fLists.audio = QStringLiteral("mp3, wav, ogg, midi");
    }

    void notAFileGivesTheEmptyItem_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("missing") << fDir.filePath(QStringLiteral("gone.mp3"));
        QTest::newRow("folder") << fDir.path();
        // This path lies below a regular file; plain.txt is made in each row before the item is
        // built.
        QTest::newRow("under a file") << fDir.filePath(QStringLiteral("plain.txt/inner.mp3"));
        QTest::newRow("empty") << QString();
    }
    void notAFileGivesTheEmptyItem() {
        QFETCH(QString, path);
        QFile plain(fDir.filePath(QStringLiteral("plain.txt")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        // Each of these paths gives an item with empty fields, size 0 and icon 0, without an
        // error.
        TItem item(path);
        QVERIFY(item.Path().isEmpty());
        QVERIFY(item.Name().isEmpty());
        QVERIFY(item.Extension().isEmpty());
        QCOMPARE(item.Size(), 0);
        QCOMPARE(int(item.IconIndex()), 0);
    }

    void fileThatCannotBeExaminedRaisesTheSystemError() {
        // A link that points at itself: something is there, but its size
        // cannot be read (unlike a missing file, which gives the empty item).
        const QString loop = fDir.filePath(QStringLiteral("loop.mp3"));
        // The link's target is the link itself, so resolving it fails with ELOOP.
        QVERIFY(QFile::link(loop, loop));
        try {
            TItem item(loop);
            QFAIL("no error");
        } catch (const EOSError& e) {
            // The message holds the errno number and the system's text for it, with two spaces
            // after "System Error.".
            QCOMPARE(e.Message(), QStringLiteral("System Error.  Code: %1.\n%2")
                                      .arg(ELOOP)
                                      .arg(QString::fromLocal8Bit(std::strerror(ELOOP))));
        }
    }
};

SORTELLE_TEST_MAIN(TestItem)
#include "tst_item.moc"
