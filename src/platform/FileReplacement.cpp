// How the process's file system replaces a file in one step: a hidden temporary file beside it, written and synced,
// renamed over it, and the folder synced; and, for a file other programs may change at any moment, swapped in only
// while the file still holds what was read.
#include "platform/FileSystem.h"

#include "platform/EntryBeneath.h"
#include "platform/HeldFolder.h"
#include "platform/NamedFile.h"
#include "platform/PosixFiles.h"
#include "platform/UncachedFileAccess.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace velto {

namespace fs = std::filesystem;
using namespace posix;

namespace {

/// The error of a step of an atomic replacement, named by the file being replaced: the temporary file is ours,
/// and its name means nothing to the user.
[[noreturn]] void throwReplacingError(int code, const fs::path &path) {
    throw FileSystemError(code, path, "Saving");
}

/// What the replaced file keeps: its permission bits and its group. Nothing when there is no file to replace.
struct ReplacedFileIdentity {
    mode_t permissions = 0;
    gid_t group = 0;
};

/// The file about to be replaced. A file that its owner marked read-only, or that this process may not write,
/// is refused: saving a new file in its place would quietly undo what was decided for it.
std::optional<ReplacedFileIdentity> replacedFileIdentity(const FolderEntry &target) {
    const fs::path &path = target.shown;
    struct stat info {};
    if (::fstatat(target.folder, target.name.c_str(), &info, 0) < 0) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        throwReplacingError(errno, path);
    }
    if (!S_ISREG(info.st_mode)) {
        return std::nullopt; // renaming over anything else fails with its own error
    }
    bool markedReadOnly = (info.st_mode & 0222) == 0;
    if (markedReadOnly || ::faccessat(target.folder, target.name.c_str(), W_OK, AT_EACCESS) < 0) {
        int code = markedReadOnly ? EACCES : errno;
        if (code == EACCES || code == EPERM || code == EROFS) {
            throw FileSystemError(code, path, "Saving",
                                  "You don’t have permission to change the file “" + path.filename().string() + "”.");
        }
    }
    return ReplacedFileIdentity{static_cast<mode_t>(info.st_mode & 07777), info.st_gid};
}

/// Gives the new file the replaced file's group (where this process may) and permission bits, as an editor that
/// saves in place would leave them: a private page stays private.
void keepIdentity(int fd, const ReplacedFileIdentity &identity, const fs::path &path) {
    // Only the group: the owner cannot be given away. A group this process does not belong to is refused with
    // EPERM, and the file then keeps the process's group, as any new file would.
    (void)::fchown(fd, static_cast<uid_t>(-1), identity.group);
    // After the group, which may clear the set-group-ID bit.
    if (::fchmod(fd, identity.permissions) < 0) {
        throwReplacingError(errno, path);
    }
}

/// The process's umask, read without changing it (umask(2) can only set it, which another thread would see); nothing
/// where /proc does not tell it.
std::optional<mode_t> processUmask() {
    int fd;
    do {
        fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return std::nullopt;
    }
    FileDescriptor file(fd);
    std::string status;
    char buffer[4096];
    for (;;) {
        ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        status.append(buffer, static_cast<std::size_t>(count));
    }
    const std::string field = "\nUmask:";
    std::size_t at = status.find(field);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    char *end = nullptr;
    unsigned long mask = std::strtoul(status.c_str() + at + field.size(), &end, 8);
    if (end == status.c_str() + at + field.size() || mask > 0777) {
        return std::nullopt;
    }
    return static_cast<mode_t>(mask);
}

/// What a finished temporary file is given once its bytes are synced: the replaced file's group and bits, the bits
/// the caller asked for, or, for any other new file, 0666 less the umask, as the file would have been made with.
struct FinalIdentity {
    std::optional<ReplacedFileIdentity> replaced;
    std::optional<mode_t> permissions;
};

