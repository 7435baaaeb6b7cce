#include "ThreadPriority.h"

#include <QThread>

#if defined(Q_OS_LINUX)
#include <sys/resource.h>
#include <unistd.h>
#endif

void LowerCurrentThreadPriority() {
#if defined(Q_OS_LINUX)
    // QThread's priorities do nothing under Linux's normal scheduler; a
    // thread's own nice value does. 10 still leaves it a fair share.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
#else
    QThread::currentThread()->setPriority(QThread::LowPriority);
#endif
}
