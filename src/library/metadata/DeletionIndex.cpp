/*
 * Keeps the deletion index on disk: tombstones are read from the shard files, or from the older
 * one-per-file folder, and each shard and each name is checked before it is used.
 * activeDeletionTombstones then picks one tombstone per page and drops it when the page's
 * preferred journal mutation follows it or is concurrent with it. newDeletionTombstones makes the
 * tombstones of a save's removed pages. persistCanonicalDeletionIndex writes the shards, reads the
 * whole directory back, compares signatures, and only then removes stray files, so a failed check
 * leaves every file in place.
 */
#include "library/metadata/DeletionIndex.h"

#include "library/folder/LibraryFolder.h"
#include "library/folder/PageFileNaming.h"
#include "library/metadata/CausalPreference.h"
#include "model/LibraryErrors.h"

#include <algorithm>

namespace VeltoPageLibrary {

namespace {

using velto::LibraryMetadataError;
using velto::Uuid;
using velto::VeltoDeletionTombstone;
using Relation = velto::VeltoWriterVersion::CausalRelation;

// A shard must carry one of the sixteen names, and each of its tombstones must hash to that name.
// A shard "a" holding page B3… throws invalidDeletionShard. A shard with a valid name and no
// deletions passes.
void checkShard(const velto::VeltoDeletionIndexShard &shard) {
    const auto invalid = LibraryMetadataError(LibraryMetadataError::Kind::invalidDeletionShard);
    if (!deletionShardNames().contains(shard.shard)) {
        throw invalid;
    }
    for (const auto &tombstone : shard.deletions) {
        if (deletionShardName(tombstone.pageID) != shard.shard) {
            throw invalid;
        }
    }
}

// Each head becomes "writer:sequence", and the sorting makes the signature independent of the
// order the heads are stored in. For example, heads (b…, 2) then (a…, 7) give "a…:7,b…:2". Absent
// heads and an empty list both give "", so the signature cannot tell them apart.
std::string observedHeadsSignature(const velto::VeltoWriterVersion &version) {
    std::vector<std::string> heads;
    for (const auto &head : version.observedWriterHeads.value_or(std::vector<velto::VeltoWriterHead>{})) {
        heads.push_back(head.writerID.lowercaseText() + ":" + std::to_string(head.sequence));
    }
    std::sort(heads.begin(), heads.end());
    std::string joined;
    for (const auto &head : heads) {
        joined += (joined.empty() ? "" : ",") + head;
    }
    return joined;
}

/// A shard's tombstones in stored order: by page identifier, then by operation identifier.
void sortForShard(std::vector<VeltoDeletionTombstone> &tombstones) {
    // A fixed order keeps a shard's encoded bytes the same for the same set of tombstones, so
    // writeAtomicallyIfChanged leaves an unchanged shard untouched.
    std::sort(tombstones.begin(), tombstones.end(), [](const auto &a, const auto &b) {
        if (a.pageID != b.pageID) {
            return a.pageID < b.pageID;
        }
        return a.version.operationID < b.version.operationID;
    });
}

/// A tombstone names a page file of the library's own making, so a name that itself leads outside the folder is
/// damaged metadata. A link on disk that leads the name out of the folder, round in a loop or to nothing does not
/// make the record unsound: the page stays deleted, and only its file, which cannot be had, is left out by the loads
/// and saves that would look at it. Refusing the record would close the whole library over one deleted page.
void checkTombstoneName(const VeltoDeletionTombstone &tombstone) {
    if (!isManagedPageFileName(tombstone.relativeFilePath)) {
        throw LibraryMetadataError(LibraryMetadataError::Kind::unsafePagePath);
    }
}

// Used for a shard with no tombstones in force; a file that is not there is passed over without a
// removal attempt.
void removeIgnoringFailure(const std::filesystem::path &url, velto::FileSystem &fileManager) {
    try {
        if (fileManager.status(url, false)) {
            removeUnchangedFile(url, fileManager);
        }
    } catch (const velto::FileSystemError &) {
        // The clean-up after the verification meets the file again, and reports a failure there.
    }
}

} // namespace

std::filesystem::path deletionIndexDirectory(const std::filesystem::path &folderURL) {
    return metadataDirectory(folderURL) / "deletions";
}

std::filesystem::path legacyTombstonesDirectory(const std::filesystem::path &folderURL) {
    return metadataDirectory(folderURL) / "tombstones";
}

// Built once on first use from a function-local static; the set orders the names "0" to "9", then
// "a" to "f".
const std::set<std::string> &deletionShardNames() {
    static const std::set<std::string> names = [] {
        std::set<std::string> result;
        for (char character : std::string_view("0123456789abcdef")) {
            result.insert(std::string(1, character));
        }
        return result;
    }();
    return names;
}

// The same function places tombstones when writing and checks them in checkShard when reading, so
// writing and reading always agree on the shard.
std::string deletionShardName(const Uuid &pageID) {
    return pageID.lowercaseText().substr(0, 1);
}

// Decoding alone accepts a misfiled tombstone; checkShard rejects it before any caller sees the
// shard.
velto::VeltoDeletionIndexShard decodeDeletionIndexShard(const std::string &text) {
    auto shard = velto::VeltoDeletionIndexShard::decode(text);
    checkShard(shard);
    return shard;
}

VeltoDeletionTombstone decodeDeletionTombstone(const std::string &text) {
    return VeltoDeletionTombstone::decode(text);
}

std::string deletionShardFileName(const std::string &shard) {
    return "v1-" + shard + ".json";
}

// Every ".json" file counts, also one under a stray name, and the same page may appear in several
// files; activeDeletionTombstones later chooses among them. The first bad file throws, and nothing
// collected so far is returned.
std::vector<VeltoDeletionTombstone> loadCanonicalDeletionTombstones(const std::filesystem::path &folderURL,
                                                                    velto::FileSystem &fileManager) {
    std::vector<VeltoDeletionTombstone> tombstones;
    for (const auto &file : jsonFiles(deletionIndexDirectory(folderURL), fileManager)) {
        auto shard = decodeMetadataFile(file, fileManager, decodeDeletionIndexShard);
        for (auto &tombstone : shard.deletions) {
            checkTombstoneName(tombstone);
            tombstones.push_back(std::move(tombstone));
        }
    }
    return tombstones;
}

std::vector<VeltoDeletionTombstone> loadLegacyDeletionTombstones(const std::filesystem::path &folderURL,
                                                                 velto::FileSystem &fileManager) {
    std::vector<VeltoDeletionTombstone> tombstones;
    for (const auto &file : jsonFiles(legacyTombstonesDirectory(folderURL), fileManager)) {
        auto tombstone = decodeMetadataFile(file, fileManager, decodeDeletionTombstone);
        checkTombstoneName(tombstone);
        tombstones.push_back(std::move(tombstone));
    }
    return tombstones;
}

// Tombstones are grouped per page, so each group has at least one member and preferredCausalValue
// always has something to pick from.
std::map<Uuid, VeltoDeletionTombstone>
activeDeletionTombstones(const std::vector<VeltoDeletionTombstone> &tombstones,
                         const std::vector<velto::VeltoWriterState> &writerStates) {
    std::map<Uuid, std::vector<VeltoDeletionTombstone>> tombstonesByPage;
    for (const auto &tombstone : tombstones) {
        tombstonesByPage[tombstone.pageID].push_back(tombstone);
    }
    // Only the mutations of pages with a tombstone compete; they are looked at where they are, not copied out of
    // a large library's journals.
    std::map<Uuid, std::vector<const velto::VeltoWriterPageMutation *>> mutationsByPage;
    // The stored pointers point into writerStates and stay valid only for this call, while the
    // vector is not changed.
    for (const auto &state : writerStates) {
        for (const auto &mutation : state.pageMutations) {
            if (tombstonesByPage.contains(mutation.page.id)) {
                mutationsByPage[mutation.page.id].push_back(&mutation);
            }
        }
    }
    const auto versionOf = [](const auto &entry) -> const velto::VeltoWriterVersion & { return entry.version; };
    const auto versionOfMutation = [](const velto::VeltoWriterPageMutation *mutation) -> const auto & {
        return mutation->version;
    };
    std::map<Uuid, VeltoDeletionTombstone> active;
    for (const auto &[pageID, group] : tombstonesByPage) {
        auto tombstone = preferredCausalValue(group, versionOf);
        auto mutations = mutationsByPage.find(pageID);
        if (mutations != mutationsByPage.end()) {
            auto mutation = preferredCausalValue(mutations->second, versionOfMutation);
            // When the mutation follows the tombstone or is concurrent with it, the edit wins and
            // the page has no tombstone in force. Any other relation keeps the tombstone.
            auto relation = (*mutation)->version.causalRelation(tombstone->version);
            if (relation == Relation::follows || relation == Relation::concurrent) {
                continue;
            }
        }
        active.emplace(pageID, std::move(*tombstone));
    }
    return active;
}

std::vector<VeltoDeletionTombstone>
newDeletionTombstones(const std::map<Uuid, std::uint64_t> &removedPageRevisions,
                      const std::optional<velto::VeltoLibraryManifest> &existingManifest,
                      const velto::VeltoWriterVersion &version, const std::map<Uuid, std::string> &seenFileChecksums) {
    std::vector<VeltoDeletionTombstone> tombstones;
    // With no manifest on disk, no page was ever recorded with content, so nothing needs a
    // tombstone.
    if (!existingManifest) {
        return tombstones;
    }
    std::map<Uuid, const velto::VeltoLibraryPageRecord *> recordsByID;
    // The current page goes in first, and emplace keeps the first entry for an identifier, so a
    // page record repeating its identifier does not replace it.
    recordsByID.emplace(existingManifest->currentPage.id, &existingManifest->currentPage);
    for (const auto &record : existingManifest->pages) {
        recordsByID.emplace(record.id, &record);
    }
    for (const auto &[pageID, revision] : removedPageRevisions) {
        auto record = recordsByID.find(pageID);
        // A removed page with no manifest record, or whose record has no content, gets no
        // tombstone.
        if (record != recordsByID.end() && record->second->hasContent) {
            // Where the save's check saw nothing of the file (the store held no baseline of the page), the deletion
            // knows the file as the library recorded it.
            auto seen = seenFileChecksums.find(pageID);
            auto checksum = seen != seenFileChecksums.end() ? std::optional<std::string>(seen->second)
                                                            : record->second->contentChecksum;
            tombstones.push_back({pageID, pageFileName(*record->second), version, std::move(checksum)});
        }
    }
    return tombstones;
}

// The content checksum is not part of the signature, so two tombstones that differ only in it
// compare equal.
std::map<Uuid, std::string> deletionIndexSignatures(const std::map<Uuid, VeltoDeletionTombstone> &tombstones) {
    std::map<Uuid, std::string> signatures;
    for (const auto &[pageID, tombstone] : tombstones) {
        const auto &version = tombstone.version;
        signatures.emplace(pageID, tombstone.relativeFilePath + "|" + version.writerID.lowercaseText() + "|" +
                                       std::to_string(version.sequence) + "|" + version.operationID.lowercaseText() +
                                       "|" + observedHeadsSignature(version));
    }
    return signatures;
}

void persistCanonicalDeletionIndex(const std::map<Uuid, VeltoDeletionTombstone> &activeTombstones,
                                   const std::filesystem::path &folderURL, velto::FileSystem &fileManager,
                                   const std::vector<velto::VeltoWriterState> &writerStates) {
    auto directory = deletionIndexDirectory(folderURL);
    // The directory is created only when there is something to write. With nothing in force and no
    // directory, the early return below creates nothing.
    if (!activeTombstones.empty()) {
        fileManager.createDirectories(directory);
    }
    if (!fileManager.status(directory)) {
        return;
    }
    std::map<std::string, std::vector<VeltoDeletionTombstone>> tombstonesByShard;
    for (const auto &[pageID, tombstone] : activeTombstones) {
        tombstonesByShard[deletionShardName(pageID)].push_back(tombstone);
    }
    std::set<std::string> keptFileNames;
    for (const auto &shardName : deletionShardNames()) {
        auto fileName = deletionShardFileName(shardName);
        auto tombstones = tombstonesByShard.find(shardName);
        if (tombstones == tombstonesByShard.end()) {
            // An emptied shard loses its file, so a page that was restored does not read back as
            // deleted.
            removeIgnoringFailure(directory / fileName, fileManager);
            continue;
        }
        velto::VeltoDeletionIndexShard shard;
        shard.shard = shardName;
        shard.deletions = tombstones->second;
        sortForShard(shard.deletions);
        writeAtomicallyIfChanged(directory / fileName, shard.encode(), fileManager);
        keptFileNames.insert(fileName);
    }

    // The read-back goes over every ".json" file of the directory, including stray ones, and
    // judges them with the same journals that chose the tombstones in force.
    auto readBack = activeDeletionTombstones(loadCanonicalDeletionTombstones(folderURL, fileManager), writerStates);
    // On a mismatch this throws before the clean-up, so the files that disagree are all still
    // there.
    if (deletionIndexSignatures(readBack) != deletionIndexSignatures(activeTombstones)) {
        throw LibraryMetadataError(LibraryMetadataError::Kind::incompleteDeletionIndex);
    }

    // Only files outside the sixteen shard names written or kept above are removed, after the
    // index has been shown to read back exactly.
    for (const auto &file : jsonFiles(directory, fileManager)) {
        if (!keptFileNames.contains(file.filename().string())) {
            removeUnchangedFile(file, fileManager);
        }
    }
}

} // namespace VeltoPageLibrary
