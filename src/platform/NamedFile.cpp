/*
 * Turns a path into a folder descriptor and a name. A path beneath a folder held by this thread's
 * door call is resolved through EntryBeneath; any other path is named as the system resolves it.
 */
#include "platform/NamedFile.h"

#include "platform/HeldFolder.h"

#include <cerrno>

namespace velto::posix {

namespace fs = std::filesystem;

NamedFile NamedFile::of(const fs::path &path, EntryBeneath::FinalLink finalLink, const char *operation) {
    auto held = heldFolderBeneathWhich(path);
    if (!held) {
        return NamedFile(std::nullopt, FolderEntry::ofPath(path));
    }
    EntryBeneath beneath = EntryBeneath::resolveIn(*held->folder, held->relativePath, finalLink, operation);
    FolderEntry entry = beneath.entry();
    // Equal relative paths mean no link was followed at the final name, so the caller's own
    // spelling is shown; otherwise the entry keeps the link target's name.
    if (beneath.relativePath() == held->relativePath) {
        entry.shown = path; // the caller's own name for it, by whichever name of the folder it came
    }
    return NamedFile(std::move(beneath), std::move(entry));
}

int openFolderWithoutFollowing(int folder, const fs::path &name) {
    int fd;
    do {
        fd = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    // With O_DIRECTORY the system reports a link as ENOTDIR; a symbolic link here is reported as
    // ELOOP instead.
    if (fd < 0 && errno == ENOTDIR && rawFileType(FolderEntry{folder, name, name}, false) == FileType::symbolicLink) {
        errno = ELOOP;
    }
    return fd;
}

FileDescriptor openFolderNamed(const fs::path &path, const char *operation) {
    NamedFile file = NamedFile::of(path, EntryBeneath::FinalLink::notFollowed, operation);
    int fd;
    if (file.beneath() != nullptr) {
        // Beneath a held folder a link at the folder's own name is not followed either (ELOOP).
        fd = openFolderWithoutFollowing(file.entry().folder, file.entry().name);
    } else {
        // Outside a held folder, links anywhere on the path are followed.
        do {
            fd = ::openat(file.entry().folder, file.entry().name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
    }
    if (fd < 0) {
        throwErrno(path, operation);
    }
    return FileDescriptor(fd);
}

} // namespace velto::posix
