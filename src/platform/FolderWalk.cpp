#include "FolderWalk.h"

#include "NativePath.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <set>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {
using TFolderId = std::pair<dev_t, ino_t>;

QByteArray ChildPath(const QByteArray& folder, const char* name) {
    QByteArray path = folder;
    if (!path.endsWith('/'))
        path += '/';
    return path + name;
}
// A hidden name left out: a file or a folder (through a link too); anything
// else the walk would not have taken anyway.
void CountHidden(TFolderWalk& walk, const QByteArray& path, unsigned char type) {
    if (type == DT_LNK || type == DT_UNKNOWN) {
        struct stat st {};
        if (::stat(path.constData(), &st) != 0)
            return;
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    if (type == DT_REG)
        ++walk.HiddenFiles;
    else if (type == DT_DIR)
        ++walk.HiddenFolders;
}
} // namespace

TFolderWalk WalkFolder(const QString& folder, const std::atomic<bool>& stop,
                       std::atomic<int>* found) {
    TFolderWalk walk;
    std::vector<QByteArray> files;
    std::set<TFolderId> visited;
    // Real folders first, depth first (the order found does not matter: the
    // files are sorted at the end). Links to folders wait until every real
    // folder has been visited, so a folder reached both ways keeps its real
    // path; they are then followed in path order, each to a folder not
    // visited yet.
    std::vector<QByteArray> pending;
    std::set<QByteArray> links;

    auto addFile = [&](QByteArray&& path) {
        files.push_back(std::move(path));
        if (found)
            found->fetch_add(1, std::memory_order_relaxed);
    };
    // Visits a folder reached by `path` unless it was visited before.
    auto enter = [&](const QByteArray& path, const struct stat& st) {
        if (visited.insert({st.st_dev, st.st_ino}).second)
            pending.push_back(path);
    };

    QByteArray root = NativePath(folder);
    while (root.size() > 1 && root.endsWith('/'))
        root.chop(1);
    struct stat st {};
    if (::stat(root.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            enter(root, st);
    } else if (errno != ENOENT && errno != ENOTDIR) {
        walk.UnreadableFolders << folder;
    }

    for (;;) {
        if (stop.load(std::memory_order_relaxed)) {
            walk.Stopped = true;
            break;
        }
        if (pending.empty()) {
            if (links.empty())
                break;
            const QByteArray link = *links.begin();
            links.erase(links.begin());
            if (::stat(link.constData(), &st) == 0 && S_ISDIR(st.st_mode))
                enter(link, st);
            continue;
        }
        const QByteArray path = std::move(pending.back());
        pending.pop_back();
        DIR* dir = ::opendir(path.constData());
        if (!dir) {
            // A folder gone since it was listed is no loss; any other failure is told.
            if (errno != ENOENT && errno != ENOTDIR)
                walk.UnreadableFolders << CataloguePath(path);
            continue;
        }
        for (;;) {
            if (stop.load(std::memory_order_relaxed)) {
                walk.Stopped = true;
                break;
            }
            errno = 0;
            const dirent* entry = ::readdir(dir);
            if (!entry) {
                if (errno != 0)
                    walk.UnreadableFolders << CataloguePath(path);
                break;
            }
            // Hidden names are left out (and counted), "." and ".." with them.
            if (entry->d_name[0] == '.') {
                const char* rest = entry->d_name + 1;
                if (*rest != '\0' && !(rest[0] == '.' && rest[1] == '\0'))
                    CountHidden(walk, ChildPath(path, entry->d_name), entry->d_type);
                continue;
            }
            QByteArray child = ChildPath(path, entry->d_name);
            if (child.size() >= MaxNativePathBytes) {
                // No call of the system reaches it, nor anything below it.
                ++walk.TooLong;
                continue;
            }
            unsigned char type = entry->d_type;
            if (type == DT_UNKNOWN) {
                // A file system that does not say: ask it.
                if (::lstat(child.constData(), &st) != 0)
                    continue; // gone meanwhile
                type = S_ISLNK(st.st_mode)   ? DT_LNK
                       : S_ISDIR(st.st_mode) ? DT_DIR
                       : S_ISREG(st.st_mode) ? DT_REG
                                             : DT_UNKNOWN;
            }
            if (type == DT_REG) {
                addFile(std::move(child));
            } else if (type == DT_DIR) {
                if (::stat(child.constData(), &st) == 0 && S_ISDIR(st.st_mode))
                    enter(child, st);
            } else if (type == DT_LNK) {
                // What the link leads to; a link that leads nowhere (or in a
                // circle of links) is left out.
                if (::stat(child.constData(), &st) != 0)
                    continue;
                if (S_ISREG(st.st_mode))
                    addFile(std::move(child));
                else if (S_ISDIR(st.st_mode))
                    links.insert(std::move(child));
            }
        }
        ::closedir(dir);
        if (walk.Stopped)
            break;
    }

    walk.Files.reserve(qsizetype(files.size()));
    for (const QByteArray& path : files)
        walk.Files << CataloguePath(path);
    std::sort(walk.Files.begin(), walk.Files.end());
    return walk;
}