FinalIdentity finalIdentityOf(const std::optional<ReplacedFileIdentity> &replaced, NewFilePermissions permissions) {
    if (replaced) {
        return {replaced, std::nullopt};
    }
    if (permissions) {
        return {std::nullopt, static_cast<mode_t>(*permissions & 0777)}; // the umask plays no part in fchmod's bits
    }
    if (auto mask = processUmask()) {
        return {std::nullopt, static_cast<mode_t>(0666 & ~*mask)};
    }
    return {}; // made 0666 less the umask, and never marked as being written
}

bool hasFinalIdentity(const FinalIdentity &identity) {
    return identity.replaced || identity.permissions;
}

void giveFinalIdentity(int fd, const FinalIdentity &identity, const fs::path &path) {
    if (identity.replaced) {
        keepIdentity(fd, *identity.replaced, path);
    } else if (identity.permissions && ::fchmod(fd, *identity.permissions) < 0) {
        throwReplacingError(errno, path);
    }
}

} // namespace

/// A temporary file of a replacement: removed when it goes out of scope, unless it went into place or holds
/// what must not be lost. Knows the identity it had when written, to tell it from a file put in its place, and the
/// bytes written into it, which alone prove it ours to remove: whatever else comes to its name (the file an exchange
/// took out of place, a file another program put there) is never removed by its name.
class PosixFileSystem::TemporaryFile {
public:
    TemporaryFile(PosixFileSystem &files, FolderEntry entry, std::string_view written)
        : files_(files)
        , entry_(std::move(entry))
        , written_(written)
        , writtenIdentity_(identityOf(entry_)) {}
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;
    ~TemporaryFile() {
        if (!kept_) {
            removeIfItHoldsWhatWasWritten();
        }
    }

    /// Removes the file at the temporary name while it holds exactly the bytes written there, taken aside and proven
    /// as any file that may hold words goes; any other file stays there. Nothing is to be removed any more.
    void removeIfItHoldsWhatWasWritten() {
        const std::string_view written = written_;
        files_.removeOwnFileIfProven(
            entry_, [written](std::string_view bytes) { return bytes == written; }, written.size());
        kept_ = true;
    }

    const FolderEntry &entry() const { return entry_; }
    /// Whether the file at the temporary name is still the one written there, neither replaced nor rewritten.
    bool holdsWhatWasWritten() const { return !writtenIdentity_ || identityOf(entry_) == writtenIdentity_; }
    /// Nothing is removed any more: the file went into place, or it holds another program's text.
    void keep() { kept_ = true; }
    /// Whether the temporary name holds a file still to be dealt with: the one an exchange took out of its place.
    bool isKept() const { return kept_; }

private:
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        struct timespec modified {};
        friend bool operator==(const Identity &a, const Identity &b) {
            return a.device == b.device && a.inode == b.inode && a.size == b.size &&
                   a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec;
        }
    };

    static std::optional<Identity> identityOf(const FolderEntry &entry) {
        struct stat info {};
        if (::fstatat(entry.folder, entry.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) < 0) {
            return std::nullopt;
        }
        return Identity{info.st_dev, info.st_ino, info.st_size, info.st_mtim};
    }

    PosixFileSystem &files_;
    FolderEntry entry_;
    std::string_view written_;
    std::optional<Identity> writtenIdentity_;
    bool kept_ = false;
};

