// How the process's file system removes a file only when its bytes prove it the remover's at the moment it goes.
//
// Reading a file and then unlinking its path leaves a moment in which another program's change is removed unseen:
// an editor that rewrites the file in place while a large file is still being hashed, or one that renames a new file
// over it. So the file is first taken aside: renamed, in one step and never over anything, to a hidden name in the
// same folder. From then on the path leads to whatever another program puts there, and that is never touched; only
// the file under the hidden name is read, tested and unlinked, or put back when it does not prove itself. On a
// journaling file system the rename costs about as much as the unlink (bench_library_save times both): it is the price
// of the proof, since a check of the path followed by an unlink would remove a file an editor renamed over it between
// the two.
//
// A program that opened the file for writing before it was taken aside could still write into it after any proof, and
// its line would go with the file: so before the bytes are read a read lease is asked for (ReadLease.h), which the
// kernel refuses while any process holds the file open for writing or mapped shared and writable. Refused, the file is
// put back and the removal fails (ETXTBSY), so that its remover tries again once that program is done, and proves it
// again. Granted, a program that opens the file for writing from then on waits until the lease is given back, and the
// lease shows it: the file stays. A write that ends before the bytes are read is in what is tested; one that lands
// while they are read changes the file's size or its change time, which are compared just before the unlink: the
// file is kept. Where the file system or the file's owner refuses leases (another user's file, some network file
// systems), what the proof cannot see is as it was: a rewrite of the same size within one tick of the file system's
// clock after the last comparison; a store through a shared writable mapping whose page was dirtied before the proof
// began; and a write through a descriptor opened before, after the unlink, which goes to a file no name leads to.
#include "platform/FileSystem.h"

#include "platform/NamedFile.h"
#include "platform/PosixFiles.h"
#include "platform/ReadLease.h"

#include <cerrno>
#include <cstdint>

