/*
 * Locates and maintains the library's metadata in a Pages folder's ".velto" directory. It answers
 * whether a folder holds a library or Markdown files, lists metadata files, and moves them aside,
 * writes them only when changed and removes them only as proven. Recursive enumerations are
 * counted for I/O observation and pass through withoutNestedLibraries. Read and decoding errors
 * become MetadataFileError through rethrowNamingMetadataFile.
 */
#include "library/folder/LibraryFolder.h"

#include "library/copy/UnfinishedCopy.h"
#include "library/folder/FolderNesting.h"
#include "library/folder/IOObservation.h"
#include "library/folder/PageFileNaming.h"
#include "library/load/LoadFailures.h"
#include "platform/Text.h"
#include "platform/Uuid.h"

#include <cerrno>

namespace VeltoPageLibrary {

std::filesystem::path metadataDirectory(const std::filesystem::path &folderURL) {
    return folderURL / ".velto";
}

std::filesystem::path manifestURL(const std::filesystem::path &folderURL) {
    return metadataDirectory(folderURL) / "manifest.json";
}

bool containsMarkdownFiles(const std::filesystem::path &folderURL, velto::FileSystem &fileManager) {
    // Counted before the try, so a failed enumeration counts too; any std::exception thrown below
    // answers false.
    VeltoLibraryIOObservation::count([](VeltoLibraryIOCounters &counters) { ++counters.recursiveEnumerations; });
    try {
        for (const auto &entry :
             withoutNestedLibraries(folderURL, fileManager.enumerateRecursively(folderURL), fileManager)) {
            if (hasMarkdownExtension(entry.relativePath)) {
                return true;
            }
        }
    } catch (const std::exception &) {
        return false;
    }
    return false;
}

void createLibraryDirectories(const std::filesystem::path &folderURL, velto::FileSystem &fileManager) {
    fileManager.createDirectories(folderURL);
    fileManager.createDirectories(metadataDirectory(folderURL));
}

std::vector<std::filesystem::path> jsonFiles(const std::filesystem::path &directoryURL,
                                             velto::FileSystem &fileManager) {
    std::vector<std::filesystem::path> files;
    // A directory without a status gives an empty list; an error while listing it is not caught
    // here.
    if (!fileManager.status(directoryURL)) {
        return files;
    }
    for (const auto &name : fileManager.contentsOfDirectory(directoryURL)) {
        std::filesystem::path file = directoryURL / name;
        // The comparison is exact, so "a.JSON" is not listed.
        if (file.extension() == ".json") {
            files.push_back(file);
        }
    }
    return files;
}

MetadataFileError::MetadataFileError(std::filesystem::path url, const std::exception_ptr &reason)
    : velto::JsonDecodingError("The library file “" + (url.parent_path().filename() / url.filename()).string() +
                               "” couldn’t be read. " + localizedDescription(reason))
    , url_(std::move(url)) {}

void rethrowNamingMetadataFile(const std::filesystem::path &url) {
    // Callable only inside a catch handler, since the bare throw rethrows the error being handled.
    // MetadataFileError is caught first because it is itself a JsonDecodingError and would
    // otherwise be wrapped again. Errors of other types leave unchanged, as no handler matches
    // them.
    try {
        throw;
    } catch (const MetadataFileError &) {
        throw;
    } catch (const velto::FileSystemError &) {
        throw MetadataFileError(url, std::current_exception());
    } catch (const velto::JsonDecodingError &) {
        throw MetadataFileError(url, std::current_exception());
    } catch (const nlohmann::json::exception &) {
        throw MetadataFileError(url, std::current_exception());
    }
}

std::filesystem::path setMetadataFileAside(const std::filesystem::path &url, velto::FileSystem &fileManager) {
    std::filesystem::path destination = url;
    // The suffix goes after the whole name: "journal.json" becomes "journal.json.recovery-<uuid>",
    // which no longer ends in ".json" and so is not listed by jsonFiles.
    destination += ".recovery-" + velto::Uuid::random().lowercaseText();
    fileManager.moveItem(url, destination);
    return destination;
}

void preserveCorruptManifest(const std::filesystem::path &folderURL, velto::FileSystem &fileManager) {
    auto manifest = manifestURL(folderURL);
    // The status is taken without following links, so a link at the manifest's name is moved too;
    // when nothing is there, nothing moves.
    if (!fileManager.status(manifest, false)) {
        return;
    }
    auto name = "manifest.recovery-" + velto::Uuid::random().lowercaseText() + ".json";
    fileManager.moveItem(manifest, metadataDirectory(folderURL) / name);
}

bool writeAtomicallyIfChanged(const std::filesystem::path &url, std::string_view bytes,
                              velto::FileSystem &fileManager) {
    try {
        // A file that is not regular is never read and counts as different.
        if (fileManager.isRegularFile(url) && fileManager.readFile(url) == bytes) {
            return false;
        }
    } catch (const velto::FileSystemError &) {
        // Unreadable counts as different: the write below replaces it or reports why it cannot.
    }
    fileManager.writeAtomically(url, bytes);
    return true;
}

bool removeUnchangedFile(const std::filesystem::path &url, velto::FileSystem &fileManager) {
    std::string bytes;
    try {
        // Read within the metadata size limit; these bytes are what the removal must still find in
        // the file.
        bytes = fileManager.readFile(url, largestMetadataFileBytes);
    } catch (const velto::FileSystemError &error) {
        // A file that is already gone answers false; any other read error is thrown.
        if (error.code() == ENOENT) {
            return false;
        }
        throw;
    }
    auto holdsWhatWasRead = [&bytes](std::string_view found) { return found == bytes; };
    // True only for the removed outcome; every other outcome answers false.
    return fileManager.removeIfProven(url, holdsWhatWasRead, bytes.size()) == velto::ProvenRemovalOutcome::removed;
}

bool holdsLibrary(const std::filesystem::path &folderURL, velto::FileSystem &fileManager) {
    auto directory = metadataDirectory(folderURL);
    try {
        if (!fileManager.status(directory, false)) {
            return false;
        }
        // The lock file alone is no library: a copy that failed, or a writer that only locked, leaves it behind.
        // Nor is what a copy killed before its manifest left: the next copy clears it.
        for (const auto &name : fileManager.contentsOfDirectory(directory)) {
            // The first name that is not a leftover decides: the folder holds a library unless a
            // killed copy is still unfinished there.
            if (!isLeftWithoutLibrary(name)) {
                return !holdsUnfinishedCopy(folderURL, fileManager);
            }
        }
        return false;
    } catch (const std::exception &) {
        // Any std::exception counts as a library, whereas holdsOwnLibrary answers false when
        // listing fails.
        return true;
    }
}

std::optional<std::vector<velto::DirectoryEntry>> enumeratedFolderEntries(const std::filesystem::path &folderURL,
                                                                          velto::FileSystem &fileManager) {
    // Both counters rise before enumerating, whether or not the enumeration succeeds.
    VeltoLibraryIOObservation::count([](VeltoLibraryIOCounters &counters) {
        ++counters.recursiveEnumerations;
        ++counters.fullReconciliations;
    });
    try {
        // Another library's folder inside this one keeps its own pages.
        return withoutNestedLibraries(folderURL, fileManager.enumerateRecursively(folderURL), fileManager);
    } catch (const velto::FileSystemError &) {
        return std::nullopt;
    }
}

} // namespace VeltoPageLibrary
