#pragma once

// A folder held open by its descriptor for the calls that a door on it lets through (FolderDoor.h). Other programs
// rename folders and put links in their place at any moment, so a name beneath the folder is never looked up from the
// folder's path again: while a call comes through the door, the process's file system resolves each name beneath the
// folder from the descriptor held here, without following a link on the way.

#include "platform/PosixFiles.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

namespace velto {

class HeldFolder {
public:
    /// The folder at `path`, the one the user chose: a link at the folder itself is followed, once, when it is opened.
    explicit HeldFolder(std::filesystem::path path);
    HeldFolder(const HeldFolder &) = delete;
    HeldFolder &operator=(const HeldFolder &) = delete;

    /// The folder's path as it was given.
    const std::filesystem::path &path() const { return path_; }
    /// Its path with every link followed, as it was when the door was opened.
    const std::filesystem::path &resolvedPath() const { return resolved_; }
    /// Both of its names: as given, then with every link followed.
    const std::vector<std::filesystem::path> &names() const { return names_; }

    /// Where `path` lies below the folder, reached by the name it was given or by its name with every link followed
    /// (the library names page files by the folder's real path); nothing when it lies elsewhere or is the folder.
    std::optional<std::filesystem::path> relativePathOf(const std::filesystem::path &path) const;
    /// Whether `path` lies below the folder, by either name: relativePathOf without making the relative path.
    bool liesBeneath(const std::filesystem::path &path) const;
    /// Whether `path` is the folder itself, by either name.
    bool isTheFolder(const std::filesystem::path &path) const;
    /// Whether `path` is a folder above this one, which the folder's own path is made of.
    bool liesAbove(const std::filesystem::path &path) const;

    /// The folder's descriptor: opened at the first call beneath it (the folder may be made by the first call through
    /// the door) and held from then on, so that every later name is reached in the very folder opened then. Throws
    /// FileSystemError when the folder cannot be opened.
    int descriptor() const;

private:
    std::filesystem::path path_;
    std::filesystem::path resolved_;
    std::vector<std::filesystem::path> names_;
    mutable std::mutex mutex_;
    mutable posix::FileDescriptor descriptor_{-1};
};

/// The folders of the call this thread is making through a door, innermost door first; empty outside any door.
const std::vector<const HeldFolder *> &foldersOfThisCall();

/// The folder of this thread's call through a door that `path` lies below, and where below it; nothing outside any
/// door or where the path lies below none of its folders.
struct NameBeneathHeldFolder {
    const HeldFolder *folder = nullptr;
    std::filesystem::path relativePath;
};
std::optional<NameBeneathHeldFolder> heldFolderBeneathWhich(const std::filesystem::path &path);

/// Marks this thread's calls, while it lives, as calls through a door on these folders.
class CallThroughDoor {
public:
    explicit CallThroughDoor(const std::vector<const HeldFolder *> &folders);
    CallThroughDoor(const CallThroughDoor &) = delete;
    CallThroughDoor &operator=(const CallThroughDoor &) = delete;
    ~CallThroughDoor();

private:
    std::size_t added_;
};

} // namespace velto
