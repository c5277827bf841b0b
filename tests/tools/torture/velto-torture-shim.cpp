// Preloaded into the library driver (LD_PRELOAD) by the torture test, it turns one call of a save into the moment
// something goes wrong: it counts the calls that change the folder (a file opened to be created or written, a
// write, a sync, a rename or exchange, a link, an unlink, a new folder) and, at the counted call the environment
// names, stops the process (SIGSTOP, so that the test acts as another program while the save waits), kills it
// (SIGKILL, as a crash or a user's kill), or makes that call fail with an error number, as a disk that is full or
// failing does. Calls on the standard descriptors and on paths outside VELTO_TORTURE_FOLDER are not counted, so
// that only the library's own steps are.
//
//   VELTO_TORTURE_FOLDER=/tmp/…/Pages  VELTO_TORTURE_STOP_AT=N  VELTO_TORTURE_KILL_AT=N
//   VELTO_TORTURE_FAIL_AT=N  VELTO_TORTURE_FAIL_ERRNO=5  VELTO_TORTURE_COUNT_FROM_PAUSE=1
//
// With VELTO_TORTURE_COUNT_FROM_PAUSE, counting starts at the driver's pause before its save (its first sleep, which
// --pause-ms makes): a save stopped while another program acts is then stopped in the save itself, after its load
// read the folder. Stopped in its load, the writer would make its edit on the other program's text, and a line that
// edit leaves out would be the user's choice, not a line the library lost.

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

long numberFromEnvironment(const char *name) {
    const char *text = std::getenv(name);
    return text == nullptr ? 0 : std::strtol(text, nullptr, 10);
}

struct Plan {
    long stopAt = numberFromEnvironment("VELTO_TORTURE_STOP_AT");
    long killAt = numberFromEnvironment("VELTO_TORTURE_KILL_AT");
    long failAt = numberFromEnvironment("VELTO_TORTURE_FAIL_AT");
    int failErrno = static_cast<int>(numberFromEnvironment("VELTO_TORTURE_FAIL_ERRNO"));
    const char *folder = std::getenv("VELTO_TORTURE_FOLDER");
    bool countsFromPause = numberFromEnvironment("VELTO_TORTURE_COUNT_FROM_PAUSE") != 0;
};

const Plan &plan() {
    static const Plan planned;
    return planned;
}

std::atomic<long> counted{0};
std::atomic<bool> paused{false};

// An absolute path outside the Pages folder (the driver's own libraries, /proc, /dev) is none of the save's steps;
// a relative one is taken beneath a folder the library opened, so it counts.
bool isInFolder(const char *path) {
    const char *folder = plan().folder;
    if (path == nullptr || folder == nullptr || path[0] != '/') {
        return true;
    }
    return std::strncmp(path, folder, std::strlen(folder)) == 0;
}

// Counts one call and does what the plan asks at it; false when the call must fail (errno is set then).
bool countedCallGoesOn() {
    if (plan().countsFromPause && !paused) {
        return true;
    }
    long number = ++counted;
    if (number == plan().stopAt) {
        ::raise(SIGSTOP);
    }
    if (number == plan().killAt) {
        ::raise(SIGKILL);
    }
    if (number == plan().failAt && plan().failErrno != 0) {
        errno = plan().failErrno;
        return false;
    }
    return true;
}

bool changesFile(int flags) {
    return (flags & (O_CREAT | O_WRONLY | O_RDWR | O_TRUNC)) != 0;
}

mode_t modeArgument(int flags, va_list arguments) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

