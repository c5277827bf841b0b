/*
 * Opens a lock file, either by its path or beneath a folder's descriptor without following links,
 * and holds it for flock locks. Both constructors end in adopt, which records the opened file's
 * type, device and inode. release alone unlocks and closes; a move hands the descriptor over and
 * leaves -1 behind, so the moved-from object releases nothing.
 */
#include "platform/LockFile.h"

#include "platform/EntryBeneath.h"
#include "platform/PosixFiles.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velto {

namespace {

// O_NONBLOCK keeps the open from waiting on a FIFO or device, O_NOCTTY keeps a terminal from
// becoming the controlling one, and a missing file is created readable and writable by its owner
// only.
int openRetryingInterrupts(const std::filesystem::path &path) {
    int descriptor;
    do {
        descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, S_IRUSR | S_IWUSR);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

// The retry makes an interrupting signal look like no failure at all.
int flockRetryingInterrupts(int descriptor, int operation) {
    int result;
    do {
        result = ::flock(descriptor, operation);
    } while (result != 0 && errno == EINTR);
    return result;
}

} // namespace

LockFile::LockFile(std::filesystem::path path)
    : path_(std::move(path)) {
    int descriptor = openRetryingInterrupts(path_);
    if (descriptor < 0) {
        throw LockFileOpenError(errno, path_, "open");
    }
    adopt(descriptor);
}

LockFile::LockFile(const std::filesystem::path &folder, const std::filesystem::path &relativePath)
    : path_(folder / relativePath) {
    // The open follows a link at the folder itself; later steps do not. path_ is already set, so
    // every error names the full lock path.
    posix::FileDescriptor root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.get() < 0) {
        throw LockFileOpenError(errno, path_, "open");
    }
    posix::FileDescriptor parent(posix::openFolderBeneath(root.get(), relativePath.parent_path()));
    if (parent.get() < 0) {
        throw LockFileOpenError(errno, path_, "open");
    }
    int descriptor;
    do {
        // O_NOFOLLOW makes a link at the lock file's own name fail instead of opening or creating
        // its target.
        descriptor = ::openat(parent.get(), relativePath.filename().c_str(),
                              O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        throw LockFileOpenError(errno, path_, "open");
    }
    adopt(descriptor);
}

void LockFile::adopt(int descriptor) {
    descriptor_ = descriptor;
    struct stat status {};
    // errno is saved before release, which may change it. A constructor that throws runs no
    // destructor, so release here is what closes the descriptor.
    if (::fstat(descriptor_, &status) != 0) {
        int code = errno;
        release();
        throw LockFileOpenError(code, path_, "fstat");
    }
    isRegularFile_ = S_ISREG(status.st_mode);
    device_ = status.st_dev;
    inode_ = status.st_ino;
}

LockFile::LockFile(LockFile &&other) noexcept
    : path_(std::move(other.path_))
    , descriptor_(std::exchange(other.descriptor_, -1))
    , isRegularFile_(other.isRegularFile_)
    , device_(other.device_)
    , inode_(other.inode_) {}

// Without the self check, release would close the descriptor and the exchange would then take -1
// from this object.
LockFile &LockFile::operator=(LockFile &&other) noexcept {
    if (this != &other) {
        release();
        path_ = std::move(other.path_);
        descriptor_ = std::exchange(other.descriptor_, -1);
        isRegularFile_ = other.isRegularFile_;
        device_ = other.device_;
        inode_ = other.inode_;
    }
    return *this;
}

LockFile::~LockFile() {
    release();
}

// LOCK_NB makes flock return at once; EWOULDBLOCK means another open file holds a conflicting
// lock. On a moved-from object the descriptor is -1, flock fails and this throws.
bool LockFile::tryLock(LockFileMode mode) {
    int operation = mode == LockFileMode::shared ? LOCK_SH : LOCK_EX;
    if (flockRetryingInterrupts(descriptor_, operation | LOCK_NB) == 0) {
        return true;
    }
    if (errno == EWOULDBLOCK) {
        return false;
    }
    throw FileSystemError(errno, path_, "flock");
}

// It is noexcept and runs from the destructor, so the results of flock and close are not checked.
void LockFile::release() noexcept {
    if (descriptor_ >= 0) {
        ::flock(descriptor_, LOCK_UN);
        ::close(descriptor_);
        descriptor_ = -1;
    }
}

} // namespace velto
