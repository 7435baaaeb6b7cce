// The introduction page: found beside the program wherever it is installed
// and in the build folder, else written out from the copy compiled in; and the
// page itself, which must stand alone and speak the window's words.
#include "common/TestMain.h"

#include "platform/Introduction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Returns an empty array when the file cannot be opened, so a missing file never compares equal to
// real content.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The page as compiled into the Qt resources; every written-out copy is compared with it.
QByteArray CompiledInPage() {
    return ReadAll(QStringLiteral(":/help/introduction.html"));
}

// Creates the parent folders first. On failure, QVERIFY returns only from this helper, and the
// calling test goes on.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

// fDir is one temporary folder shared by every test of the class, so each test uses folder names
// of its own (cache1, cache2, and so on).
class TestIntroduction : public QObject {
    Q_OBJECT

    QTemporaryDir fDir;

private Q_SLOTS:
    void fromTheBuildFolder() {
        // The test program lies one level below the build folder, like the program.
        const QUrl url = IntroductionPageUrl();
        QVERIFY(url.isLocalFile());
        const QString path = url.toLocalFile();
        // Canonical paths are compared, so links or relative parts in either path do not matter.
        QCOMPARE(QFileInfo(path).canonicalFilePath(),
                 QFileInfo(QStringLiteral(SORTELLE_BINARY_DIR
                                          "/share/quendrix-sortelle/introduction.html"))
                     .canonicalFilePath());
        // The copy in the build folder must match the page in the sources byte for byte.
        QCOMPARE(ReadAll(path),
                 ReadAll(QStringLiteral(SORTELLE_SOURCE_DIR "/resources/help/introduction.html")));
    }

    void installedUnderAnyPrefix() {
        const QString prefix = fDir.filePath(QStringLiteral("opt/sortelle"));
        WriteFile(prefix + QStringLiteral("/share/quendrix-sortelle/introduction.html"),
                  "installed");
        QDir().mkpath(prefix + QStringLiteral("/bin"));
        const QString elsewhere = fDir.filePath(QStringLiteral("xdg"));
        WriteFile(elsewhere + QStringLiteral("/quendrix-sortelle/introduction.html"),
                  "data folder");

        // Both the prefix's share folder and a data folder hold a page. The one under the prefix
        // of the bin folder wins, and the cache folder is never created.
        const QUrl url = IntroductionPageUrlFrom(prefix + QStringLiteral("/bin"), {elsewhere},
                                                 fDir.filePath(QStringLiteral("cache1")));
        QCOMPARE(ReadAll(url.toLocalFile()), QByteArray("installed"));
        QVERIFY(!QFileInfo::exists(fDir.filePath(QStringLiteral("cache1"))));
    }

    void fromTheDesktopDataFolders() {
        const QString empty = fDir.filePath(QStringLiteral("empty"));
        const QString second = fDir.filePath(QStringLiteral("data2"));
        QDir().mkpath(empty);
        WriteFile(second + QStringLiteral("/quendrix-sortelle/introduction.html"), "second");
        // The bin folder has no page and the first data folder is empty, so the folders are tried
        // in order and the second one's page is returned.
        const QUrl url =
            IntroductionPageUrlFrom(fDir.filePath(QStringLiteral("nobin")), {empty, second},
                                    fDir.filePath(QStringLiteral("cache2")));
        QCOMPARE(ReadAll(url.toLocalFile()), QByteArray("second"));
    }

    void writtenOutFromTheCompiledInCopy() {
        const QString cache = fDir.filePath(QStringLiteral("cache3/quendrix-sortelle"));
        // With no page anywhere, the compiled-in copy is written into the cache folder given.
        const QUrl first =
            IntroductionPageUrlFrom(fDir.filePath(QStringLiteral("nobin")), {}, cache);
        QVERIFY(first.isLocalFile());
        QCOMPARE(QFileInfo(first.toLocalFile()).path(), cache);
        QCOMPARE(ReadAll(first.toLocalFile()), CompiledInPage());

        // An old copy of another version is replaced; the same copy is reused.
        WriteFile(first.toLocalFile(), "an older page");
        const QUrl second =
            IntroductionPageUrlFrom(fDir.filePath(QStringLiteral("nobin")), {}, cache);
        // The second call returns the same URL and has rewritten the old content.
        QCOMPARE(second, first);
        QCOMPARE(ReadAll(second.toLocalFile()), CompiledInPage());
    }

    void privateFolderWhenTheCacheCannotBeWritten() {
        // A file where the cache folder should be: the folder cannot be made.
        WriteFile(fDir.filePath(QStringLiteral("blocked")), "a file");
        const QString cache = fDir.filePath(QStringLiteral("blocked/quendrix-sortelle"));
        // An empty program folder and no data folders leave only the cache, which cannot be
        // created.
        const QUrl url = IntroductionPageUrlFrom(QString(), {}, cache);
        QVERIFY(url.isLocalFile());
        const QFileInfo page(url.toLocalFile());
        QVERIFY(!page.filePath().startsWith(cache));
        QCOMPARE(ReadAll(page.filePath()), CompiledInPage());
        // The folder used instead must give the group and others no read or write access.
        QCOMPARE(QFileInfo(page.path()).permissions() &
                     (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                 QFile::Permissions());
    }

    void pageStandsAloneAndUsesTheWindowsWords() {
        const QString page = QString::fromUtf8(CompiledInPage());
        // The compiled-in page must be a complete HTML document that declares UTF-8.
        QVERIFY(page.startsWith(QStringLiteral("<!DOCTYPE html>")));
        QVERIFY(page.contains(QStringLiteral("<meta charset=\"utf-8\">")));
        // Nothing fetched from elsewhere: no scripts, links, images or imports.
        for (const char* outside :
             {"<script", "<link", "<img", "@import", "url(", "http:", "https:", "src="})
            QVERIFY2(!page.contains(QLatin1String(outside), Qt::CaseInsensitive), outside);
        // Each label must appear word for word, so a change to one of these window texts needs the
        // same change in the page.
        for (const char* words :
             {"New Category", "New Sub Category", "New collection", "Import File(s)",
              "Delete Selected Rows", "duplicates found and discarded.", "Category View", "Options",
              "File Extensions", "Audio:", "Video:", "Type", "Progress", "Player",
              "Documents/quendrix/Sortelle/Options", "categories.xml", "This folder is not empty."})
            QVERIFY2(page.contains(QLatin1String(words)), words);
    }
};

SORTELLE_TEST_MAIN(TestIntroduction)
#include "tst_Introduction.moc"
