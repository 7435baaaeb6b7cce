/*
 * Finds new places for table rows whose files have moved. Scan walks a folder tree once, with a
 * stack of open directories, and keeps only the regular files whose lower-cased names were asked
 * for. Candidates narrows one name's hits to exact-case matches when there are any. BestCandidate
 * ranks the hits by how many of the nearest folders match the old path, then by folder names in
 * common. PlanRelink runs each missing row through these and sorts it into relinked, duplicate,
 * ambiguous or not found, so Scan must first be given the lower-cased names of the missing files.
 */
#include "ui/grid/uRelink.h"

#include "platform/NativePath.h"

#include "platform/Errors.h"
#include "ui/grid/uGridRows.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>

namespace {
bool IsSeparator(QChar c) {
    return c == u'/' || c == u'\\';
}

// A text lower-cased as the duplicate test of import does it.
QString Lower(QStringView text) {
    // A null result from LowerCopy falls back to the text unchanged, so the result is never null
    // for non-null input.
    QString lower = LowerCopy(text);
    return lower.isNull() ? text.toString() : lower;
}

// Each open DIR closes itself when its level is popped from Scan's stack, including when Scan
// throws or returns early.
struct TDirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using TDirPtr = std::unique_ptr<DIR, TDirCloser>;
} // namespace

// Scans back from the end to the last separator of either kind: "C:\Music\a.mp3" gives "a.mp3", a
// path with no separator gives itself, and one ending in a separator gives an empty name.
QString StoredFileName(QStringView path) {
    qsizetype i = path.size();
    while (i > 0 && !IsSeparator(path[i - 1]))
        --i;
    return path.mid(i).toString();
}

// Nearest folder first: "C:\Music\Rock\a.mp3" gives ["Rock", "Music", "C:"]. The end > start test
// drops empty segments, so "/a/b.mp3" gives only ["a"] and doubled separators add nothing.
QStringList StoredFolderNames(QStringView path) {
    QStringList names;
    qsizetype end = path.size();
    while (end > 0 && !IsSeparator(path[end - 1]))
        --end; // the file name
    while (end > 0) {
        --end; // the separator
        qsizetype start = end;
        while (start > 0 && !IsSeparator(path[start - 1]))
            --start;
        if (end > start)
            names << path.mid(start, end - start).toString();
        end = start;
    }
    return names;
}

// ---------------------------------------------------------------------------
// The walk