template <typename Function> Function next(const char *name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

int open(const char *path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    if (changesFile(flags) && isInFolder(path) && !countedCallGoesOn()) {
        return -1;
    }
    static auto real = next<int (*)(const char *, int, ...)>("open");
    return real(path, flags, mode);
}

int open64(const char *path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    if (changesFile(flags) && isInFolder(path) && !countedCallGoesOn()) {
        return -1;
    }
    static auto real = next<int (*)(const char *, int, ...)>("open64");
    return real(path, flags, mode);
}

int openat(int folder, const char *path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    if (changesFile(flags) && isInFolder(path) && !countedCallGoesOn()) {
        return -1;
    }
    static auto real = next<int (*)(int, const char *, int, ...)>("openat");
    return real(folder, path, flags, mode);
}

int openat64(int folder, const char *path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    if (changesFile(flags) && isInFolder(path) && !countedCallGoesOn()) {
        return -1;
    }
    static auto real = next<int (*)(int, const char *, int, ...)>("openat64");
    return real(folder, path, flags, mode);
}

ssize_t write(int fd, const void *bytes, size_t size) {
    if (fd > 2 && !countedCallGoesOn()) {
        return -1;
    }
    static auto real = next<ssize_t (*)(int, const void *, size_t)>("write");
    return real(fd, bytes, size);
}

int fsync(int fd) {
    if (!countedCallGoesOn()) {
        return -1;
    }
    static auto real = next<int (*)(int)>("fsync");
    return real(fd);
}

int fdatasync(int fd) {
    if (!countedCallGoesOn()) {
        return -1;
    }
    static auto real = next<int (*)(int)>("fdatasync");
    return real(fd);
}

int rename(const char *from, const char *to) {
    if (isInFolder(to) && !countedCallGoesOn()) {
        return -1;
    }
    static auto real = next<int (*)(const char *, const char *)>("rename");
    return real(from, to);
}

int renameat(int fromFolder, const char *from, int toFolder, const char *to) {
    if (isInFolder(to) && !countedCallGoesOn()) {
        return -1;
    }
    static auto real = next<int (*)(int, const char *, int, const char *)>("renameat");
    return real(fromFolder, from, toFolder, to);
}

int renameat2(int fromFolder, const char *from, int toFolder, const char *to, unsigned int flags) {
    if (isInFolder(to) && !countedCallGoesOn()) {
        return -1;
    }
    static auto real = next<int (*)(int, const char *, int, const char *, unsigned int)>("renameat2");
    return real(fromFolder, from, toFolder, to, flags);
}

int link(const char *from, const char *to) {
    if (isInFolder(to) && !countedCallGoesOn()) {
        return -1;
    }
    static auto real = next<int (*)(const char *, const char *)>("link");
    return real(from, to);
}

int linkat(int fromFolder, const char *from, int toFolder, const char *to, int flags) {
    if (isInFolder(to) && !countedCallGoesOn()) {
        return -1;
    }
    static auto real = next<int (*)(int, const char *, int, const char *, int)>("linkat");
    return real(fromFolder, from, toFolder, to, flags);
}

int unlink(const char *path) {
    if (isInFolder(path) && !countedCallGoesOn()) {
        return -1;
    }
    static auto real = next<int (*)(const char *)>("unlink");
    return real(path);
}

int unlinkat(int folder, const char *path, int flags) {
    if (isInFolder(path) && !countedCallGoesOn()) {
        return -1;
    }
    static auto real = next<int (*)(int, const char *, int)>("unlinkat");
    return real(folder, path, flags);
}

int mkdir(const char *path, mode_t mode) {
    if (isInFolder(path) && !countedCallGoesOn()) {
        return -1;
    }
    static auto real = next<int (*)(const char *, mode_t)>("mkdir");
    return real(path, mode);
}

int nanosleep(const struct timespec *duration, struct timespec *remaining) {
    paused = true;
    static auto real = next<int (*)(const struct timespec *, struct timespec *)>("nanosleep");
    return real(duration, remaining);
}

int clock_nanosleep(clockid_t clock, int flags, const struct timespec *duration, struct timespec *remaining) {
    paused = true;
    static auto real = next<int (*)(clockid_t, int, const struct timespec *, struct timespec *)>("clock_nanosleep");
    return real(clock, flags, duration, remaining);
}

int mkdirat(int folder, const char *path, mode_t mode) {
    if (isInFolder(path) && !countedCallGoesOn()) {
        return -1;
    }
    static auto real = next<int (*)(int, const char *, mode_t)>("mkdirat");
    return real(folder, path, mode);
}
}
