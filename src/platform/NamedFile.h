#pragma once

// How the process's file system finds the file a call names. A call made through a door (FolderDoor.h) that names a
// file beneath the door's folder reaches it from the folder's held descriptor, one folder at a time and never through
// a link on the way; any other call names the file by its path, as the system resolves it.

#include "platform/EntryBeneath.h"
#include "platform/PosixFiles.h"

#include <filesystem>
#include <optional>

namespace velto::posix {

class NamedFile {
public:
    /// The file at `path`. Throws FileSystemError (opening its texts with `operation`) where the way to a file beneath
    /// a held folder cannot be taken: a folder on it is gone (ENOENT, ENOTDIR), is a link (ELOOP) or leads out
    /// (EXDEV).
    static NamedFile of(const std::filesystem::path &path, EntryBeneath::FinalLink finalLink, const char *operation);
    /// The file at `path` as the system resolves the path, also beneath a held folder: only for a look at a status.
    enum ByPath { byPath };
    static NamedFile of(const std::filesystem::path &path, EntryBeneath::FinalLink, const char *, ByPath) {
        return NamedFile(std::nullopt, FolderEntry::ofPath(path));
    }

    /// The file's folder and name, named for messages and reported steps by the path the caller gave (by the link's
    /// target where a link at the name was followed).
    const FolderEntry &entry() const { return entry_; }
    /// The way beneath a held folder, to confirm it still lies there; nothing for a file named by its path.
    const EntryBeneath *beneath() const { return beneath_ ? &*beneath_ : nullptr; }

private:
    NamedFile(std::optional<EntryBeneath> beneath, FolderEntry entry)
        : beneath_(std::move(beneath))
        , entry_(std::move(entry)) {}

    std::optional<EntryBeneath> beneath_;
    FolderEntry entry_;
};

/// The folder at `path`, opened for listing or for finding names in it: from a held folder's descriptor with no link
/// followed where the call came through a door, by its path otherwise.
FileDescriptor openFolderNamed(const std::filesystem::path &path, const char *operation);

/// openat of the folder `name` in `folder` without following a link there: -1 with errno, ELOOP for a link (which the
/// system reports as ENOTDIR when a folder is asked for).
int openFolderWithoutFollowing(int folder, const std::filesystem::path &name);

} // namespace velto::posix
