#pragma once
// A folder that really cannot be read, also when the tests run as root: the
// folder's mode is 000, and the test thread gives up the capabilities that let
// root read any folder (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH) from its
// effective set while the scope lives. Threads started meanwhile inherit that.
// Whether the folder is then unreadable is checked, not assumed.

#include <QFile>
#include <QString>

#include <dirent.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace sortelle_test {

class TUnreadableFolder {
public:
    explicit TUnreadableFolder(const QString& path) : fPath(QFile::encodeName(path)) {
        ::chmod(fPath.constData(), 0);
        fCapabilitiesDropped = SetReadAnyFolder(false);
    }
    ~TUnreadableFolder() {
        if (fCapabilitiesDropped)
            SetReadAnyFolder(true);
        ::chmod(fPath.constData(), 0755);
    }
    TUnreadableFolder(const TUnreadableFolder&) = delete;
    TUnreadableFolder& operator=(const TUnreadableFolder&) = delete;

    // True when this thread cannot open the folder.
    bool Denied() const {
        DIR* dir = ::opendir(fPath.constData());
        if (dir)
            ::closedir(dir);
        return !dir;
    }

private:
    // Raises or drops the two capabilities in this thread's effective set
    // (they stay permitted, so they can be raised again).
    static bool SetReadAnyFolder(bool on) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        if (::syscall(SYS_capget, &header, data) != 0)
            return false;
        const unsigned bits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
        if (on)
            data[0].effective |= bits & data[0].permitted;
        else
            data[0].effective &= ~bits;
        return ::syscall(SYS_capset, &header, data) == 0;
    }

    QByteArray fPath;
    bool fCapabilitiesDropped = false;
};

} // namespace sortelle_test
