/*
 * Guards a wrapped FileSystem so that its calls reach only the folders the door was opened on.
 * Each forwarding method first asks through, or lookingAt for a status, whether the path opens
 * onto a held folder, and throws EXDEV when it does not. The returned Passage is kept as a named
 * local so that it lives until base_ returns; a temporary would be destroyed before the call.
 * Removal by name and copying are refused outright with EPERM. readFile alone retries once, at the
 * place inside a held folder that a link leads to.
 */
#include "platform/FolderDoor.h"

#include <cerrno>

namespace velto {

namespace fs = std::filesystem;

// Built from every held folder, it holds a CallThroughDoor from the start of one forwarded call to
// its end.
class FolderDoor::Passage {
public:
    explicit Passage(const std::vector<const HeldFolder *> &folders)
        : call_(folders) {}

private:
    CallThroughDoor call_;
};

FolderDoor::FolderDoor(FileSystem &base, const fs::path &folder)
    : FolderDoor(base, std::vector<fs::path>{folder}) {}

// Each folder is normalized lexically, with no link resolved, before it is held. folders_ owns
// each HeldFolder; heldFolders_ keeps plain pointers to the same objects, in the same order, for
// Passage. unique_ptr keeps each address fixed while the vectors grow.
FolderDoor::FolderDoor(FileSystem &base, const std::vector<fs::path> &folders)
    : base_(base) {
    for (const auto &folder : folders) {
        folders_.push_back(std::make_unique<HeldFolder>(folder.lexically_normal()));
        heldFolders_.push_back(folders_.back().get());
    }
}

// Checks each held folder in turn. The first that is the path, or that the path lies beneath,
// answers true; a path that matches no held folder is not opened onto.
bool FolderDoor::opensOnto(const fs::path &path) const {
    for (const HeldFolder *folder : heldFolders_) {
        if (folder->liesBeneath(path) || folder->isTheFolder(path)) {
            return true;
        }
    }
    return false;
}

// This is the check every guarded method makes before base_ is touched. The error names only the
// path's last component, and operation becomes its operation, such as "Saving" or "Listing".
FolderDoor::Passage FolderDoor::through(const fs::path &path, const char *operation) {
    if (!opensOnto(path)) {
        throw FileSystemError(EXDEV, path, operation,
                              "The file \u201c" + path.filename().string() +
                                  "\u201d lies outside the Pages folder, where Velto doesn\u2019t go.");
    }
    return Passage(heldFolders_);
}

// A path for which some held folder's liesAbove is true passes without the containment check. Any
// other path must pass through, reported as "Reading the status of".
FolderDoor::Passage FolderDoor::lookingAt(const fs::path &path) {
    for (const HeldFolder *folder : heldFolders_) {
        if (folder->liesAbove(path)) {
            return Passage(heldFolders_);
        }
    }
    return through(path, "Reading the status of");
}

std::optional<FileStatus> FolderDoor::status(const fs::path &path, bool followLinks) {
    Passage passage = lookingAt(path);
    return base_.status(path, followLinks);
}

// A page file may be a link to another page file of the folder, or be reached through a link to a folder of it: the
// load reads it where it leads, as the save writes it there. Only a place beneath a held folder is read, and it is
// read beneath the folder's descriptor like any other name, so no link can lead the read out of the folder.
fs::path FolderDoor::whereAnInnerLinkLeads(const fs::path &path) const {
    // Any failure to resolve returns path unchanged, which readFile takes to mean there is no
    // other place to try.
    std::error_code error;
    const fs::path target = fs::canonical(path, error);
    if (error) {
        return path;
    }
    for (const HeldFolder *folder : heldFolders_) {
        // within is "." for the folder itself and begins with ".." when target lies outside it;
        // both are passed over. For example, a held folder resolving to /Pages with target
        // /Pages/a/b.md gives a/b.md, which becomes that folder's own path / a/b.md.
        const fs::path within = target.lexically_relative(folder->resolvedPath());
        if (!within.empty() && *within.begin() != ".." && within != ".") {
            return folder->path() / within;
        }
    }
    return path;
}

std::string FolderDoor::readFile(const fs::path &path, std::size_t maximumBytes) {
    Passage passage = through(path, "Opening");
    try {
        return base_.readFile(path, maximumBytes);
    } catch (const FileSystemError &error) {
        const fs::path leadsTo = whereAnInnerLinkLeads(path);
        // Only ELOOP and EXDEV are retried, and only when the link leads to a different name
        // beneath a held folder. Every other error is rethrown as it was. The retry runs under the
        // same Passage, and its own failure propagates without another retry.
        if ((error.code() != ELOOP && error.code() != EXDEV) || leadsTo == path) {
            throw;
        }
        return base_.readFile(leadsTo, maximumBytes);
    }
}

std::string FolderDoor::readPrefix(const fs::path &path, std::size_t maxBytes) {
    Passage passage = through(path, "Opening");
    return base_.readPrefix(path, maxBytes);
}

bool FolderDoor::holdsExactly(const fs::path &path, std::string_view bytes) {
    // A path outside the held folders gives false here rather than throwing, keeping
    // holdsExactly's rule. The through call below therefore cannot fail.
    if (!opensOnto(path)) {
        return false; // a file that cannot be read holds nothing
    }
    Passage passage = through(path, "Opening");
    return base_.holdsExactly(path, bytes);
}

void FolderDoor::writeAtomically(const fs::path &path, std::string_view bytes) {
    Passage passage = through(path, "Saving");
    base_.writeAtomically(path, bytes);
}

ReplacementOutcome FolderDoor::replaceIfUnchanged(const fs::path &path, std::string_view bytes,
                                                  std::optional<std::string_view> expected,
                                                  NewFilePermissions permissions) {
    Passage passage = through(path, "Saving");
    return base_.replaceIfUnchanged(path, bytes, expected, permissions);
}

ReplacementOutcome FolderDoor::replaceIfUnchangedNotingTheirs(const fs::path &path, std::string_view bytes,
                                                              std::optional<std::string_view> expected,
                                                              std::optional<fs::path> &theirFile) {
    Passage passage = through(path, "Saving");
    return base_.replaceIfUnchangedNotingTheirs(path, bytes, expected, theirFile);
}

void FolderDoor::writeAtomicallyBeneath(const fs::path &folder, const fs::path &relativePath, std::string_view bytes,
                                        NewFilePermissions permissions) {
    // The check covers the joined path, while base_ still receives folder and relativePath apart
    // for its walk beneath folder.
    Passage passage = through(folder / relativePath, "Saving");
    base_.writeAtomicallyBeneath(folder, relativePath, bytes, permissions);
}

ReplacementOutcome FolderDoor::replaceIfUnchangedBeneath(const fs::path &folder, const fs::path &relativePath,
                                                         std::string_view bytes,
                                                         std::optional<std::string_view> expected,
                                                         std::optional<fs::path> &theirFile) {
    Passage passage = through(folder / relativePath, "Saving");
    return base_.replaceIfUnchangedBeneath(folder, relativePath, bytes, expected, theirFile);
}

void FolderDoor::createDirectories(const fs::path &path) {
    Passage passage = through(path, "Creating the folder");
    base_.createDirectories(path);
}

void FolderDoor::removeItem(const fs::path &path) {
    // This throws for every path. Inside the door, a file leaves only through removeIfProven or
    // removeIfProvenNotingKept, and a folder only through removeEmptyDirectory.
    throw FileSystemError(EPERM, path, "Removing",
                          "Velto takes a file out of the Pages folder only when its bytes prove that no one\u2019s "
                          "words go with it.");
}

bool FolderDoor::removeEmptyDirectory(const fs::path &path) {
    Passage passage = through(path, "Removing");
    return base_.removeEmptyDirectory(path);
}

ProvenRemovalOutcome FolderDoor::removeIfProven(const fs::path &path, const RemovalProof &proves,
                                                std::size_t maximumBytes) {
    Passage passage = through(path, "Removing");
    return base_.removeIfProven(path, proves, maximumBytes);
}

ProvenRemovalOutcome FolderDoor::removeIfProvenNotingKept(const fs::path &path, const RemovalProof &proves,
                                                          std::optional<fs::path> &keptBeside,
                                                          std::size_t maximumBytes) {
    Passage passage = through(path, "Removing");
    return base_.removeIfProvenNotingKept(path, proves, keptBeside, maximumBytes);
}

void FolderDoor::moveItem(const fs::path &from, const fs::path &to) {
    // Both names must lie within held folders. The destination is checked first, so a move out of
    // the folders fails before the source is looked at.
    through(to, "Moving");
    Passage passage = through(from, "Moving");
    base_.moveItem(from, to);
}

void FolderDoor::copyItem(const fs::path &, const fs::path &to) {
    // This throws for every pair of paths; the error names the destination.
    throw FileSystemError(EPERM, to, "Copying",
                          "Velto writes the files of its Pages folder itself; it copies none of them by name.");
}

std::vector<std::string> FolderDoor::contentsOfDirectory(const fs::path &path) {
    Passage passage = through(path, "Listing");
    return base_.contentsOfDirectory(path);
}

std::vector<DirectoryEntry> FolderDoor::entriesOfDirectory(const fs::path &path) {
    Passage passage = through(path, "Listing");
    return base_.entriesOfDirectory(path);
}

std::vector<DirectoryEntry> FolderDoor::enumerateRecursively(const fs::path &path) {
    Passage passage = through(path, "Listing");
    return base_.enumerateRecursively(path);
}

fs::path FolderDoor::resolvingSymlinks(const fs::path &path) {
    // This passes straight to base_ for any path, with no check and no Passage.
    return base_.resolvingSymlinks(path);
}

bool FolderDoor::refusesWriting(const fs::path &folder) {
    Passage passage = lookingAt(folder);
    return base_.refusesWriting(folder);
}

void FolderDoor::adviseWillRead(const fs::path &path) {
    // A hint must never fail, so a path outside the folders is ignored rather than throwing as
    // through would. With the check already done, the Passage is built directly.
    if (opensOnto(path)) {
        Passage passage(heldFolders_);
        base_.adviseWillRead(path);
    }
}

} // namespace velto
