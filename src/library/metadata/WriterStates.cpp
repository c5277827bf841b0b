/*
 * Reads, merges and writes the per-writer journals in the writers directory. loadWriterStates
 * decodes every JSON file, through the decoded-journal cache that decodeWriterStatesAhead may have
 * filled, and then checks the page file names. It groups the files by the writer identifier
 * written inside them. For each writer it either keeps an already canonical journal as it is or
 * folds the files with mergedWriterState and rewrites the canonical file through
 * storeCanonicalJournal. raiseHead, headsFromMap and writerHeads keep a
 * highest-sequence-per-writer map, which newWriterVersion and persistRebuildWriterState stamp onto
 * new versions.
 */
#include "library/metadata/WriterStates.h"

#include "library/folder/LibraryFolder.h"
#include "library/folder/PageFileLocation.h"
#include "library/folder/PageFileNaming.h"
#include "library/metadata/CausalPreference.h"
#include "library/metadata/DecodedFileCache.h"
#include "library/metadata/ManifestReading.h"

#include <algorithm>
#include <chrono>
#include <set>

namespace VeltoPageLibrary {

namespace {

using velto::Uuid;
using velto::VeltoWriterState;
using velto::VeltoWriterVersion;

/// Every version recorded in a journal: its mutations', its deletions' and its structure's.
std::vector<const VeltoWriterVersion *> versionsIn(const VeltoWriterState &state) {
    // The pointers point into `state` and are valid only while it is alive and unchanged.
    std::vector<const VeltoWriterVersion *> versions;
    for (const auto &mutation : state.pageMutations) {
        versions.push_back(&mutation.version);
    }
    for (const auto &deletion : state.deletions) {
        versions.push_back(&deletion.version);
    }
    if (state.structure) {
        versions.push_back(&state.structure->version);
    }
    return versions;
}

/// The version of a grouped entry.
constexpr auto versionOfEntry = [](const auto *entry) -> const VeltoWriterVersion & { return entry->version; };

/// The preferred entry of each group, in the groups' key order.
template <typename Entry>
std::vector<Entry> preferredPerGroup(const std::map<Uuid, std::vector<const Entry *>> &groups) {
    std::vector<Entry> preferred;
    for (const auto &[key, group] : groups) {
        // A group for which preferredCausalValue yields nothing adds no entry. A chosen entry is
        // copied out of the journal it points into.
        if (auto entry = preferredCausalValue(group, versionOfEntry)) {
            preferred.push_back(**entry);
        }
    }
    return preferred;
}

std::filesystem::path canonicalWriterFile(const std::filesystem::path &folderURL, const Uuid &writerID) {
    return writersDirectory(folderURL) / (writerID.lowercaseText() + ".json");
}

bool isSameFile(const std::filesystem::path &a, const std::filesystem::path &b, velto::FileSystem &fileManager) {
    // Identical paths are the same file without asking the file system.
    if (a == b) {
        return true;
    }
    // On a file system that ignores letter case, "ABC.json" and "abc.json" are one file.
    try {
        auto statusOfA = fileManager.status(a, false);
        auto statusOfB = fileManager.status(b, false);
        // When either file has no status, or reading a status throws, the files count as
        // different. The caller then tries to remove the other one, which removeIfProven still
        // guards.
        return statusOfA && statusOfB && statusOfA->device == statusOfB->device && statusOfA->inode == statusOfB->inode;
    } catch (const velto::FileSystemError &) {
        return false;
    }
}

// The URL is kept next to the decoded state so the file can be matched against the canonical path
// and removed after merging.
struct JournalFile {
    std::filesystem::path url;
    VeltoWriterState state;
};

/// Refuses a journal that names a page file outside the folder before anything is merged or removed.
void checkPagePaths(const std::vector<JournalFile> &files, const std::filesystem::path &folderURL,
                    velto::FileSystem &fileManager) {
    // Only mutations carry page records from which a file name is derived; deletions carry only
    // page identifiers.
    std::set<std::string> names;
    for (const auto &file : files) {
        for (const auto &mutation : file.state.pageMutations) {
            names.insert(pageFileName(mutation.page));
        }
    }
    // This runs before journals are grouped or merged, so a refused journal leads to no file being
    // rewritten or removed.
    validatePageFileNames(names, folderURL, fileManager);
}

template <typename Entry, typename KeyOf> bool isInStrictKeyOrder(const std::vector<Entry> &entries, KeyOf keyOf) {
    for (std::size_t index = 1; index < entries.size(); ++index) {
        // The comparison is strict, so a repeated key fails. For example, two mutations of one
        // page return false and force a merge, while zero or one entry is always in order.
        if (!(keyOf(entries[index - 1]) < keyOf(entries[index]))) {
            return false;
        }
    }
    return true;
}

/// Whether merging the journal on its own gives it back unchanged: one entry per page in page order and a
/// frontier, if any, of one head per writer in writer order. A writer's canonical journal is written so, and
/// in a large library it holds thousands of entries that need not be grouped and chosen again on every save.
bool isMergedAlready(const VeltoWriterState &state) {
    // A frontier that is present but empty fails here because mergedWriterState never writes an
    // empty frontier, so such a journal would not come back unchanged.
    return isInStrictKeyOrder(state.pageMutations, [](const auto &m) -> const Uuid & { return m.page.id; }) &&
           isInStrictKeyOrder(state.deletions, [](const auto &d) -> const Uuid & { return d.pageID; }) &&
           (!state.deletionFrontier ||
            (!state.deletionFrontier->empty() &&
             isInStrictKeyOrder(*state.deletionFrontier, [](const auto &h) -> const Uuid & { return h.writerID; })));
}

/// Merges one writer's files into its canonical file and removes the others.
void storeCanonicalJournal(const Uuid &writerID, const std::vector<JournalFile> &files, const VeltoWriterState &merged,
                           const std::filesystem::path &folderURL, velto::FileSystem &fileManager) {
    auto canonical = canonicalWriterFile(folderURL, writerID);
    // The only case with nothing to do is a single file that already sits at the canonical path
    // and equals the merged state.
    if (files.size() == 1 && files.front().url == canonical && files.front().state == merged) {
        return;
    }
    // The canonical file is written before any other file is removed, so a failed write leaves
    // every source file in place.
    writeJournal(canonical, merged, fileManager, true);
    for (const auto &file : files) {
        // The canonical file, or another spelling of it on a case-insensitive file system, now
        // holds the merged state and must not be removed.
        if (isSameFile(file.url, canonical, fileManager)) {
            continue;
        }
        // It goes while it holds the state merged above; a newer one another writer left there stays, to be merged.
        auto holdsTheMergedState = [&file](std::string_view bytes) {
            try {
                // Bytes that no longer decode to the state read at load time, or that fail to
                // decode, mean the file changed since then, so it is kept.
                return decodeWriterState(std::string(bytes)) == file.state;
            } catch (const std::exception &) {
                return false;
            }
        };
        try {
            fileManager.removeIfProven(file.url, holdsTheMergedState, largestMetadataFileBytes);
        } catch (const velto::FileSystemError &) {
            // The next load meets the file again and merges it once more.
        }
    }
}

} // namespace

std::filesystem::path writersDirectory(const std::filesystem::path &folderURL) {
    return metadataDirectory(folderURL) / "writers";
}

std::vector<velto::VeltoLibraryPageRecord> records(const velto::VeltoDocument &document) {
    std::vector<velto::VeltoLibraryPageRecord> result;
    // One extra slot for the current page, which comes first.
    result.reserve(document.pages.size() + 1);
    result.push_back(velto::VeltoLibraryPageRecord::fromPage(document.currentPage));
    for (const auto &page : document.pages) {
        result.push_back(velto::VeltoLibraryPageRecord::fromPage(page));
    }
    return result;
}

std::vector<velto::VeltoWriterHead> writerHeads(const std::vector<VeltoWriterState> &states) {
    // For example, a mutation at (A, 3) that observed (B, 7), in a journal whose frontier has (A,
    // 5), gives the heads A 5 and B 7.
    std::map<Uuid, std::uint64_t> heads;
    for (const auto &state : states) {
        for (const auto *version : versionsIn(state)) {
            raiseHead(heads, version->writerID, version->sequence);
            for (const auto &head : version->observedWriterHeads.value_or(std::vector<velto::VeltoWriterHead>{})) {
                raiseHead(heads, head.writerID, head.sequence);
            }
        }
        for (const auto &head : state.deletionFrontier.value_or(std::vector<velto::VeltoWriterHead>{})) {
            raiseHead(heads, head.writerID, head.sequence);
        }
    }
    return headsFromMap(heads);
}

void raiseHead(std::map<Uuid, std::uint64_t> &heads, const Uuid &writerID, std::uint64_t sequence) {
    // try_emplace inserts the first sighting as it is and otherwise keeps the maximum. For
    // example, raising A from 5 with 3 leaves 5, and with 8 gives 8.
    auto [entry, inserted] = heads.try_emplace(writerID, sequence);
    if (!inserted) {
        entry->second = std::max(entry->second, sequence);
    }
}

std::vector<velto::VeltoWriterHead> headsFromMap(const std::map<Uuid, std::uint64_t> &heads) {
    std::vector<velto::VeltoWriterHead> result;
    // std::map iterates in key order, so the heads come out sorted by writer identifier, which
    // isInStrictKeyOrder expects of a frontier.
    for (const auto &[writerID, sequence] : heads) {
        result.push_back({writerID, sequence});
    }
    return result;
}

JournalEntryGroups groupedJournalEntries(const std::vector<VeltoWriterState> &states) {
    JournalEntryGroups groups;
    for (const auto &state : states) {
        for (const auto &mutation : state.pageMutations) {
            // Pointers into `states`: the groups are invalid once those vectors are modified or
            // destroyed.
            groups.mutationsByPage[mutation.page.id].push_back(&mutation);
        }
        for (const auto &deletion : state.deletions) {
            groups.deletionsByPage[deletion.pageID].push_back(&deletion);
        }
        if (state.structure) {
            groups.structures.push_back(&*state.structure);
        }
    }
    return groups;
}

VeltoWriterState mergedWriterState(const std::vector<VeltoWriterState> &states, const Uuid &writerID) {
    JournalEntryGroups groups = groupedJournalEntries(states);
    // Frontiers from all files are combined per writer at the highest sequence, so no file's
    // frontier is lost by merging.
    std::map<Uuid, std::uint64_t> frontier;
    for (const auto &state : states) {
        for (const auto &head : state.deletionFrontier.value_or(std::vector<velto::VeltoWriterHead>{})) {
            raiseHead(frontier, head.writerID, head.sequence);
        }
    }
    VeltoWriterState merged;
    merged.writerID = writerID;
    // Each group gives at most one entry and std::map iterates by page, so the result is in strict
    // page order. That is the layout isMergedAlready accepts on the next load.
    merged.pageMutations = preferredPerGroup(groups.mutationsByPage);
    merged.deletions = preferredPerGroup(groups.deletionsByPage);
    if (auto structure = preferredCausalValue(groups.structures, versionOfEntry)) {
        merged.structure = **structure;
    }
    // No frontier is written when none exists, so the merged journal never has an empty one.
    if (!frontier.empty()) {
        merged.deletionFrontier = headsFromMap(frontier);
    }
    return merged;
}

VeltoWriterState decodeWriterState(const std::string &text) {
    return VeltoWriterState::decode(text);
}

void decodeWriterStatesAhead(const std::filesystem::path &folderURL, velto::FileSystem &fileManager) {
    try {
        // The first failure ends the loop, so later journals are not decoded ahead of time. The
        // load decodes them itself.
        for (const auto &url : jsonFiles(writersDirectory(folderURL), fileManager)) {
            decodedJournals().prepare(url, fileManager.readFile(url, largestMetadataFileBytes), decodeWriterState);
        }
    } catch (...) {
        // The load reads every journal again and reports what is wrong with it.
    }
}

std::vector<VeltoWriterState> loadWriterStates(const std::filesystem::path &folderURL, velto::FileSystem &fileManager) {
    std::vector<JournalFile> files;
    for (const auto &url : jsonFiles(writersDirectory(folderURL), fileManager)) {
        auto decode = [&url](std::string text) {
            // The cache gives back an earlier decode of the same file content and otherwise
            // decodes the text.
            return decodedJournals().decoded(url, std::move(text), decodeWriterState);
        };
        // decodeMetadataFile throws on an unreadable or undecodable file while nothing has been
        // written yet.
        files.push_back({url, decodeMetadataFile(url, fileManager, decode)});
    }
    checkPagePaths(files, folderURL, fileManager);

    std::map<Uuid, std::vector<JournalFile>> filesByWriter;
    for (auto &file : files) {
        // Files are grouped by the writer identifier inside the file, not by file name. A renamed
        // copy therefore joins its writer's group.
        filesByWriter[file.state.writerID].push_back(std::move(file));
    }
    std::vector<VeltoWriterState> merged;
    for (auto &[writerID, group] : filesByWriter) {
        // Fast path: the single canonical file is already in merged form, so it is taken without
        // grouping or rewriting.
        if (group.size() == 1 && group.front().url == canonicalWriterFile(folderURL, writerID) &&
            isMergedAlready(group.front().state)) {
            merged.push_back(std::move(group.front().state));
            continue;
        }
        std::vector<VeltoWriterState> states;
        for (const auto &file : group) {
            // The states are copied, not moved, because storeCanonicalJournal still compares each
            // file's state with its bytes on disk before removing the file.
            states.push_back(file.state);
        }
        auto journal = mergedWriterState(states, writerID);
        storeCanonicalJournal(writerID, group, journal, folderURL, fileManager);
        merged.push_back(std::move(journal));
    }
    return merged; // in writer identifier order, the map's order
}

VeltoWriterVersion newWriterVersion(const Uuid &writerID, const Uuid &operationID, velto::Date requestedAt,
                                    const std::vector<VeltoWriterState> &observedWriterStates) {
    // The heads cover every writer's versions, observed heads and frontiers. A writer seen nowhere
    // keeps 0 and gets sequence 1.
    auto heads = writerHeads(observedWriterStates);
    std::uint64_t highestSequence = 0;
    for (const auto &head : heads) {
        if (head.writerID == writerID) {
            highestSequence = head.sequence;
        }
    }
    std::optional<velto::Date> latest;
    for (const auto &state : observedWriterStates) {
        for (const auto *version : versionsIn(state)) {
            // Only this writer's own versions set the earliest allowed time; other writers' clocks
            // are not considered.
            if (version->writerID == writerID && (!latest || version->recordedAt > *latest)) {
                latest = version->recordedAt;
            }
        }
    }
    VeltoWriterVersion version;
    version.writerID = writerID;
    version.sequence = highestSequence + 1;
    version.recordedAt = requestedAt;
    // For example, if the latest recorded time is t and the clock asks for t − 2 µs, the version
    // gets t + 1 µs. A request at t + 5 µs is kept as it is.
    if (latest && *latest + std::chrono::microseconds(1) >= requestedAt) {
        version.recordedAt = *latest + std::chrono::microseconds(1);
    }
    version.operationID = operationID;
    // The version records every head it saw, including its own writer's previous head.
    version.observedWriterHeads = heads;
    return version;
}

void persistRebuildWriterState(const velto::VeltoLibraryManifest &manifest,
                               const std::vector<VeltoWriterState> &existingWriterStates,
                               const std::filesystem::path &folderURL, velto::FileSystem &fileManager,
                               const velto::Clock &clock) {
    velto::Date recordedAt = clock.now();
    for (const auto &state : existingWriterStates) {
        for (const auto *version : versionsIn(state)) {
            // Unlike newWriterVersion, this takes every writer's latest time, so the rebuild
            // version is later than any existing version.
            recordedAt = std::max(recordedAt, version->recordedAt + std::chrono::microseconds(1));
        }
    }
    auto heads = writerHeads(existingWriterStates);
    VeltoWriterVersion version;
    // A fresh random writer has no earlier versions, so sequence 1 cannot collide with one of its
    // own.
    version.writerID = Uuid::random();
    version.sequence = 1;
    version.recordedAt = recordedAt;
    version.operationID = Uuid::random();
    version.observedWriterHeads = heads;

    VeltoWriterState state;
    state.writerID = version.writerID;
    velto::VeltoWriterStructure structure;
    structure.currentPageID = manifest.currentPage.id;
    structure.version = version;
    // The current page comes first, then the manifest's pages in order. Both the mutations and the
    // page order follow this sequence.
    state.pageMutations.push_back({manifest.currentPage, version});
    structure.orderedPageIDs.push_back(manifest.currentPage.id);
    for (const auto &record : manifest.pages) {
        state.pageMutations.push_back({record, version});
        structure.orderedPageIDs.push_back(record.id);
    }
    state.structure = structure;
    // The frontier keeps the observed heads of all existing journals, including those removed by a
    // later compaction.
    state.deletionFrontier = heads;

    // The directory is created first because the writers directory may not exist yet in a rebuilt
    // library.
    fileManager.createDirectories(writersDirectory(folderURL));
    writeJournal(canonicalWriterFile(folderURL, version.writerID), state, fileManager, false);
}

} // namespace VeltoPageLibrary