namespace velto {

namespace fs = std::filesystem;
using namespace posix;

namespace {

/// What a write into an open file changes: its size, its modification and its change time.
struct WrittenState {
    off_t size = 0;
    struct timespec modified {};
    struct timespec changed {};
    friend bool operator==(const WrittenState &a, const WrittenState &b) {
        return a.size == b.size && a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec &&
               a.changed.tv_sec == b.changed.tv_sec && a.changed.tv_nsec == b.changed.tv_nsec;
    }
};

WrittenState writtenState(const struct stat &info) {
    return {info.st_size, info.st_mtim, info.st_ctim};
}

WrittenState writtenState(int fd, const fs::path &path) {
    struct stat info {};
    if (::fstat(fd, &info) < 0) {
        throwErrno(path, "Reading");
    }
    return writtenState(info);
}

bool isLink(const FolderEntry &entry) {
    return rawFileType(entry, false) == FileType::symbolicLink;
}

/// keptFileName beside the entry, in its folder.
FolderEntry keptBesideEntry(const FolderEntry &entry) {
    fs::path name = keptFileName(entry.name);
    return {entry.folder, name, entry.shown.parent_path() / name.filename()};
}

} // namespace

ProvenRemovalOutcome PosixFileSystem::removeIfProven(const std::filesystem::path &path, const RemovalProof &proves,
                                                     std::size_t maximumBytes) {
    std::optional<fs::path> keptBeside;
    return removeIfProvenNotingKept(path, proves, keptBeside, maximumBytes);
}

ProvenRemovalOutcome PosixFileSystem::removeIfProvenNotingKept(const std::filesystem::path &path,
                                                               const RemovalProof &proves,
                                                               std::optional<std::filesystem::path> &keptBeside,
                                                               std::size_t maximumBytes) {
    keptBeside.reset();
    std::optional<NamedFile> named;
    try {
        named.emplace(NamedFile::of(path, EntryBeneath::FinalLink::notFollowed, "Removing"));
    } catch (const FileSystemError &error) {
        if (error.code() == ENOENT || error.code() == ENOTDIR) {
            return ProvenRemovalOutcome::absent; // its folder is gone, and the file with it
        }
        throw;
    }
    return removeEntryIfProven(named->entry(), proves, keptBeside, maximumBytes, true);
}

ProvenRemovalOutcome PosixFileSystem::removeEntryIfProven(const FolderEntry &target, const RemovalProof &proves,
                                                          std::optional<std::filesystem::path> &keptBeside,
                                                          std::size_t maximumBytes, bool reportsSteps) {
    const fs::path &path = target.shown;
    auto step = [&](FileOperation operation, const fs::path &of) {
        if (reportsSteps) {
            beforeOperation(operation, of);
        }
    };
    // Where the file lies once put back: a name other than its own is where it was kept beside another file.
    auto noteWhereKept = [&](const FolderEntry &putAt) {
        if (putAt.name != target.name) {
            keptBeside = putAt.shown;
        }
    };
    const FolderEntry aside = target.hiddenSibling("aside");
    // Taking the file aside is the first step of its removal, and no write: it is reported as a removal.
    step(FileOperation::remove, path);
    if (int error = renameWithoutReplacing(target, aside); error != 0) {
        if (error == ENOENT) {
            return ProvenRemovalOutcome::absent;
        }
        throw FileSystemError(error, path, "Removing");
    }
    bool proven = false;
    bool openForWriting = false;
    try {
        step(FileOperation::read, aside.shown);
        // The status the opening looked at is the state before the read: one look before it and one after.
        struct stat opened {};
        FileDescriptor file = openRegularFileForReading(aside, "Reading", &opened);
        // A program that holds the file open for writing may still write into it after any proof: it keeps the file
        // until it is done. One that opens it for writing from now on waits until the lease is given back, and is
        // seen in it (ReadLease.h).
        ReadLease lease = ReadLease::take(file.get());
        openForWriting = lease.refusedForAWriter();
        if (!openForWriting && !proves) {
            proven = true; // any bytes: only a writer that holds the file keeps it
            openForWriting = lease.brokenByAWriter();
        } else if (!openForWriting) {
            const WrittenState before = writtenState(opened);
            std::string bytes = readUpTo(file.get(), maximumBytes == SIZE_MAX ? SIZE_MAX : maximumBytes + 1, path,
                                         static_cast<std::uint64_t>(opened.st_size));
            proven = bytes.size() <= maximumBytes && proves(bytes) && writtenState(file.get(), path) == before;
            openForWriting = lease.brokenByAWriter();
        }
        if (proven && !openForWriting) {
            step(FileOperation::remove, aside.shown);
            if (::unlinkat(aside.folder, aside.name.c_str(), 0) < 0) {
                throwErrno(path, "Removing");
            }
        }
    } catch (const FileSystemError &error) {
        // A link's target is not what goes: a link that leads nowhere, or to no regular file, is proven by nothing.
        bool provesNothing = error.isNotARegularFile() || (isLink(aside) && error.code() == ENOENT);
        noteWhereKept(putBack(aside, target));
        if (provesNothing) {
            return ProvenRemovalOutcome::kept;
        }
        throw;
    } catch (...) {
        noteWhereKept(putBack(aside, target));
        throw;
    }
    if (openForWriting) {
        // Neither proven nor disproven: the file stays as it is, and its remover tries again later.
        noteWhereKept(putBack(aside, target));
        throw FileSystemError(ETXTBSY, path, "Removing",
                              "Another program has the file \u201c" + path.filename().string() +
                                  "\u201d open for writing. Velto removes it once that program is done.");
    }
    if (!proven) {
        noteWhereKept(putBack(aside, target));
        return ProvenRemovalOutcome::kept;
    }
    return ProvenRemovalOutcome::removed;
}

bool PosixFileSystem::removeOwnFileIfProven(const FolderEntry &entry, const RemovalProof &proves,
                                            std::size_t maximumBytes) noexcept {
    try {
        std::optional<fs::path> keptBeside;
        return removeEntryIfProven(entry, proves, keptBeside, maximumBytes, false) != ProvenRemovalOutcome::kept;
    } catch (...) {
        return false; // it stays, for the clean-up of stale temporary files to judge by what it holds
    }
}

// The clean-up of a removal that did not go ahead, never failed on purpose: a step that fails here would leave the file
// under its hidden name.
FolderEntry PosixFileSystem::putBack(const FolderEntry &aside, const FolderEntry &target) {
    FolderEntry putAt = target;
    int error = renameWithoutReplacing(aside, putAt);
    if (error == EEXIST) {
        // Another program has put a file at the path since: both are kept, its own in place.
        putAt = keptBesideEntry(target);
        error = renameWithoutReplacing(aside, putAt);
    }
    if (error != 0) {
        throw FileSystemError(error, target.shown, "Putting back");
    }
    return putAt;
}

} // namespace velto
