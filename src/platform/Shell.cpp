/*
 * Opens files and URLs with the desktop's handler; once SetShellHandler sets a handler, every URL
 * goes to it instead of QDesktopServices.
 */
#include "Shell.h"
#include "NativePath.h"

#include <QDesktopServices>

namespace {
std::function<bool(const QUrl&)>& Handler() {
    static std::function<bool(const QUrl&)> handler;
    return handler;
}

bool Open(const QUrl& url) {
    if (Handler())
        return Handler()(url);
    return QDesktopServices::openUrl(url);
}
} // namespace

bool ShellOpenFile(QWidget*, const QString& path) {
    // An empty path opens nothing and reports false.
    if (path.isEmpty())
        return false;
    return Open(LocalFileUrl(path));
}

bool ShellOpenUrl(QWidget*, const QUrl& url) {
    return Open(url);
}

void SetShellHandler(std::function<bool(const QUrl&)> handler) {
    Handler() = std::move(handler);
}