// Besides what the interface promises: a replaced file's permission bits and group carry over, a file marked
// read-only or that this process may not write is refused (EACCES) and stays as it is, and every error names the
// target, never the temporary file.
FolderEntry PosixFileSystem::writeTemporarySibling(const FolderEntry &target, std::string_view bytes,
                                                   NewFilePermissions permissions) {
    const fs::path &path = target.shown;
    // Named by what it is to hold before anything is written, so that one a kill leaves behind tells whether it is
    // whole.
    FolderEntry temporary = target.hiddenSibling("tmp", intendedBytesTag(bytes));
    bool temporaryExists = false;
    try {
        beforeOperation(FileOperation::write, temporary.shown);
        const FinalIdentity finalIdentity = finalIdentityOf(replacedFileIdentity(target), permissions);
        // Made with the mode of a temporary being written, which also keeps it private: nobody reads the new text
        // through a wider mode, and a kill before its final mode leaves a file the clean-up knows may be cut short.
        const mode_t madeWith = hasFinalIdentity(finalIdentity) ? temporaryBeingWrittenPermissions : 0666;
        int fd;
        do {
            fd = ::openat(temporary.folder, temporary.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, madeWith);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            throwReplacingError(errno, path);
        }
        FileDescriptor file(fd);
        temporaryExists = true;
        UncachedWrite uncached = writeWholeBlocksUncached(file.get(), bytes);
        if (uncached.error != 0) {
            throw FileSystemError(uncached.error, path, "Writing");
        }
        writeAll(file.get(), bytes.substr(uncached.written), path);
        beforeOperation(FileOperation::fsync, temporary.shown);
        syncDescriptor(file.get(), path);
        // Only now, every byte synced: a file with its final mode was written whole.
        giveFinalIdentity(file.get(), finalIdentity, path);
        if (file.close() < 0) {
            throwReplacingError(errno, path);
        }
    } catch (...) {
        if (temporaryExists) {
            // What was written of the bytes before the step failed: a file holding anything else is not this one.
            removeOwnFileIfProven(
                temporary, [bytes](std::string_view found) { return bytes.starts_with(found); }, bytes.size());
        }
        throw;
    }
    return temporary;
}

void PosixFileSystem::syncFolderOf(const FolderEntry &entry) {
    // The rename is durable only once the folder's entry is on disk.
    fs::path folder = folderOf(entry.shown);
    beforeOperation(FileOperation::fsync, folder);
    if (entry.folder != AT_FDCWD) {
        syncDescriptor(entry.folder, folder);
        return;
    }
    FileDescriptor directory = openOrThrow(folderOf(entry.name), O_RDONLY | O_DIRECTORY, "Opening");
    syncDescriptor(directory.get(), folder);
}

namespace {

/// Confirms that a folder reached beneath the Pages folder still lies there; nothing to confirm for a path.
void requireStillBeneath(const EntryBeneath *beneath) {
    if (beneath != nullptr) {
        beneath->requireFolderStillBeneath();
    }
}

} // namespace

namespace {

/// The file at `relativePath` beneath `folder` for a write: from the folder's held descriptor where a call through a
/// door holds it, else from the folder opened by its path now.
EntryBeneath writtenEntryBeneath(const fs::path &folder, const fs::path &relativePath) {
    for (const HeldFolder *held : foldersOfThisCall()) {
        if (held->isTheFolder(folder)) {
            return EntryBeneath::resolveIn(*held, relativePath, EntryBeneath::FinalLink::followedBeneath, "Saving");
        }
    }
    return EntryBeneath::resolve(folder, relativePath);
}

} // namespace

void PosixFileSystem::writeAtomically(const std::filesystem::path &path, std::string_view bytes) {
    NamedFile target = NamedFile::of(path, EntryBeneath::FinalLink::followedBeneath, "Saving");
    writeAtomicallyAt(target.entry(), bytes, target.beneath());
}

void PosixFileSystem::writeAtomicallyBeneath(const std::filesystem::path &folder,
                                             const std::filesystem::path &relativePath, std::string_view bytes,
                                             NewFilePermissions permissions) {
    EntryBeneath target = writtenEntryBeneath(folder, relativePath);
    writeAtomicallyAt(target.entry(), bytes, &target, permissions);
}

namespace {

bool exchange(const FolderEntry &a, const FolderEntry &b) {
    return ::renameat2(a.folder, a.name.c_str(), b.folder, b.name.c_str(), RENAME_EXCHANGE) == 0;
}

/// The file system cannot swap or refuse to replace in one step (some network and FUSE file systems).
bool isUnsupportedRename(int error) {
    return error == EINVAL || error == ENOSYS || error == ENOTSUP;
}

} // namespace