TFolderIndex TFolderIndex::Scan(const QString& folder, const QSet<QString>& lowerNames,
                                const std::atomic<bool>* cancel, std::atomic<qint64>* seen) {
    TFolderIndex index;
    // O_DIRECTORY makes a path that is not a folder fail here, with errno reported in the
    // EOSError.
    const int root = ::open(NativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) {
        const int code = errno;
        throw EOSError(code, QStringLiteral("The folder \"%1\" cannot be read: %2.")
                                 .arg(folder, QString::fromLocal8Bit(std::strerror(code))));
    }
    struct TLevel {
        TDirPtr Dir;
        QString Path;
    };
    std::vector<TLevel> stack;
    // The base path loses one trailing slash, and "/" becomes empty, so "/music/" gives "/music"
    // and a child of the root is "/x", not "//x".
    stack.push_back(
        {TDirPtr(fdopendir(root)), folder.endsWith(u'/') && folder.size() > 1
                                       ? folder.chopped(1)
                                       : (folder == QLatin1String("/") ? QString() : folder)});
    // No DIR owns root when fdopendir fails, so it is closed by hand before throwing.
    if (!stack.back().Dir) {
        const int code = errno;
        ::close(root);
        throw EOSError(code, QStringLiteral("The folder \"%1\" cannot be read.").arg(folder));
    }
    // The wanted names that are ASCII, as bytes (a plain hash set: nearly
    // every name in the folder is looked up in it).
    std::vector<std::string> asciiKept;
    for (const QString& name : lowerNames) {
        bool ascii = true;
        for (const QChar c : name)
            ascii = ascii && c.unicode() < 0x80;
        if (ascii)
            asciiKept.push_back(name.toStdString());
    }
    // The string_views point into asciiKept, which lives as long as this set.
    const std::unordered_set<std::string_view> asciiNames(asciiKept.begin(), asciiKept.end());
    // Names of 1024 bytes or more do not fit here and take the QString path instead.
    char asciiLower[1024];
    constexpr std::size_t MaxDepth = 256; // deeper than any real tree: a loop of mounts
    qint64 count = 0;
    while (!stack.empty()) {
        if (cancel && cancel->load()) {
            index.fCancelled = true;
            break;
        }
        TLevel& level = stack.back();
        errno = 0;
        const dirent* entry = readdir(level.Dir.get());
        if (!entry) {
            // End of listing and read error are treated alike: the level is dropped and its parent
            // continues.
            stack.pop_back(); // the end, or a folder that stopped answering
            continue;
        }
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        ++count;
        // Progress is published every 256 entries (256, 512, ...), and the exact total is stored
        // after the loop.
        if (seen && (count & 255) == 0)
            seen->store(count);
        const int dirFd = dirfd(level.Dir.get());
        unsigned char type = entry->d_type;
        bool followed = false;
        // A DT_UNKNOWN entry is stat'ed without following links, while a link is stat'ed through
        // its target. A link to a regular file is kept, a link to a folder is skipped, and a
        // broken link fails fstatat and is skipped.
        if (type == DT_UNKNOWN || type == DT_LNK) {
            struct stat st {};
            const bool link = type == DT_LNK;
            if (fstatat(dirFd, name, &st, link ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (S_ISREG(st.st_mode))
                type = DT_REG;
            else if (S_ISDIR(st.st_mode) && !link)
                type = DT_DIR;
            else
                continue;
            followed = link;
        }
        if (type == DT_DIR && !followed) {
            if (stack.size() >= MaxDepth)
                continue;
            // O_NOFOLLOW refuses an entry that turned into a link after readdir, so no link to a
            // folder is ever entered.
            const int child = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0)
                continue; // a folder that cannot be entered holds nothing we can use
            DIR* dir = fdopendir(child);
            if (!dir) {
                ::close(child);
                continue;
            }
            QString path = level.Path + u'/' + CataloguePath(name);
            // push_back may reallocate the stack and leave `level` dangling, which is why the loop
            // continues at once.
            stack.push_back({TDirPtr(dir), std::move(path)});
            continue;
        }
        if (type != DT_REG)
            continue;
        // Most names are ASCII: looked up as bytes, lower-cased in place,
        // without making a string of every name in the folder.
        const std::size_t length = std::strlen(name);
        // Checks for ASCII and lower-cases in one pass: "Song.MP3" becomes "song.mp3". The first
        // byte with the high bit set stops the loop and sends the name down the QString path.
        bool ascii = length < sizeof asciiLower;
        for (std::size_t i = 0; ascii && i < length; ++i) {
            const char c = name[i];
            ascii = (c & 0x80) == 0;
            asciiLower[i] = c >= 'A' && c <= 'Z' ? char(c + 32) : c;
        }
        if (ascii && !asciiNames.contains(std::string_view(asciiLower, length)))
            continue;
        const QString fileName = CataloguePath(name);
        const QString lower = Lower(fileName);
        // Non-ASCII names are checked against the full set after Unicode lower-casing. ASCII names
        // reach here only when already found.
        if (!ascii && !lowerNames.contains(lower))
            continue;
        // Files of the same name in different folders gather under one key.
        index.fByLowerName[lower] << level.Path + u'/' + fileName;
    }
    index.fSeen = count;
    if (seen)
        seen->store(count);
    return index;
}

QStringList TFolderIndex::Candidates(const QString& name) const {
    // A path counts as exact when it ends in `name` right after a "/". For "a.mp3", of "/x/A.mp3"
    // and "/y/a.mp3" only the second is exact. For "A.MP3" neither is, so both are returned.
    const QStringList all = fByLowerName.value(Lower(name));
    QStringList exact;
    for (const QString& path : all)
        if (QStringView(path).endsWith(name) &&
            (path.size() == name.size() || path.at(path.size() - name.size() - 1) == u'/'))
            exact << path;
    return exact.isEmpty() ? all : exact;
}

// ---------------------------------------------------------------------------
// Choosing

int BestCandidate(QStringView oldPath, const QStringList& candidates) {
    if (candidates.isEmpty())
        return -1;
    if (candidates.size() == 1)
        return 0;
    const QStringList old = StoredFolderNames(oldPath);
    QSet<QString> oldSet;
    for (const QString& name : old)
        oldSet.insert(Lower(name));
    int best = -1;
    std::pair<int, int> bestScore{-1, -1};
    bool tie = false;
    for (int i = 0; i < candidates.size(); ++i) {
        const QStringList names = StoredFolderNames(candidates[i]);
        // Counts the leading folder names that are equal, nearest first and ignoring case.
        int nearest = 0;
        while (nearest < names.size() && nearest < old.size() &&
               names[nearest].compare(old[nearest], Qt::CaseInsensitive) == 0)
            ++nearest;
        // Counts the candidate's folder names found anywhere in the old path; a repeated name
        // counts each time.
        int common = 0;
        for (const QString& name : names)
            common += oldSet.contains(Lower(name)) ? 1 : 0;
        const std::pair<int, int> score{nearest, common};
        // Pairs compare nearest first, then common. With old path "/m/Rock/a.mp3", "/n/Rock/a.mp3"
        // scores (1,1) and beats "/m/Pop/a.mp3" at (0,1).
        if (score > bestScore) {
            bestScore = score;
            best = i;
            tie = false;
        } else if (score == bestScore) {
            // A tie only matters with the current best: a later higher score clears it.
            tie = true;
        }
    }
    return tie ? -1 : best;
}

TRelinkPlan PlanRelink(const TRowStore& rows, const std::vector<int>& missingRows,
                       const TFolderIndex& index, const QString& folder) {
    TRelinkPlan plan;
    plan.Missing = int(missingRows.size());

    // The rows by the file they name: a new path that another row names
    // already (or that was given out already) is listed, never given twice.
    QMultiHash<QString, int> byFile;
    // Every row is indexed, the missing ones included, so a moved file that another row already
    // names is caught.
    for (int row = 0; row < rows.RowCount(); ++row) {
        const QString path = rows.Row(row).Text(TextSlotOf[colPathIndex]).toString();
        if (!path.isEmpty())
            byFile.insert(NormalPath(path), row);
    }
    // A relinked row's old path stops blocking, since it will no longer name that file.
    std::vector<bool> relinked(std::size_t(rows.RowCount()), false);
    QSet<QString> given; // the files of the paths given out so far
    auto inTable = [&](int row, const QString& normalNew) {
        for (auto it = byFile.constFind(normalNew); it != byFile.cend() && it.key() == normalNew;
             ++it)
            if (it.value() != row && !relinked[std::size_t(it.value())])
                return true;
        return given.contains(normalNew);
    };

    for (const int row : missingRows) {
        const QString oldPath = rows.Row(row).Text(TextSlotOf[colPathIndex]).toString();
        // Candidates are found by the old file name, for example "a.mp3" from "C:\Music\a.mp3".
        const QStringList candidates = index.Candidates(StoredFileName(oldPath));
        if (candidates.isEmpty()) {
            plan.NotFound.push_back(row);
            plan.NotFoundPaths << oldPath;
            continue;
        }
        const int best = BestCandidate(oldPath, candidates);
        if (best < 0) {
            // Listed: the candidates that no other beats.
            QStringList tied;
            for (int i = 0; i < candidates.size(); ++i) {
                bool beaten = false;
                for (int j = 0; j < candidates.size() && !beaten; ++j)
                    if (j != i && BestCandidate(oldPath, {candidates[i], candidates[j]}) == 1)
                        beaten = true;
                if (!beaten)
                    tied << candidates[i];
            }
            plan.Ambiguous.push_back({row, oldPath, tied});
            continue;
        }
        const QString& newPath = candidates[best];
        const QString normalNew = NormalPath(newPath);
        if (inTable(row, normalNew)) {
            // Duplicates are not added to `given`, so a later row may still receive this path.
            plan.Duplicates.push_back({row, oldPath, newPath});
            continue;
        }
        // These two marks must come before the next row is planned, so it sees this row's old path
        // freed and its new path taken.
        relinked[std::size_t(row)] = true;
        given.insert(normalNew);
        plan.Relinked.push_back({row, oldPath, newPath});
    }
    return plan;
}
