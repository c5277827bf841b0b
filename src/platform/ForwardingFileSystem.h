/*
 * Passes every call of the FileSystem interface to the file system given at construction,
 * unchanged, and returns its result or lets its exception through. A wrapper derives from this,
 * overrides only the calls it adds to, and uses base() inside those overrides to reach the wrapped
 * file system. The wrapped file system is held by reference, so it must outlive the wrapper, and
 * every wrapper over one base reaches that same object. allowsConcurrentCalls reports the base's
 * answer, so a wrapper keeps whatever concurrency the base allows unless it overrides that call.
 */
#pragma once

#include "platform/FileSystem.h"

namespace velto {

/// A file system that does exactly what `base` does. A wrapper that adds to a few calls derives from it and
/// overrides only those.
class ForwardingFileSystem : public FileSystem {
public:
    // Only a reference is taken: the caller keeps ownership of base, and nothing here checks its
    // lifetime.
    explicit ForwardingFileSystem(FileSystem &base)
        : base_(base) {}

    // followLinks is passed on as given; the default of true applies only when the call is made
    // through a pointer or reference of a type that declares it, so this override repeats the same
    // default.
    std::optional<FileStatus> status(const std::filesystem::path &path, bool followLinks = true) override {
        return base_.status(path, followLinks);
    }
    using FileSystem::readFile;
    // Overriding this one readFile would hide the other readFile overloads of FileSystem; the
    // using declaration above keeps them callable through this type.
    std::string readFile(const std::filesystem::path &path, std::size_t maximumBytes) override {
        return base_.readFile(path, maximumBytes);
    }
    std::string readPrefix(const std::filesystem::path &path, std::size_t maxBytes) override {
        return base_.readPrefix(path, maxBytes);
    }
    bool holdsExactly(const std::filesystem::path &path, std::string_view bytes) override {
        return base_.holdsExactly(path, bytes);
    }
    void writeAtomically(const std::filesystem::path &path, std::string_view bytes) override {
        base_.writeAtomically(path, bytes);
    }
    // The permissions default is repeated here because a default argument of a virtual call comes
    // from the static type at the call, not from the override that runs.
    ReplacementOutcome replaceIfUnchanged(const std::filesystem::path &path, std::string_view bytes,
                                          std::optional<std::string_view> expected,
                                          NewFilePermissions permissions = std::nullopt) override {
        return base_.replaceIfUnchanged(path, bytes, expected, permissions);
    }
    ReplacementOutcome replaceIfUnchangedNotingTheirs(const std::filesystem::path &path, std::string_view bytes,
                                                      std::optional<std::string_view> expected,
                                                      std::optional<std::filesystem::path> &theirFile) override {
        return base_.replaceIfUnchangedNotingTheirs(path, bytes, expected, theirFile);
    }
    void writeAtomicallyBeneath(const std::filesystem::path &folder, const std::filesystem::path &relativePath,
                                std::string_view bytes, NewFilePermissions permissions = std::nullopt) override {
        base_.writeAtomicallyBeneath(folder, relativePath, bytes, permissions);
    }
    ReplacementOutcome replaceIfUnchangedBeneath(const std::filesystem::path &folder,
                                                 const std::filesystem::path &relativePath, std::string_view bytes,
                                                 std::optional<std::string_view> expected,
                                                 std::optional<std::filesystem::path> &theirFile) override {
        return base_.replaceIfUnchangedBeneath(folder, relativePath, bytes, expected, theirFile);
    }
    void createDirectories(const std::filesystem::path &path) override { base_.createDirectories(path); }
    void removeItem(const std::filesystem::path &path) override { base_.removeItem(path); }
    bool removeEmptyDirectory(const std::filesystem::path &path) override { return base_.removeEmptyDirectory(path); }
    // maximumBytes defaults to largestReadableFileBytes, the same default as the interface, so a
    // call without it means the same through either type.
    ProvenRemovalOutcome removeIfProven(const std::filesystem::path &path, const RemovalProof &proves,
                                        std::size_t maximumBytes = largestReadableFileBytes) override {
        return base_.removeIfProven(path, proves, maximumBytes);
    }
    ProvenRemovalOutcome removeIfProvenNotingKept(const std::filesystem::path &path, const RemovalProof &proves,
                                                  std::optional<std::filesystem::path> &keptBeside,
                                                  std::size_t maximumBytes = largestReadableFileBytes) override {
        return base_.removeIfProvenNotingKept(path, proves, keptBeside, maximumBytes);
    }
    void moveItem(const std::filesystem::path &from, const std::filesystem::path &to) override {
        base_.moveItem(from, to);
    }
    void copyItem(const std::filesystem::path &from, const std::filesystem::path &to) override {
        base_.copyItem(from, to);
    }
    std::vector<std::string> contentsOfDirectory(const std::filesystem::path &path) override {
        return base_.contentsOfDirectory(path);
    }
    std::vector<DirectoryEntry> entriesOfDirectory(const std::filesystem::path &path) override {
        return base_.entriesOfDirectory(path);
    }
    std::vector<DirectoryEntry> enumerateRecursively(const std::filesystem::path &path) override {
        return base_.enumerateRecursively(path);
    }
    // Whatever the base returns is returned, so a wrapper that needs its own judgement of links
    // must override this.
    std::filesystem::path resolvingSymlinks(const std::filesystem::path &path) override {
        return base_.resolvingSymlinks(path);
    }
    bool refusesWriting(const std::filesystem::path &folder) override { return base_.refusesWriting(folder); }
    bool allowsConcurrentCalls() const override { return base_.allowsConcurrentCalls(); }
    void adviseWillRead(const std::filesystem::path &path) override { base_.adviseWillRead(path); }

protected:
    // base_ is private, so a derived wrapper calls the wrapped file system through this accessor.
    FileSystem &base() { return base_; }

private:
    FileSystem &base_;
};

} // namespace velto
