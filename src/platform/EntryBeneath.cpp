#include "platform/EntryBeneath.h"

#include "platform/HeldFolder.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <string_view>

#include <linux/openat2.h>
#include <sys/syscall.h>

namespace velto {

namespace fs = std::filesystem;
using namespace posix;

namespace {

// The kernel gives up after 40 links too (ELOOP).
constexpr int maximumLinksFollowed = 40;

bool isSaving(const char *operation) {
    return std::string_view(operation) == "Saving";
}

[[noreturn]] void throwLeadsOut(const fs::path &shown, const char *operation = "Saving") {
    if (isSaving(operation)) {
        throw FileSystemError(EXDEV, shown, operation,
                              "The file \u201c" + shown.filename().string() +
                                  "\u201d would be saved outside the Pages folder, through a symbolic link or a "
                                  "folder moved out of it.");
    }
    throw FileSystemError(EXDEV, shown, operation,
                          "The file \u201c" + shown.filename().string() +
                              "\u201d leads outside the Pages folder, through a symbolic link or a folder moved out "
                              "of it.");
}

[[noreturn]] void throwLinkOnTheWay(const fs::path &shown, const char *operation = "Saving") {
    throw FileSystemError(ELOOP, shown, operation,
                          "A folder on the way to the file \u201c" + shown.filename().string() +
                              "\u201d is a symbolic link, which Velto doesn\u2019t follow " +
                              (isSaving(operation) ? "when it saves." : "in the Pages folder."));
}

/// Whether the path names something below its starting point: no ".." or absolute piece could lead it out.
bool staysBelow(const fs::path &relativePath) {
    if (relativePath.empty() || relativePath.is_absolute()) {
        return false;
    }
    for (const auto &piece : relativePath) {
        if (piece == ".." || piece == "." || piece.empty()) {
            return false;
        }
    }
    return true;
}

int openDirectoryAt(int folder, const char *name, int extraFlags) {
    int fd;
    do {
        fd = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | extraFlags);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

struct Identity {
    dev_t device;
    ino_t inode;
    friend bool operator==(const Identity &, const Identity &) = default;
};

std::optional<Identity> identityOf(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) < 0) {
        return std::nullopt;
    }
    return Identity{info.st_dev, info.st_ino};
}

/// The target of the link at `name` in the folder, as a path beneath the root, whose absolute path is any of
/// `rootNames`; throws where it leads out.
fs::path linkTargetBeneath(int folder, const fs::path &root, const std::vector<fs::path> &rootNames,
                           const fs::path &relativeFolder, const std::string &name, const char *operation) {
    const fs::path shown = root / relativeFolder / name;
    char buffer[PATH_MAX];
    ssize_t length = ::readlinkat(folder, name.c_str(), buffer, sizeof buffer);
    if (length < 0) {
        throwErrno(shown, operation);
    }
    fs::path target(std::string(buffer, static_cast<std::size_t>(length)));
    if (!target.is_absolute()) {
        fs::path beneath = (relativeFolder / target).lexically_normal();
        if (!staysBelow(beneath)) {
            throwLeadsOut(shown, operation);
        }
        return beneath;
    }
    for (const auto &rootName : rootNames) {
        fs::path beneath = target.lexically_normal().lexically_relative(rootName.lexically_normal());
        if (staysBelow(beneath)) {
            return beneath;
        }
    }
    throwLeadsOut(shown, operation);
}

} // namespace

/// The folder at `relativeFolder` beneath the root's descriptor, no link followed: one call where the kernel resolves
/// names beneath a descriptor itself, else one folder at a time. -1 with errno on failure.
int posix::openFolderBeneath(int root, const fs::path &relativeFolder) {
    if (relativeFolder.empty()) {
        // The root itself, by a second descriptor of the one open folder: no name is looked up, and a file directly in
        // the folder, as most page files are, costs no open of it. Names are only looked up in it, never listed from
        // it, so the listing position the two descriptors share is never moved.
        return ::fcntl(root, F_DUPFD_CLOEXEC, 0);
    }
    struct open_how how {};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long fd;
    do {
        fd = ::syscall(SYS_openat2, root, relativeFolder.c_str(), &how, sizeof how);
    } while (fd < 0 && errno == EINTR);
    // A kernel before 5.6, or a sandbox that forbids the call: the same one folder at a time.
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) {
        return static_cast<int>(fd);
    }
    return posix::openFolderOneAtATime(root, relativeFolder);
}

