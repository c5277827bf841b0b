#pragma once

// The library's one way into its folder. Other programs rename folders, put links in their place and hold files open
// at any moment, so every step the library takes in the Pages folder goes through a door on it: a file system bound to
// the folder, which holds the folder's descriptor for as long as the door is open and reaches every name beneath it
// from that descriptor, no link on the way followed, and refuses any other name. A file in the folder goes only by the
// proven removal (taken aside, proven by the bytes recorded when the decision was made, unlinked); the door has no
// removal by name. The calls pass on to the file system the door was opened on, so that whatever records or fails
// them (the store's record of its own changes, a test's double) sees each one.

#include "platform/FileSystem.h"
#include "platform/HeldFolder.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace velto {

class FolderDoor final : public FileSystem {
public:
    /// A door on one folder, or on each of several (a copy holds its source and its destination).
    FolderDoor(FileSystem &base, const std::filesystem::path &folder);
    FolderDoor(FileSystem &base, const std::vector<std::filesystem::path> &folders);

    std::optional<FileStatus> status(const std::filesystem::path &path, bool followLinks = true) override;
    using FileSystem::readFile;
    std::string readFile(const std::filesystem::path &path, std::size_t maximumBytes) override;
    std::string readPrefix(const std::filesystem::path &path, std::size_t maxBytes) override;
    bool holdsExactly(const std::filesystem::path &path, std::string_view bytes) override;
    void writeAtomically(const std::filesystem::path &path, std::string_view bytes) override;
    ReplacementOutcome replaceIfUnchanged(const std::filesystem::path &path, std::string_view bytes,
                                          std::optional<std::string_view> expected,
                                          NewFilePermissions permissions = std::nullopt) override;
    ReplacementOutcome replaceIfUnchangedNotingTheirs(const std::filesystem::path &path, std::string_view bytes,
                                                      std::optional<std::string_view> expected,
                                                      std::optional<std::filesystem::path> &theirFile) override;
    void writeAtomicallyBeneath(const std::filesystem::path &folder, const std::filesystem::path &relativePath,
                                std::string_view bytes, NewFilePermissions permissions = std::nullopt) override;
    ReplacementOutcome replaceIfUnchangedBeneath(const std::filesystem::path &folder,
                                                 const std::filesystem::path &relativePath, std::string_view bytes,
                                                 std::optional<std::string_view> expected,
                                                 std::optional<std::filesystem::path> &theirFile) override;
    void createDirectories(const std::filesystem::path &path) override;
    /// Refused, always: a file in the folder goes only by removeIfProven.
    void removeItem(const std::filesystem::path &path) override;
    bool removeEmptyDirectory(const std::filesystem::path &path) override;
    ProvenRemovalOutcome removeIfProven(const std::filesystem::path &path, const RemovalProof &proves,
                                        std::size_t maximumBytes = largestReadableFileBytes) override;
    ProvenRemovalOutcome removeIfProvenNotingKept(const std::filesystem::path &path, const RemovalProof &proves,
                                                  std::optional<std::filesystem::path> &keptBeside,
                                                  std::size_t maximumBytes = largestReadableFileBytes) override;
    /// A rename within the folder.
    void moveItem(const std::filesystem::path &from, const std::filesystem::path &to) override;
    /// Refused: nothing in the folder is copied by name (a copy of a library writes its pages anew).
    void copyItem(const std::filesystem::path &from, const std::filesystem::path &to) override;
    std::vector<std::string> contentsOfDirectory(const std::filesystem::path &path) override;
    std::vector<DirectoryEntry> entriesOfDirectory(const std::filesystem::path &path) override;
    std::vector<DirectoryEntry> enumerateRecursively(const std::filesystem::path &path) override;
    /// Reads nothing and writes nothing: where the path leads, for the library's own judgement of links.
    std::filesystem::path resolvingSymlinks(const std::filesystem::path &path) override;
    bool refusesWriting(const std::filesystem::path &folder) override;
    bool allowsConcurrentCalls() const override { return base_.allowsConcurrentCalls(); }
    void adviseWillRead(const std::filesystem::path &path) override;

private:
    std::filesystem::path whereAnInnerLinkLeads(const std::filesystem::path &path) const;
    /// Marks the call as one through this door, after refusing a path that names nothing of its folders.
    class Passage;
    Passage through(const std::filesystem::path &path, const char *operation);
    /// The same for a look at the status, which may also name a folder above, on the way to the door's folder.
    Passage lookingAt(const std::filesystem::path &path);

    bool opensOnto(const std::filesystem::path &path) const;

    FileSystem &base_;
    std::vector<std::unique_ptr<HeldFolder>> folders_;
    std::vector<const HeldFolder *> heldFolders_;
};

} // namespace velto
