/*
 * Keeps two libraries from nesting. Folders are compared after resolved follows their links, and a
 * library is recognized by holdsOwnLibrary from the listing of its metadata directory alone. Both
 * enclosingLibrary, walking upward, and withoutNestedLibraries, filtering a recursive listing,
 * rely on that test. nestingRefusal checks against the current Pages folder before it walks
 * upward.
 */
#include "library/folder/FolderNesting.h"

#include "library/folder/LibraryFolder.h"

#include <algorithm>

namespace VeltoPageLibrary {

namespace {

constexpr char lockFileName[] = "transaction.lock";

/// The path with symbolic links resolved as far as the folders exist, without a trailing separator.
std::filesystem::path resolved(const std::filesystem::path &folder) {
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(folder, error);
    // A path whose links cannot be resolved is kept as given. Example: "/a/./b/" normalizes to
    // "/a/b/", which the step below strips to "/a/b"; the root "/" stays as it is.
    std::filesystem::path normal = (error ? folder : canonical).lexically_normal();
    if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path()) {
        normal = normal.parent_path();
    }
    return normal;
}

/// Whether `inner` lies strictly below `outer`.
bool isStrictlyInside(const std::filesystem::path &inner, const std::filesystem::path &outer) {
    // Whole components are compared. With outer "/a/b", "/a/b/c" is inside, while "/a/bc" is not
    // ("bc" is not "b"), and "/a/b" itself is not, as nothing of inner is left.
    auto [outerEnd, innerAt] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    return outerEnd == outer.end() && innerAt != inner.end();
}

bool isInsideAny(const std::string &relativePath, const std::vector<std::string> &folders) {
    for (const std::string &folder : folders) {
        // A text prefix with a '/' right after it: "notes/x.md" lies in "notes", but "notes2/x.md"
        // does not.
        if (relativePath.size() > folder.size() && relativePath.compare(0, folder.size(), folder) == 0 &&
            relativePath[folder.size()] == '/') {
            return true;
        }
    }
    return false;
}

} // namespace

bool holdsOwnLibrary(const std::filesystem::path &folderURL, velto::FileSystem &fileManager) {
    std::filesystem::path metadata = metadataDirectory(folderURL);
    auto status = fileManager.status(metadata);
    if (!status || status->type != velto::FileType::directory) {
        return false;
    }
    try {
        for (const std::string &name : fileManager.contentsOfDirectory(metadata)) {
            // A metadata directory with only the lock file in it is no library, and neither is one
            // that cannot be listed.
            if (name != lockFileName) {
                return true;
            }
        }
    } catch (const std::exception &) {
        return false;
    }
    return false;
}

std::optional<std::filesystem::path> enclosingLibrary(const std::filesystem::path &folderURL,
                                                      velto::FileSystem &fileManager) {
    std::filesystem::path folder = resolved(folderURL);
    // Starts at the parent and stops before the root: for "/u/n/p" it asks "/u/n", then "/u". A
    // relative path ends once its parent is empty.
    for (std::filesystem::path above = folder.parent_path(); !above.empty() && above != above.root_path();
         above = above.parent_path()) {
        if (holdsOwnLibrary(above, fileManager)) {
            return above;
        }
    }
    return std::nullopt;
}

std::optional<std::string> nestingRefusal(const std::filesystem::path &destinationURL,
                                          const std::filesystem::path &currentPagesFolderURL,
                                          velto::FileSystem &fileManager) {
    std::filesystem::path destination = resolved(destinationURL);
    std::filesystem::path current = resolved(currentPagesFolderURL);
    if (destination == current) {
        return std::nullopt;
    }
    // Asked before enclosingLibrary, because a folder inside the current one would also find the
    // current library above it. This check gives the sentence about the current folder instead.
    if (isStrictlyInside(destination, current)) {
        return "Velto can’t use a folder inside your current Pages folder.";
    }
    if (isStrictlyInside(current, destination)) {
        return "Velto can’t use a folder that contains your current Pages folder.";
    }
    if (std::optional<std::filesystem::path> library = enclosingLibrary(destination, fileManager)) {
        return "Velto can’t use a folder inside another Velto library (“" + library->string() + "”).";
    }
    return std::nullopt;
}

std::vector<velto::DirectoryEntry> withoutNestedLibraries(const std::filesystem::path &folderURL,
                                                          std::vector<velto::DirectoryEntry> entries,
                                                          velto::FileSystem &fileManager) {
    // A folder's entry comes before everything below it, so a nested library is known before its files.
    std::vector<std::string> nestedLibraries;
    std::vector<velto::DirectoryEntry> kept;
    kept.reserve(entries.size());
    for (velto::DirectoryEntry &entry : entries) {
        // Tested before holdsOwnLibrary, so folders beneath a nested library are skipped without
        // their metadata being looked at.
        if (isInsideAny(entry.relativePath, nestedLibraries)) {
            continue;
        }
        if (entry.type == velto::FileType::directory && holdsOwnLibrary(folderURL / entry.relativePath, fileManager)) {
            nestedLibraries.push_back(entry.relativePath);
        }
        kept.push_back(std::move(entry));
    }
    return kept;
}

} // namespace VeltoPageLibrary