// A folder moved out of the Pages folder while the temporary file was written takes the temporary with it: the file
// never goes into place there. One moved out after the new file went into place holds it outside: the write is taken
// back, so that the folder outside holds what it held, and fails, so that it is never taken for a save. So that it can
// be taken back, the new file is swapped with the old one rather than renamed over it; the old one then goes as
// removeSwappedOut lets it.
void PosixFileSystem::writeAtomicallyAt(const FolderEntry &target, std::string_view bytes, const EntryBeneath *beneath,
                                        NewFilePermissions permissions) {
    TemporaryFile temporary(*this, writeTemporarySibling(target, bytes, permissions), bytes);
    beforeOperation(FileOperation::rename, target.shown);
    requireStillBeneath(beneath);
    // Only a regular file is swapped out; renaming over anything else fails with its own error, as it always has.
    bool overAFile = rawFileType(target, false) == FileType::regular;
    if (!overAFile || !exchange(temporary.entry(), target)) {
        int error = overAFile ? errno : ENOENT;
        if (error != ENOENT && !isUnsupportedRename(error)) {
            throwReplacingError(error, target.shown);
        }
        // No file there yet, or no swapping on this file system: renamed into place.
        if (::renameat(temporary.entry().folder, temporary.entry().name.c_str(), target.folder, target.name.c_str()) <
            0) {
            throwReplacingError(errno, target.shown);
        }
        temporary.keep();
    }
    syncFolderOfReplacement(temporary, target, std::nullopt);
    requireStillBeneathOrTakeBack(temporary, target, beneath);
    if (!temporary.isKept()) {
        removeSwappedOut(temporary, std::nullopt);
    }
}

// A sync that fails leaves the new file in place all the same: the file it took out goes as it would have.
void PosixFileSystem::syncFolderOfReplacement(TemporaryFile &temporary, const FolderEntry &target,
                                              std::optional<std::string_view> expected) {
    try {
        syncFolderOf(target);
    } catch (...) {
        if (!temporary.isKept()) {
            removeSwappedOut(temporary, expected);
        }
        throw;
    }
}

void PosixFileSystem::requireStillBeneathOrTakeBack(TemporaryFile &temporary, const FolderEntry &target,
                                                    const EntryBeneath *beneath) {
    try {
        requireStillBeneath(beneath);
    } catch (const FileSystemError &) {
        takeBack(temporary, target);
        throw;
    }
}

// The clean-up of a write that went into a folder moved out of the Pages folder, never failed on purpose: the file this
// write put there goes, and the one it swapped out, where there was one, is back in its place.
void PosixFileSystem::takeBack(TemporaryFile &temporary, const FolderEntry &target) {
    const FolderEntry &aside = temporary.entry();
    if (!temporary.isKept()) {
        beforeOperation(FileOperation::rename, target.shown);
        if (exchange(aside, target)) {
            syncFolderOf(target);
        } else {
            temporary.keep(); // what to do with the file left there cannot be told: it stays
        }
        return; // the new file, now under the temporary name, goes with it while it holds what was written
    }
    // Renamed into place where no file was: it is moved back out and goes while it holds what this write wrote.
    beforeOperation(FileOperation::rename, target.shown);
    if (::renameat2(target.folder, target.name.c_str(), aside.folder, aside.name.c_str(), RENAME_NOREPLACE) == 0) {
        temporary.removeIfItHoldsWhatWasWritten();
        syncFolderOf(target);
    }
}

// The file an exchange took out of its place, now under the temporary name, holds what was there: it goes by the proven
// removal, taken aside, only while no program holds it open for writing (ReadLease.h) and, where the caller compared
// it, while it still holds what was compared. Otherwise it stays under the temporary name, where the library's clean-up
// of stale temporary files judges it by what it holds, and a line written into it after the exchange is not lost.
void PosixFileSystem::removeSwappedOut(TemporaryFile &temporary, std::optional<std::string_view> expected) {
    // No step of its own, as the rename over it that it stands for had none.
    if (expected) {
        const std::string_view compared = *expected;
        removeOwnFileIfProven(
            temporary.entry(), [compared](std::string_view bytes) { return bytes == compared; }, compared.size());
    } else {
        removeOwnFileIfProven(temporary.entry(), RemovalProof{}, largestReadableFileBytes);
    }
    temporary.keep(); // gone, or left for the clean-up
}