int posix::openFolderOneAtATime(int root, const fs::path &relativeFolder) {
    FileDescriptor current(openDirectoryAt(root, ".", 0));
    for (const auto &piece : relativeFolder) {
        if (current.get() < 0) {
            break;
        }
        if (piece == "..") {
            errno = EXDEV; // as the kernel's resolution beneath a folder refuses a way up
            return -1;
        }
        int next = openDirectoryAt(current.get(), piece.c_str(), O_NOFOLLOW);
        struct stat info {};
        if (next < 0 && errno == ENOTDIR && ::fstatat(current.get(), piece.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(info.st_mode)) {
            errno = ELOOP; // as the kernel's own resolution says of a link on the way
        }
        int error = errno;
        current = FileDescriptor(next);
        errno = error;
    }
    return current.release();
}

EntryBeneath::EntryBeneath(fs::path root, FileDescriptor folder, fs::path relativeFolder, std::string name)
    : root_(std::move(root))
    , folder_(std::move(folder))
    , relativeFolder_(std::move(relativeFolder))
    , name_(std::move(name)) {}

EntryBeneath EntryBeneath::resolve(const fs::path &root, const fs::path &relativePath) {
    if (!staysBelow(relativePath)) {
        throwLeadsOut(root / relativePath);
    }
    // The root itself may be a link (a Pages folder kept in a synced folder): it is the folder the user chose.
    FileDescriptor rootFolder(openDirectoryAt(AT_FDCWD, root.c_str(), 0));
    if (rootFolder.get() < 0) {
        throwErrno(root, "Opening");
    }
    return resolveFrom(rootFolder.get(), root, {root}, relativePath, FinalLink::followedBeneath, "Saving");
}

EntryBeneath EntryBeneath::resolveIn(const HeldFolder &root, const fs::path &relativePath, FinalLink finalLink,
                                     const char *operation) {
    if (!staysBelow(relativePath)) {
        throwLeadsOut(root.path() / relativePath, operation);
    }
    EntryBeneath entry =
        resolveFrom(root.descriptor(), root.path(), root.names(), relativePath, finalLink, operation, true);
    entry.heldRoot_ = root.descriptor();
    return entry;
}

EntryBeneath EntryBeneath::resolveFrom(int rootFolder, const fs::path &root, const std::vector<fs::path> &rootNames,
                                       const fs::path &relativePath, FinalLink finalLink, const char *operation,
                                       bool rootOutlivesEntry) {
    fs::path wanted = relativePath;
    for (int linksFollowed = 0;; ++linksFollowed) {
        fs::path relativeFolder = wanted.parent_path();
        // A file directly in a root a door holds open is named in the root's own descriptor, which outlives the entry:
        // a deleting save looks at a thousand such files, each more than once, and a second descriptor of the root
        // for each look cost two calls of the system.
        const bool inTheHeldRoot = rootOutlivesEntry && relativeFolder.empty();
        FileDescriptor folder(inTheHeldRoot ? -1 : openFolderBeneath(rootFolder, relativeFolder));
        const int folderDescriptor = inTheHeldRoot ? rootFolder : folder.get();
        if (folderDescriptor < 0) {
            if (errno == ELOOP) {
                throwLinkOnTheWay(root / wanted, operation);
            }
            if (errno == EXDEV) {
                throwLeadsOut(root / wanted, operation);
            }
            throwErrno(root / wanted, operation);
        }
        std::string name = wanted.filename().string();
        struct stat info {};
        bool isLink = finalLink == FinalLink::followedBeneath &&
                      ::fstatat(folderDescriptor, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                      S_ISLNK(info.st_mode);
        if (!isLink) {
            EntryBeneath entry(root, std::move(folder), relativeFolder, name);
            if (inTheHeldRoot) {
                entry.borrowedFolder_ = rootFolder;
            }
            return entry;
        }
        if (linksFollowed == maximumLinksFollowed) {
            throw FileSystemError(ELOOP, root / relativePath, operation);
        }
        wanted = linkTargetBeneath(folderDescriptor, root, rootNames, relativeFolder, name, operation);
    }
}

void EntryBeneath::requireFolderStillBeneath() const {
    const fs::path shown = root_ / relativeFolder_ / name_;
    // A root a door holds is the very folder opened then; one opened by its path is looked up by its path again.
    FileDescriptor rootFolder(heldRoot_ >= 0 ? ::fcntl(heldRoot_, F_DUPFD_CLOEXEC, 0)
                                             : openDirectoryAt(AT_FDCWD, root_.c_str(), 0));
    if (rootFolder.get() < 0) {
        throwErrno(root_, "Saving");
    }
    FileDescriptor current(openFolderBeneath(rootFolder.get(), relativeFolder_));
    if (current.get() < 0 || identityOf(current.get()) != identityOf(folderDescriptor())) {
        throwLeadsOut(shown);
    }
}

} // namespace velto
