/*
 * Finds the folder for crash and error reports, prepares it, lists and prunes the reports in it,
 * and hands over the one report no start has told of yet. It also reads values and sections out of
 * a report's text. CrashReports alone decides which files count as reports and in what order, and
 * PruneCrashReports removes from the old end of that order.
 */
#include "CrashReports.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

QString CrashReportFolder() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is ignored just like an empty one, and the home folder is used
    // instead.
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/quendrix/Sortelle/crashes");
}

bool PrepareCrashReportFolder(const QString& folder) {
    // If setting 0700 fails, the folder still counts as ready when it already has exactly owner
    // read, write and execute.
    if (!QDir().mkpath(folder))
        return false;
    // Reports hold the machine's processes and the program's log: the user's alone.
    return QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ExeOwner) ||
           QFileInfo(folder).permissions() ==
               (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
}

QStringList CrashReports(const QString& folder) {
    // Group 2 is the time stamp of eight and six digits; names of any other form are not reports.
    static const QRegularExpression name(
        QStringLiteral("^(crash|error)-(\\d{8}-\\d{6})-\\d+(-\\d+)?\\.txt$"));
    struct TEntry {
        QString Time, Name;
    };
    std::vector<TEntry> entries;
    for (const QString& file : QDir(folder).entryList({QStringLiteral("*.txt")}, QDir::Files)) {
        const auto match = name.match(file);
        if (match.hasMatch())
            entries.push_back({match.captured(2), file});
    }
    // The stamp has a fixed width, so comparing it as text orders it by time; equal stamps fall
    // back to the whole name, and both sort descending.
    std::stable_sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) {
        return a.Time != b.Time ? a.Time > b.Time : a.Name > b.Name;
    });
    QStringList reports;
    for (const auto& e : entries)
        reports << folder + u'/' + e.Name;
    return reports;
}

void PruneCrashReports(const QString& folder, int keep) {
    const QStringList reports = CrashReports(folder);
    // With 25 reports and keep 20, indices 20 to 24 go, which are the five oldest; keep 0 removes
    // them all.
    for (int i = keep; i < reports.size(); ++i) {
        QFile::remove(reports[i]);
        QFile::remove(ReportScreenshot(reports[i]));
    }
}

QString TakeUnseenCrashReport(const QString& folder) {
    const QString marker = folder + u'/' + QLatin1String(UnseenMarkerName);
    QFile file(marker);
    if (!QFileInfo(marker).isFile() || !file.open(QIODevice::ReadOnly))
        return {};
    const QString report = QFile::decodeName(file.readLine(8192).trimmed());
    file.close();
    // The marker is removed before the report is checked, so a stale or bad mark is also taken
    // only once.
    QFile::remove(marker);
    // Only a report of this folder.
    if (QFileInfo(report).absolutePath() != QFileInfo(folder).absoluteFilePath() ||
        !QFileInfo(report).isFile())
        return {};
    return report;
}

QString ReportScreenshot(const QString& report) {
    return report + QStringLiteral(".png");
}

QString ReportValue(const QString& reportText, const QString& key) {
    const QString prefix = key + QStringLiteral(": ");
    for (QStringView line : QStringView(reportText).split(u'\n')) {
        // The scan stops at the first section line, and the first line with the key wins.
        if (line.startsWith(u'['))
            break;
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).toString();
    }
    return {};
}

QStringList ReportSection(const QString& reportText, const QString& name) {
    QStringList lines;
    bool inside = false;
    const QString header = u'[' + name + u']';
    for (const QString& line : reportText.split(u'\n')) {
        // Any bracketed line is a header; the section ends at the next header, so only its first
        // occurrence is read.
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            if (inside)
                break;
            inside = line == header;
            continue;
        }
        if (inside)
            lines << line;
    }
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