// ---------------------------------------------------------------------------------------------------------------
// Replacing a file only while it holds what was read
//
// Other programs (a shell, another editor, a sync client) take no lock of ours. Comparing the file and then
// renaming over it would leave a moment in which their change is overwritten unseen; instead the new file is
// swapped with the old one in one step, and the old one, now under the temporary name, is compared: when it is not
// what was read, the two are swapped back and the other program's file stays.

ReplacementOutcome PosixFileSystem::replaceIfUnchanged(const std::filesystem::path &path, std::string_view bytes,
                                                       std::optional<std::string_view> expected,
                                                       NewFilePermissions permissions) {
    std::optional<std::filesystem::path> theirFile; // left for the library's clean-up of stale temporary files
    NamedFile target = NamedFile::of(path, EntryBeneath::FinalLink::followedBeneath, "Saving");
    return replaceIfUnchangedAt(target.entry(), bytes, expected, theirFile, target.beneath(), permissions);
}

ReplacementOutcome PosixFileSystem::replaceIfUnchangedNotingTheirs(const std::filesystem::path &path,
                                                                   std::string_view bytes,
                                                                   std::optional<std::string_view> expected,
                                                                   std::optional<std::filesystem::path> &theirFile) {
    NamedFile target = NamedFile::of(path, EntryBeneath::FinalLink::followedBeneath, "Saving");
    return replaceIfUnchangedAt(target.entry(), bytes, expected, theirFile, target.beneath());
}

ReplacementOutcome PosixFileSystem::replaceIfUnchangedBeneath(const std::filesystem::path &folder,
                                                              const std::filesystem::path &relativePath,
                                                              std::string_view bytes,
                                                              std::optional<std::string_view> expected,
                                                              std::optional<std::filesystem::path> &theirFile) {
    theirFile.reset();
    EntryBeneath target = writtenEntryBeneath(folder, relativePath);
    return replaceIfUnchangedAt(target.entry(), bytes, expected, theirFile, &target);
}

ReplacementOutcome PosixFileSystem::replaceIfUnchangedAt(const FolderEntry &target, std::string_view bytes,
                                                         std::optional<std::string_view> expected,
                                                         std::optional<std::filesystem::path> &theirFile,
                                                         const EntryBeneath *beneath, NewFilePermissions permissions) {
    theirFile.reset();
    TemporaryFile temporary(*this, writeTemporarySibling(target, bytes, permissions), bytes);
    beforeOperation(FileOperation::rename, target.shown);
    requireStillBeneath(beneath);
    ReplacementOutcome outcome = expected ? swapInIfHolding(temporary, target, bytes, *expected, theirFile)
                                          : moveInUnlessPresent(temporary, target);
    if (outcome == ReplacementOutcome::replaced) {
        syncFolderOfReplacement(temporary, target, expected);
        requireStillBeneathOrTakeBack(temporary, target, beneath);
        if (!temporary.isKept()) {
            removeSwappedOut(temporary, expected);
        }
    }
    return outcome;
}

namespace {

/// The file is not one that could hold what was read: gone, a folder, a dangling link, a FIFO or a device.
bool isNoReadableFile(const FileSystemError &error) {
    return error.isNotARegularFile() || error.code() == ENOENT || error.code() == ENOTDIR || error.code() == ELOOP ||
           error.code() == EISDIR;
}

} // namespace

bool PosixFileSystem::holdsWhatWasRead(const FolderEntry &entry, std::optional<std::string_view> expected) {
    if (!expected) {
        return !rawFileType(entry, true).has_value();
    }
    // Not what was read, so it must not be replaced. A file there that fails to be read (a failing disk) may
    // still hold it: that is no change by another program, and its error is thrown.
    try {
        return comparesEqual(entry, *expected);
    } catch (const FileSystemError &error) {
        if (isNoReadableFile(error)) {
            return false;
        }
        throw;
    }
}

