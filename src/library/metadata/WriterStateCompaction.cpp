/*
 * Shrinks the writer journals once some deletions are held in the deletion index. preferredKeys
 * groups the entries of all journals and keeps the keys of the causally maximal ones.
 * deletionFrontier merges the existing frontiers with the versions of the represented deletions.
 * compactWriterStates then trims each journal in place with compactInPlace, gives the frontier
 * only to the journal with the smallest writer identifier, removes the files of journals that end
 * up empty and rewrites the changed ones.
 */
#include "library/folder/LibraryFolder.h"
#include "library/metadata/CausalPreference.h"
#include "library/metadata/DecodedFileCache.h"
#include "library/metadata/WriterStates.h"
#include "model/WriterEntryKey.h"

#include <algorithm>
#include <unordered_set>

namespace VeltoPageLibrary {

namespace {

using velto::Uuid;
using velto::VeltoDeletionTombstone;
using velto::VeltoWriterEntryKey;
using velto::VeltoWriterState;
using velto::VeltoWriterVersion;
using Relation = VeltoWriterVersion::CausalRelation;
using EntryKeys = std::unordered_set<VeltoWriterEntryKey, velto::VeltoWriterEntryKeyHash>;

// An entry's key is its writer, its operation and its page. Two entries from one operation on
// different pages therefore stay apart.
VeltoWriterEntryKey keyOf(const velto::VeltoWriterPageMutation &mutation) {
    return {mutation.version.writerID, mutation.version.operationID, mutation.page.id};
}

VeltoWriterEntryKey keyOf(const velto::VeltoWriterDeletion &deletion) {
    return {deletion.version.writerID, deletion.version.operationID, deletion.pageID};
}

// A structure has no page, so its key is only the writer and the operation.
VeltoWriterEntryKey keyOf(const velto::VeltoWriterStructure &structure) {
    return {structure.version.writerID, structure.version.operationID, std::nullopt};
}

/// The keys of the causally maximal entries of each group.
template <typename Entry> EntryKeys maximalKeys(const std::map<Uuid, std::vector<const Entry *>> &groups) {
    // Mutation and deletion keys include the page, so keys from different groups cannot collide in
    // the shared set.
    EntryKeys keys;
    for (const auto &[groupKey, group] : groups) {
        for (const Entry *entry :
             causallyMaximal(group, [](const Entry *e) -> const VeltoWriterVersion & { return e->version; })) {
            keys.insert(keyOf(*entry));
        }
    }
    return keys;
}

struct PreferredKeys {
    EntryKeys mutations;
    EntryKeys deletions;
    EntryKeys structures;
};

PreferredKeys preferredKeys(const std::vector<VeltoWriterState> &states) {
    JournalEntryGroups groups = groupedJournalEntries(states);
    // All structures form a single group, so one causally maximal set is chosen across the whole
    // library. No group is added when there is no structure, which leaves the structure key set
    // empty.
    std::map<Uuid, std::vector<const velto::VeltoWriterStructure *>> structures; // one group for the whole library
    if (!groups.structures.empty()) {
        structures.emplace(Uuid{}, std::move(groups.structures));
    }
    return {maximalKeys(groups.mutationsByPage), maximalKeys(groups.deletionsByPage), maximalKeys(structures)};
}

/// The recorded frontiers raised by every deletion that the index now represents: the deletions leave the
/// journals, and the frontier keeps what they had made known.
std::vector<velto::VeltoWriterHead>
deletionFrontier(const std::vector<VeltoWriterState> &states,
                 const std::map<Uuid, VeltoDeletionTombstone> &representedDeletions) {
    // Starts from every journal's current frontier, so a head recorded by an earlier compaction is
    // never lowered.
    std::map<Uuid, std::uint64_t> frontier;
    for (const auto &state : states) {
        for (const auto &head : state.deletionFrontier.value_or(std::vector<velto::VeltoWriterHead>{})) {
            raiseHead(frontier, head.writerID, head.sequence);
        }
    }
    for (const auto &state : states) {
        for (const auto &deletion : state.deletions) {
            if (!representedDeletions.contains(deletion.pageID)) {
                continue;
            }
            // A represented deletion raises its own writer's head and every head it had observed.
            // For example, deletion (A, 4) that observed (B, 9) gives A at least 4 and B at least
            // 9.
            raiseHead(frontier, deletion.version.writerID, deletion.version.sequence);
            for (const auto &head :
                 deletion.version.observedWriterHeads.value_or(std::vector<velto::VeltoWriterHead>{})) {
                raiseHead(frontier, head.writerID, head.sequence);
            }
        }
    }
    return headsFromMap(frontier);
}

/// A mutation survives a represented deletion only when it follows it or did not know of it.
bool survivesRepresentedDeletion(const velto::VeltoWriterPageMutation &mutation,
                                 const std::map<Uuid, VeltoDeletionTombstone> &representedDeletions) {
    auto tombstone = representedDeletions.find(mutation.page.id);
    if (tombstone == representedDeletions.end()) {
        return true;
    }
    auto relation = mutation.version.causalRelation(tombstone->second.version);
    // Any other relation, such as the mutation preceding the tombstone, means the deletion in the
    // index overrides it, so the mutation is dropped.
    return relation == Relation::follows || relation == Relation::concurrent;
}

/// Leaves in the journal only the entries that still decide the library, and gives it the frontier it
/// carries; tells whether that changed it. Entries keep their order.
bool compactInPlace(VeltoWriterState &state, const PreferredKeys &keys,
                    const std::map<Uuid, VeltoDeletionTombstone> &representedDeletions,
                    const std::optional<std::vector<velto::VeltoWriterHead>> &frontier) {
    // std::erase_if returns the number removed. Those counts and the flags below become the
    // "changed" result that decides whether the file is rewritten.
    auto droppedMutations = std::erase_if(state.pageMutations, [&](const velto::VeltoWriterPageMutation &mutation) {
        return !keys.mutations.contains(keyOf(mutation)) ||
               !survivesRepresentedDeletion(mutation, representedDeletions);
    });
    auto droppedDeletions = std::erase_if(state.deletions, [&](const velto::VeltoWriterDeletion &deletion) {
        // A deletion already in the index leaves the journal even when it is maximal. Its causal
        // knowledge survives only through the frontier.
        return representedDeletions.contains(deletion.pageID) || !keys.deletions.contains(keyOf(deletion));
    });
    bool dropsStructure = state.structure && !keys.structures.contains(keyOf(*state.structure));
    if (dropsStructure) {
        state.structure.reset();
    }
    bool changesFrontier = state.deletionFrontier != frontier;
    // Journals other than the holder get an empty optional here, which clears any frontier they
    // carried before.
    state.deletionFrontier = frontier;
    return droppedMutations > 0 || droppedDeletions > 0 || dropsStructure || changesFrontier;
}

bool isEmpty(const VeltoWriterState &state) {
    // A frontier that is present but empty counts as empty, so such a journal is removed rather
    // than kept.
    return state.pageMutations.empty() && state.deletions.empty() && !state.structure &&
           (!state.deletionFrontier || state.deletionFrontier->empty());
}

} // namespace

std::vector<VeltoWriterState> compactWriterStates(std::vector<VeltoWriterState> states,
                                                  const std::map<Uuid, VeltoDeletionTombstone> &representedDeletions,
                                                  const std::filesystem::path &folderURL,
                                                  velto::FileSystem &fileManager) {
    // Both the keys and the frontier are computed from the unmodified states before any journal is
    // trimmed. compactInPlace edits the same vectors that the groups point into.
    auto keys = preferredKeys(states);
    auto frontier = deletionFrontier(states, representedDeletions);
    std::optional<Uuid> frontierHolder;
    for (const auto &state : states) {
        // The smallest writer identifier is chosen, so the holder does not depend on the order of
        // the input.
        if (!frontierHolder || state.writerID < *frontierHolder) {
            frontierHolder = state.writerID;
        }
    }
    std::vector<VeltoWriterState> result;
    for (auto &journal : states) {
        std::optional<std::vector<velto::VeltoWriterHead>> carriedFrontier;
        // An empty frontier is carried by no journal, so every journal loses its frontier field.
        if (journal.writerID == frontierHolder && !frontier.empty()) {
            carriedFrontier = frontier;
        }
        bool changed = compactInPlace(journal, keys, representedDeletions, carriedFrontier);
        // This must be the same file name that loadWriterStates treats as a writer's canonical
        // journal.
        auto file = writersDirectory(folderURL) / (journal.writerID.lowercaseText() + ".json");
        if (isEmpty(journal)) {
            try {
                // A failed removal is ignored, but the journal is still left out of the result.
                removeUnchangedFile(file, fileManager);
            } catch (const velto::FileSystemError &) {
                // The next compaction meets the file again.
            }
            continue;
        }
        if (changed) {
            fileManager.createDirectories(writersDirectory(folderURL));
            // An unchanged journal is not rewritten and is moved into the result without a copy.
            writeJournal(file, journal, fileManager, true);
        }
        result.push_back(std::move(journal));
    }
    return result;
}

} // namespace VeltoPageLibrary
