// A file system that hangs, for the tests of what the program does when a
// drive stops answering (a network share whose server has gone away): it is
// mounted through the kernel's FUSE device and never answers a lookup of a
// name that starts with "hang", nor the opening of its root folder, so a stat
// of MOUNT/hang/... or a walk over MOUNT blocks in the kernel as on a dead
// share. As on a share mounted "hard", only a fatal signal ends such a call
// (the kernel then asks to interrupt it, and it fails). Other names do not
// exist.
//
//   hangfs MOUNTPOINT     prints "ready" once mounted; SIGTERM unmounts and
//                         ends it, which lets every blocked call fail at once.
//
// Needs root (mount(2)) and /dev/fuse; exits with 2 when either is missing.
// Speaks the kernel protocol itself, so no FUSE library is needed.

#include <linux/fuse.h>

#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
const char* gMountPoint = nullptr;

void Stop(int) {
    umount2(gMountPoint, MNT_DETACH);
    _exit(0); // closing the device aborts whatever still waits for an answer
}

void Reply(int fd, const fuse_in_header& in, int error, const void* body, size_t size) {
    std::vector<char> out(sizeof(fuse_out_header) + size);
    fuse_out_header header{};
    header.len = uint32_t(out.size());
    header.error = error;
    header.unique = in.unique;
    std::memcpy(out.data(), &header, sizeof header);
    if (size)
        std::memcpy(out.data() + sizeof header, body, size);
    if (write(fd, out.data(), out.size()) < 0 && errno != ENOENT)
        std::perror("hangfs: reply");
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: hangfs MOUNTPOINT\n");
        return 1;
    }
    gMountPoint = argv[1];
    const int fd = open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        std::perror("hangfs: /dev/fuse");
        return 2;
    }
    const std::string options =
        "fd=" + std::to_string(fd) + ",rootmode=40000,user_id=0,group_id=0,allow_other";
    if (mount("hangfs", gMountPoint, "fuse.hangfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        std::perror("hangfs: mount");
        return 2;
    }
    std::signal(SIGTERM, Stop);
    std::signal(SIGINT, Stop);
    // A test that dies leaves no hung mount behind.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() == 1)
        Stop(0);

    std::vector<char> buffer(FUSE_MIN_READ_BUFFER + 1024 * 1024);
    for (;;) {
        const ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR || errno == ENOENT || errno == EAGAIN)
                continue;
            return 0; // unmounted
        }
        if (size_t(n) < sizeof(fuse_in_header))
            continue;
        fuse_in_header in;
        std::memcpy(&in, buffer.data(), sizeof in);
        const char* arg = buffer.data() + sizeof in;
        switch (in.opcode) {
        case FUSE_INIT: {
            fuse_init_in init{};
            std::memcpy(&init, arg, std::min(sizeof init, size_t(n) - sizeof in));
            fuse_init_out out{};
            out.major = FUSE_KERNEL_VERSION;
            out.minor = std::min<uint32_t>(init.minor, FUSE_KERNEL_MINOR_VERSION);
            out.max_readahead = init.max_readahead;
            out.max_write = 64 * 1024;
            out.max_background = 16;
            out.congestion_threshold = 12;
            out.time_gran = 1;
            Reply(fd, in, 0, &out, sizeof out);
            std::printf("ready\n");
            std::fflush(stdout);
            break;
        }
        case FUSE_GETATTR: {
            if (in.nodeid != FUSE_ROOT_ID) {
                Reply(fd, in, -ENOENT, nullptr, 0);
                break;
            }
            fuse_attr_out out{};
            out.attr.ino = FUSE_ROOT_ID;
            out.attr.mode = S_IFDIR | 0755;
            out.attr.nlink = 2;
            out.attr.blksize = 4096;
            Reply(fd, in, 0, &out, sizeof out);
            break;
        }
        case FUSE_LOOKUP:
            if (std::strncmp(arg, "hang", 4) == 0)
                break; // never answered: the caller waits as on a dead server
            Reply(fd, in, -ENOENT, nullptr, 0);
            break;
        case FUSE_OPENDIR:
            break; // never answered either
        case FUSE_INTERRUPT: {
            // Only a fatal signal interrupts what waits here (the caller's
            // process is being killed, or ends): the call fails then, as one
            // on a dead network share does, so the process can end.
            fuse_interrupt_in interrupt{};
            std::memcpy(&interrupt, arg, std::min(sizeof interrupt, size_t(n) - sizeof in));
            fuse_in_header interrupted = in;
            interrupted.unique = interrupt.unique;
            Reply(fd, interrupted, -EINTR, nullptr, 0);
            break;
        }
        case FUSE_FORGET:
        case FUSE_BATCH_FORGET:
            break; // no answer expected
        case FUSE_DESTROY:
            return 0;
        default:
            Reply(fd, in, -ENOSYS, nullptr, 0);
            break;
        }
    }
}
