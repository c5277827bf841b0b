/*
 * Manages per-page records of when a page's file was first seen missing, with one JSON file per
 * page under the missing-files metadata directory. loadMissingFileObservations decodes every JSON
 * file there into a map keyed by page. persistMissingFileObservations writes each observation to
 * the file named after its page, and removeMissingFileObservation deletes that file. Both build
 * the file name with observationFile, so each page has exactly one path, and a second file naming
 * the same page only shows up when loading.
 */
#include "library/metadata/MissingFileObservations.h"

#include "library/folder/LibraryFolder.h"

namespace VeltoPageLibrary {

namespace {

// The file name is the page identifier's lower-case text plus ".json", so load, persist and remove
// all reach the same file for a page.
std::filesystem::path observationFile(const velto::Uuid &pageID, const std::filesystem::path &folderURL) {
    return missingFilesDirectory(folderURL) / (pageID.lowercaseText() + ".json");
}

} // namespace

std::filesystem::path missingFilesDirectory(const std::filesystem::path &folderURL) {
    return metadataDirectory(folderURL) / "missing-files";
}

velto::VeltoMissingFileObservation decodeMissingFileObservation(const std::string &text) {
    return velto::VeltoMissingFileObservation::decode(text);
}

std::map<velto::Uuid, velto::VeltoMissingFileObservation>
loadMissingFileObservations(const std::filesystem::path &folderURL, velto::FileSystem &fileManager) {
    std::map<velto::Uuid, velto::VeltoMissingFileObservation> observations;
    for (const auto &file : jsonFiles(missingFilesDirectory(folderURL), fileManager)) {
        auto observation = decodeMetadataFile(file, fileManager, decodeMissingFileObservation);
        // When two files carry the same page ID, the one with the earlier firstObservedAt is kept,
        // so a later duplicate cannot push the page's missing time forward.
        auto [existing, inserted] = observations.try_emplace(observation.pageID, observation);
        if (!inserted && observation.firstObservedAt < existing->second.firstObservedAt) {
            existing->second = observation;
        }
    }
    return observations;
}

void persistMissingFileObservations(const std::vector<velto::VeltoMissingFileObservation> &observations,
                                    const std::filesystem::path &folderURL, velto::FileSystem &fileManager) {
    if (observations.empty()) {
        return;
    }
    // The directory is created before any write; the early return above means an empty list never
    // creates it.
    fileManager.createDirectories(missingFilesDirectory(folderURL));
    for (const auto &observation : observations) {
        // An observation whose encoded text equals the file's current content leaves the file
        // untouched.
        writeAtomicallyIfChanged(observationFile(observation.pageID, folderURL), observation.encode(), fileManager);
    }
}

void removeMissingFileObservation(const velto::Uuid &pageID, const std::filesystem::path &folderURL,
                                  velto::FileSystem &fileManager) noexcept {
    // The function is noexcept, so every failure has to be caught here.
    try {
        removeUnchangedFile(observationFile(pageID, folderURL), fileManager);
    } catch (...) {
        // Nothing to undo: an observation that stays is dropped or replaced at the next load.
    }
}

} // namespace VeltoPageLibrary
