// Catalogue paths and the file system's bytes: names that are not UTF-8 kept
// byte for byte as lone surrogates and given back as the same bytes; the
// normal form that decides whether two paths name the same file; the opener's
// URL; a drop's URI list; a dialog's lossy name taken back to its file; and
// the walk of a real folder holding such names and a path longer than the
// system opens.

#include "common/ByteNames.h"
#include "common/TestMain.h"

#include "FolderWalk.h"
#include "NativePath.h"

#include <QTemporaryDir>

#include <atomic>

using namespace sortelle_test;

namespace {
// Builds a string one UTF-16 unit at a time, so the tables can hold lone surrogates such as
// 0xDCE9, which no literal of valid text can carry.
QString Units(std::initializer_list<char16_t> units) {
    QString s;
    for (const char16_t u : units)
        s.append(QChar(u));
    return s;
}
} // namespace

class TestNativePath : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Valid UTF-8 decodes as usual, and every byte outside a valid sequence becomes U+DC00 plus
    // that byte. For example, 0xE9 gives 0xDCE9. A rejected sequence is escaped byte by byte, so
    // the cut sequence E2 82 gives DCE2 DC82, and the z after it stays a plain z.
    void bytesRoundTrip_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("path");
        QTest::newRow("ASCII") << QByteArray("/music/a.mp3") << QStringLiteral("/music/a.mp3");
        QTest::newRow("UTF-8") << QByteArray("/m/caf\xc3\xa9.mp3") << QStringLiteral("/m/café.mp3");
        QTest::newRow("four-byte UTF-8")
            << QByteArray("/m/\xf0\x9f\x8e\xb5.ogg") << QStringLiteral("/m/\U0001F3B5.ogg");
        QTest::newRow("Latin-1 byte")
            << QByteArray("/m/caf\xe9.mp3")
            << QStringLiteral("/m/caf") + Units({0xDCE9}) + QStringLiteral(".mp3");
        QTest::newRow("two bytes that are no UTF-8")
            << QByteArray("bad\xff\xfename.mp3")
            << QStringLiteral("bad") + Units({0xDCFF, 0xDCFE}) + QStringLiteral("name.mp3");
        QTest::newRow("cut sequence")
            << QByteArray("a\xe2\x82z") << QStringLiteral("a") + Units({0xDCE2, 0xDC82}) + u'z';
        QTest::newRow("overlong slash")
            << QByteArray("a\xc0\xaf") << QStringLiteral("a") + Units({0xDCC0, 0xDCAF});
        QTest::newRow("encoded surrogate")
            << QByteArray("\xed\xa0\x80") << Units({0xDCED, 0xDCA0, 0xDC80});
        QTest::newRow("past U+10FFFF")
            << QByteArray("\xf4\x90\x80\x80") << Units({0xDCF4, 0xDC90, 0xDC80, 0xDC80});
        QTest::newRow("a lone continuation byte at the end")
            << QByteArray("x\x80") << QStringLiteral("x") + Units({0xDC80});
    }
    // Both directions are checked, so NativePath has to give back exactly the bytes each row
    // started from.
    void bytesRoundTrip() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, path);
        QCOMPARE(CataloguePath(bytes), path);
        QCOMPARE(NativePath(path), bytes);
    }

    // Take 0xDC41: it would stand for the byte 0x41, but that byte is valid UTF-8 and a name never
    // escapes it. NativePath therefore writes the UTF-8 of U+FFFD instead, and no string ends up
    // with the same bytes as "aA". A high surrogate is treated the same way.
    void surrogateWithoutAByte() {
        // A lone surrogate no name gives (below U+DC80, or a high one): no
        // byte stands for it, and it never becomes one of the escaped bytes.
        QCOMPARE(NativePath(Units({u'a', 0xDC41})), QByteArray("a\xef\xbf\xbd"));
        QCOMPARE(NativePath(Units({0xD800, u'b'})), QByteArray("\xef\xbf\xbd"
                                                               "b"));
    }

    // Normalizing only rewrites the text. It collapses repeated slashes, drops ".", resolves ".."
    // against the folder before it, and strips a trailing slash unless the path is the root. Case,
    // names made only of dots, and escaped bytes are left alone.
    void normalForm_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("normal");
        QTest::newRow("normal") << QStringLiteral("/music/x.mp3") << QStringLiteral("/music/x.mp3");
        QTest::newRow("repeated slash")
            << QStringLiteral("/music//x.mp3") << QStringLiteral("/music/x.mp3");
        QTest::newRow("dot") << QStringLiteral("/music/./x.mp3") << QStringLiteral("/music/x.mp3");
        QTest::newRow("dot dot") << QStringLiteral("/backup/../music/x.mp3")
                                 << QStringLiteral("/music/x.mp3");
        QTest::newRow("trailing slash") << QStringLiteral("/music/") << QStringLiteral("/music");
        QTest::newRow("root") << QStringLiteral("/") << QStringLiteral("/");
        QTest::newRow("case stays")
            << QStringLiteral("/M/Song.mp3") << QStringLiteral("/M/Song.mp3");
        QTest::newRow("a name of dots stays")
            << QStringLiteral("/m/.../x") << QStringLiteral("/m/.../x");
        QTest::newRow("escaped bytes stay")
            << QStringLiteral("/m//") + Units({0xDCFF}) << QStringLiteral("/m/") + Units({0xDCFF});
    }
    void normalForm() {
        QFETCH(QString, path);
        QFETCH(QString, normal);
        QCOMPARE(NormalPath(path), normal);
        QVERIFY(SameFile(path, normal));
        // Comparing the data pointers proves the result shares the argument's storage when nothing
        // had to change.
        if (path == normal) // no copy for the usual path
            QCOMPARE(NormalPath(path).constData(), path.constData());
    }

    // SameFile compares normal forms exactly. There is no case folding and no prefix match, and
    // the escaped byte 0xE9 is not the UTF-8 é. Two empty paths do not count as one file.
    void sameFile_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("other case")
            << QStringLiteral("/m/Song.mp3") << QStringLiteral("/m/song.mp3") << false;
        QTest::newRow("a path inside another")
            << QStringLiteral("/backup/music/x.mp3") << QStringLiteral("/music/x.mp3") << false;
        QTest::newRow("a longer extension")
            << QStringLiteral("/m/file.mkv") << QStringLiteral("/m/file.m") << false;
        QTest::newRow("other bytes")
            << QStringLiteral("/m/caf") + Units({0xDCE9}) << QStringLiteral("/m/café") << false;
        QTest::newRow("written otherwise")
            << QStringLiteral("/m/./a//x.mp3") << QStringLiteral("/m/a/x.mp3") << true;
        QTest::newRow("empty") << QString() << QString() << false;
    }
    // Both argument orders are checked, so SameFile has to be symmetric.
    void sameFile() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        QCOMPARE(SameFile(a, b), same);
        QCOMPARE(SameFile(b, a), same);
    }

    // The limits under test are 4095 bytes for a whole path and 255 bytes for one name. In the
    // "4095 bytes" row, folders take 4095 - 200 - 1 = 3894 bytes, then "/" and 200 name bytes
    // bring the total to exactly 4095.
    void fits_data() {
        QTest::addColumn<int>("folderBytes");
        QTest::addColumn<int>("nameBytes");
        QTest::addColumn<bool>("fits");
        QTest::newRow("short") << 10 << 10 << true;
        QTest::newRow("4095 bytes") << 4095 - 200 - 1 << 200 << true;
        QTest::newRow("4096 bytes") << 4096 - 200 - 1 << 200 << false;
        QTest::newRow("a name of 255 bytes") << 10 << 255 << true;
        QTest::newRow("a name of 256 bytes") << 10 << 256 << false;
    }
    void fits() {
        QFETCH(int, folderBytes);
        QFETCH(int, nameBytes);
        QFETCH(bool, fits);
        // Folders of at most 200 bytes, then the name.
        QString path;
        while (path.size() < folderBytes) {
            // The room left subtracts one for the slash, so the last folder lands exactly on
            // folderBytes. For example, 20 gives a single "/" followed by 19 d's.
            const int room = folderBytes - int(path.size()) - 1;
            path += u'/' + QString(std::min(room, 200), u'd');
        }
        path += u'/' + QString(nameBytes, u'n');
        QCOMPARE(NativePathFits(path), fits);
        // An escaped byte is one byte, not three.
        path.chop(1);
        path += QChar(char16_t(0xDCFF));
        QCOMPARE(NativePathFits(path), fits);
    }

    // A plain path is encoded the same way Qt encodes it. Escaped units become the raw bytes
    // %FF%FE rather than an encoded U+FFFD, while é becomes its UTF-8 bytes %C3%A9.
    void openerUrl() {
        const QString plain = QStringLiteral("/m/a b#1?.mp3");
        QCOMPARE(LocalFileUrl(plain), QUrl::fromLocalFile(plain));
        const QString bytes =
            QStringLiteral("/m/bad") + Units({0xDCFF, 0xDCFE}) + QStringLiteral("name é.mp3");
        const QUrl url = LocalFileUrl(bytes);
        QVERIFY(url.isLocalFile());
        QCOMPARE(url.toEncoded(), QByteArray("file:///m/bad%FF%FEname%20%C3%A9.mp3"));
        QCOMPARE(QByteArray::fromPercentEncoding(url.toEncoded().mid(7)), NativePath(bytes));
        QCOMPARE(LocalFileUrl(QString()), QUrl());
    }

    // Lines may end in CR LF, in LF, or with no newline at all. Lines starting with '#' are
    // skipped. Only the file scheme is kept, in any case and with an empty host or localhost.
    // Decoded bytes go through the catalogue mapping, so %FF becomes 0xDCFF.
    void uriList_data() {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("CR LF, two files")
            << QByteArray("file:///m/a.mp3\r\nfile:///m/b%20c.mp3\r\n")
            << QStringList{QStringLiteral("/m/a.mp3"), QStringLiteral("/m/b c.mp3")};
        QTest::newRow("bytes that are no UTF-8")
            << QByteArray("file:///m/bad%FF%FEname.mp3\n")
            << QStringList{QStringLiteral("/m/bad") + Units({0xDCFF, 0xDCFE}) +
                           QStringLiteral("name.mp3")};
        QTest::newRow("UTF-8") << QByteArray("file:///m/caf%C3%A9.mp3")
                               << QStringList{QStringLiteral("/m/café.mp3")};
        QTest::newRow("localhost, comments, other schemes and hosts")
            << QByteArray("# a comment\r\nfile://localhost/m/x.mp3\r\nhttps://example.org/y.mp3\r\n"
                          "file://elsewhere/z.mp3\r\nFILE:/m/w.mp3\r\n")
            << QStringList{QStringLiteral("/m/x.mp3"), QStringLiteral("/m/w.mp3")};
    }
    void uriList() {
        QFETCH(QByteArray, list);
        QFETCH(QStringList, files);
        QCOMPARE(LocalFilesOfUriList(list), files);
    }

    // QString::fromUtf8 turns each invalid byte into U+FFFD, so the shown name has lost the bytes.
    // CataloguePathOfShown has to find the matching file on disk and give its byte-exact catalogue
    // path back.
    void dialogNamesTakenBackToTheirFiles() {
        QTemporaryDir dir;
        const QByteArray root = QFile::encodeName(dir.path());
        const TByteTreeRemover remover{root};
        const QByteArray bad = root + "/caf\xe9/bad\xff\xfename.mp3";
        const QByteArray twinA = root + "/twin\xe9.mp3";
        const QByteArray twinB = root + "/twin\xe8.mp3";
        QVERIFY(MakeByteFile(bad));
        QVERIFY(MakeByteFile(twinA));
        QVERIFY(MakeByteFile(twinB));
        QVERIFY(MakeByteFile(root + "/plain.mp3"));
        // What a dialog shows: each byte read as U+FFFD.
        const QString shown = QString::fromUtf8(bad);
        QVERIFY(shown.contains(QChar(0xFFFD)));
        QCOMPARE(NativePath(CataloguePathOfShown(shown)), bad);
        // Two files that read alike: no guess.
        QCOMPARE(CataloguePathOfShown(QString::fromUtf8(twinA)), QString::fromUtf8(twinA));
        // A name as it is, and one that is not there, stay.
        const QString plain = dir.path() + QStringLiteral("/plain.mp3");
        QCOMPARE(CataloguePathOfShown(plain), plain);
        const QString gone = dir.path() + QStringLiteral("/gone\uFFFD.mp3");
        QCOMPARE(CataloguePathOfShown(gone), gone);
    }

    // The walk must list every file whose name is not UTF-8, with catalogue paths that convert
    // back to the exact bytes. It must keep caf\xe9 and caf\xc3\xa9 apart as two files, and count
    // the file past the length limit instead of listing it.
    void walkKeepsBytesAndCountsTooLongPaths() {
        QTemporaryDir dir;
        const QByteArray root = QFile::encodeName(dir.path());
        const TByteTreeRemover remover{root};
        const QList<QByteArray> names{"/bad\xff\xfename.mp3", "/caf\xe9.mp3", "/caf\xc3\xa9.mp3",
                                      "/\xe9t\xe9/song.mp3"};
        for (const QByteArray& name : names)
            QVERIFY(MakeByteFile(root + name));
        // The returned path is checked below to be non-empty and longer than MaxNativePathBytes,
        // so the TooLong count really comes from the length limit.
        const QByteArray tooLong = MakeTooLongFile(root, "x.mp3");
        QVERIFY(!tooLong.isEmpty());
        QVERIFY(tooLong.size() > MaxNativePathBytes);
        const std::atomic<bool> stop{false};
        // The walk is given the catalogue form of the root, and each file it lists is turned back
        // into bytes for the comparison.
        const TFolderWalk walk = WalkFolder(CataloguePath(root), stop);
        QList<QByteArray> found;
        for (const QString& file : walk.Files)
            found << NativePath(file);
        QList<QByteArray> expected;
        for (const QByteArray& name : names)
            expected << root + name;
        // Both lists are sorted because this test checks which files are found, not the walk's
        // order.
        std::sort(found.begin(), found.end());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(found, expected);
        // Exactly one file was too long, so exactly one is counted, and it is left out of Files.
        QCOMPARE(walk.TooLong, 1);
        QVERIFY(walk.UnreadableFolders.isEmpty());
    }
};

SORTELLE_TEST_MAIN(TestNativePath)
#include "tst_nativepath.moc"