ReplacementOutcome PosixFileSystem::swapInIfHolding(TemporaryFile &temporary, const FolderEntry &target,
                                                    std::string_view written, std::string_view expected,
                                                    std::optional<std::filesystem::path> &theirFile) {
    if (!exchange(temporary.entry(), target)) {
        int error = errno;
        if (error == ENOENT) {
            return ReplacementOutcome::changedMeanwhile; // removed since it was read: it is not made again
        }
        if (isUnsupportedRename(error)) {
            return replaceAfterComparing(temporary, target, expected);
        }
        throwReplacingError(error, target.shown);
    }
    // The temporary name now holds what was at the path.
    bool unchanged = false;
    try {
        unchanged = holdsWhatWasRead(temporary.entry(), expected);
    } catch (const FileSystemError &error) {
        // Whether the file taken out changed cannot be told: it goes back in place once, and the save fails with
        // the read's error, named by the page file.
        swapBack(temporary, target, written, expected, theirFile);
        throw FileSystemError(error.code(), target.shown, "Reading");
    }
    if (unchanged) {
        return ReplacementOutcome::replaced; // the old file goes with the temporary name
    }
    swapBack(temporary, target, written, expected, theirFile);
    return ReplacementOutcome::changedMeanwhile;
}

// Should yet another file have landed at the path between the two swaps (or been written into ours), it is the
// newest: it is swapped into place once more. The file that then comes to the temporary name is the one the first
// swap took out, which held another program's change: unless it holds what this save wrote or what it read, it may
// be the only copy of that change, and it stays under the temporary name, which the caller is told, to keep it (else
// the library's clean-up of stale temporary files keeps it as a conflict copy).
void PosixFileSystem::swapBack(TemporaryFile &temporary, const FolderEntry &target, std::string_view written,
                               std::string_view expected, std::optional<std::filesystem::path> &theirFile) {
    for (int swaps = 0; swaps < 2; ++swaps) {
        beforeOperation(FileOperation::rename, target.shown);
        if (!exchange(temporary.entry(), target)) {
            int error = errno;
            temporary.keep(); // it may hold the other program's text: it stays under the hidden name
            throwReplacingError(error, target.shown);
        }
        if (temporary.holdsWhatWasWritten()) {
            return;
        }
    }
    if (!entryHoldsExactly(temporary.entry(), written) && !entryHoldsExactly(temporary.entry(), expected)) {
        theirFile = temporary.entry().shown;
        temporary.keep();
    }
}

ReplacementOutcome PosixFileSystem::moveInUnlessPresent(TemporaryFile &temporary, const FolderEntry &target) {
    if (::renameat2(temporary.entry().folder, temporary.entry().name.c_str(), target.folder, target.name.c_str(),
                    RENAME_NOREPLACE) == 0) {
        temporary.keep();
        return ReplacementOutcome::replaced;
    }
    int error = errno;
    if (error != EEXIST && !isUnsupportedRename(error)) {
        throwReplacingError(error, target.shown);
    }
    // A dangling link looked absent to the reader too, as it does here: it is replaced as before.
    return replaceAfterComparing(temporary, target, std::nullopt);
}

ReplacementOutcome PosixFileSystem::replaceAfterComparing(TemporaryFile &temporary, const FolderEntry &target,
                                                          std::optional<std::string_view> expected) {
    if (!holdsWhatWasRead(target, expected)) {
        return ReplacementOutcome::changedMeanwhile;
    }
    if (::renameat(temporary.entry().folder, temporary.entry().name.c_str(), target.folder, target.name.c_str()) < 0) {
        throwReplacingError(errno, target.shown);
    }
    temporary.keep();
    return ReplacementOutcome::replaced;
}

} // namespace velto
