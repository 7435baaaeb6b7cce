/*
 * Chooses where a file that could not be saved in place is kept, and finds such files at the next
 * start. A recovery name is the file's own name with ".recovered", numbered from 2 when taken.
 * WriteRecoveryFile tries beside the file first, then in a folder under the user's XDG state
 * folder. RecoveryFiles gathers what is left in the data folder and in that state folder, and
 * RecoveryNotice words them for the user.
 */
#include "Recovery.h"

#include "DataFileSafety.h"
#include "Errors.h"
#include "SafeFile.h"

#include <QDir>
#include <QFileInfo>

namespace {
// The same suffix is the pattern RecoveredIn lists by, so every file ending in it is reported.
const QString Suffix = QStringLiteral(".recovered");

// The first name for a recovery file of `fileName` in `folder` that is free.
QString FreeName(const QString& folder, const QString& fileName) {
    // For "t.txt": t.txt.recovered, then t.txt.2.recovered, t.txt.3.recovered and so on, with no
    // upper bound.
    for (int number = 1;; ++number) {
        const QString name =
            number == 1 ? fileName + Suffix : fileName + QStringLiteral(".%1").arg(number) + Suffix;
        const QString path = folder + u'/' + name;
        const QFileInfo info(path);
        // exists() follows links, so a link that leads nowhere would look free; isSymLink counts
        // it as taken.
        if (!info.exists() && !info.isSymLink())
            return path;
    }
}

QStringList RecoveredIn(const QString& folder) {
    QStringList found;
    if (folder.isEmpty())
        return found;
    const QDir dir(folder);
    // QDir::Hidden includes names beginning with "."; results come sorted by name.
    for (const QString& name :
         dir.entryList({QStringLiteral("*") + Suffix}, QDir::Files | QDir::Hidden, QDir::Name))
        found << dir.filePath(name);
    return found;
}
} // namespace

QString RecoveryFolder() {
    // Following the XDG rule, an unset or relative value falls back to ~/.local/state.
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/quendrix/Sortelle/Recovery");
}

QStringList RecoveryFileCandidates(const QString& path) {
    const QFileInfo info(path);
    return {FreeName(info.absolutePath(), info.fileName()),
            FreeName(RecoveryFolder(), info.fileName())};
}

QString WriteRecoveryFile(const QString& path, const std::function<void(const QString&)>& write) {
    // The limit object stays alive until the return or the throw, so it spans every attempt.
    const TFileModeLimit limit(NewFileModeFrom(path));
    QString lastError;
    for (const QString& target : RecoveryFileCandidates(path)) {
        // A failure at one place is kept and the next place is tried; when both fail, only the
        // last message is raised.
        try {
            write(target);
            return target;
        } catch (const Exception& e) {
            lastError = e.Message();
        } catch (const std::exception& e) {
            lastError = QString::fromLocal8Bit(e.what());
        }
    }
    throw EWriteError(lastError);
}

QStringList RecoveryFiles(const QString& dataFolder) {
    QStringList files = RecoveredIn(dataFolder);
    const QString folder = RecoveryFolder();
    // Comparing QFileInfo keeps the state folder from being listed twice when it is the data
    // folder itself.
    if (QFileInfo(folder) != QFileInfo(dataFolder))
        files += RecoveredIn(folder);
    return files;
}

QString RecoveryNotice(const QStringList& files) {
    QStringList lines;
    for (const QString& file : files)
        lines << QDir::toNativeSeparators(file);
    return QStringLiteral(
               "The program once had to end before all of your work could be saved where it "
               "belongs. What could not be saved was kept in:\n\n%1\n\n"
               "To use one of these files, put it in place of the file whose name it starts "
               "with. Move or delete them when you no longer need them; until then this "
               "message is shown at every start.")
        .arg(lines.join(u'\n'));
}
