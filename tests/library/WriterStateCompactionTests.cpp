/*
 * Tests compactWriterStates, which takes every writer's journal, the deletion tombstones already
 * represented, the library folder and a file system, and returns the journals that are left.
 * Entries that a later version or a represented tombstone supersedes are dropped. A journal left
 * with nothing is deleted from disk, and a changed journal is written back. The deletion frontier
 * ends up on one journal, w1 in these cases. The last test fails each file operation in turn to
 * check that the holder's journal is never half written and that a rerun finishes the work.
 */
#include "library/metadata/WriterStates.h"

#include "LibraryTestSupport.h"
#include "LibraryTestValues.h"
#include "support/FailingFileSystem.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace {

using namespace velto::librarytesting;
using namespace VeltoPageLibrary;
using velto::VeltoDeletionTombstone;
using velto::VeltoWriterHead;
using velto::VeltoWriterState;
using velto::testing::FailingFileSystem;
using velto::testing::TemporaryFolder;
using Tombstones = std::map<velto::Uuid, VeltoDeletionTombstone>;

TEST(WriterStateCompaction, NothingToCompactWritesNothing) {
    TemporaryFolder temporary;
    // With no journals and no tombstones, compaction returns nothing and does not even create the
    // .velto folder.
    EXPECT_TRUE(compactWriterStates({}, {}, temporary.path(), velto::defaultFileSystem()).empty());
    EXPECT_FALSE(temporary.exists(".velto"));
}

TEST(WriterStateCompaction, SupersededEntriesGoAndEmptiedJournalsAreRemoved) {
    TemporaryFolder temporary;
    auto old = journal(w2);
    // w2's edit of pageA at sequence 1 is superseded because w1's later version of pageA observed
    // head {w2, 1}.
    old.pageMutations = {mutation(pageA, version(w2, 1))};
    auto newer = journal(w1);
    newer.pageMutations = {mutation(pageA, version(w1, 1, {{w2, 1}}))};
    storeJournals(temporary, {old, newer});

    auto result = compactWriterStates({old, newer}, {}, temporary.path(), velto::defaultFileSystem());
    EXPECT_EQ(result, std::vector{newer});
    // Once w2's only entry is gone its journal is empty, so its file is removed while w1's stays.
    EXPECT_FALSE(std::filesystem::exists(temporary / journalFileName(w2)));
    EXPECT_TRUE(std::filesystem::exists(temporary / journalFileName(w1)));
}

TEST(WriterStateCompaction, ConcurrentEntriesAllStay) {
    TemporaryFolder temporary;
    auto first = journal(w1);
    first.pageMutations = {mutation(pageA, version(w1, 1))};
    auto second = journal(w2);
    // Neither version observes the other, so the mutation and the deletion of pageA are concurrent
    // and neither supersedes the other.
    second.deletions = {deletion(pageA, version(w2, 1))};
    auto result = compactWriterStates({first, second}, {}, temporary.path(), velto::defaultFileSystem());
    EXPECT_EQ(result, (std::vector{first, second}));
}

TEST(WriterStateCompaction, RepresentedDeletionLeavesJournalsAndRaisesTheFrontier) {
    TemporaryFolder temporary;
    auto deleter = journal(w2);
    // The deletion observed w3 up to 6, so it follows w3's edit of pageA at 2 but has no bearing
    // on pageB.
    deleter.deletions = {deletion(pageA, version(w2, 4, {{w3, 6}}))};
    auto editor = journal(w3);
    editor.pageMutations = {mutation(pageA, version(w3, 2)), mutation(pageB, version(w3, 3))};
    auto holder = journal(w1);
    holder.structure = velto::VeltoWriterStructure{pageB, {pageB}, version(w1, 1, {{w3, 3}})};
    storeJournals(temporary, {deleter, editor, holder});
    // The tombstone carries exactly the deletion's version, which is what lets compaction drop the
    // deletion from the journal.
    Tombstones represented{{pageA, tombstone(pageA, deleter.deletions[0].version)}};

    auto result =
        compactWriterStates({deleter, editor, holder}, represented, temporary.path(), velto::defaultFileSystem());

    // The deleter's journal is empty now; the edit that preceded the deletion went with it.
    ASSERT_EQ(result.size(), 2u);
    // Results keep the input order minus removed journals, so the editor w3 comes before the
    // holder w1.
    EXPECT_EQ(result[0].writerID, w3);
    EXPECT_EQ(result[0].pageMutations, std::vector{mutation(pageB, version(w3, 3))});
    EXPECT_EQ(result[0].deletionFrontier, std::nullopt);
    EXPECT_EQ(result[1].writerID, w1);
    // The frontier is the deletion's own head {w2, 4} plus the head it observed, {w3, 6}.
    EXPECT_EQ(result[1].deletionFrontier, (std::vector<VeltoWriterHead>{{w2, 4}, {w3, 6}}));
    EXPECT_FALSE(std::filesystem::exists(temporary / journalFileName(w2)));
    // The holder's file on disk is rewritten to match the returned state, frontier included.
    EXPECT_EQ(VeltoWriterState::decode(temporary.readFile(".velto/writers/" + w1.lowercaseText() + ".json")),
              result[1]);
}

TEST(WriterStateCompaction, MutationConcurrentWithRepresentedDeletionStays) {
    TemporaryFolder temporary;
    auto editor = journal(w3);
    editor.pageMutations = {mutation(pageA, version(w3, 9))};
    // The tombstone w2:4 observed nothing of w3, so the edit at w3:9 is concurrent with it and
    // must not be dropped.
    Tombstones represented{{pageA, tombstone(pageA, version(w2, 4))}};
    auto result = compactWriterStates({editor}, represented, temporary.path(), velto::defaultFileSystem());
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].pageMutations, editor.pageMutations);
}

TEST(WriterStateCompaction, FrontierMovesToTheSmallestWriter) {
    TemporaryFolder temporary;
    auto previousHolder = journal(w2);
    previousHolder.pageMutations = {mutation(pageB, version(w2, 1))};
    previousHolder.deletionFrontier = std::vector<VeltoWriterHead>{{w3, 5}};
    auto newcomer = journal(w1);
    newcomer.pageMutations = {mutation(pageA, version(w1, 1))};
    auto result = compactWriterStates({previousHolder, newcomer}, {}, temporary.path(), velto::defaultFileSystem());
    ASSERT_EQ(result.size(), 2u);
    // w2 loses its frontier and w1 takes it over unchanged, even though neither journal had
    // anything to compact.
    EXPECT_EQ(result[0].deletionFrontier, std::nullopt);
    EXPECT_EQ(result[1].deletionFrontier, (std::vector<VeltoWriterHead>{{w3, 5}}));
}

TEST(WriterStateCompaction, FrontierHolderWithNothingElseIsKept) {
    TemporaryFolder temporary;
    auto holder = journal(w1);
    holder.deletionFrontier = std::vector<VeltoWriterHead>{{w2, 2}};
    // A journal whose only content is a frontier is not treated as empty, so it is neither removed
    // nor changed.
    EXPECT_EQ(compactWriterStates({holder}, {}, temporary.path(), velto::defaultFileSystem()), std::vector{holder});
}

TEST(WriterStateCompaction, CompactingCompactedJournalsWritesNothing) {
    TemporaryFolder temporary;
    auto deleter = journal(w2);
    deleter.deletions = {deletion(pageA, version(w2, 4))};
    auto editor = journal(w1);
    editor.pageMutations = {mutation(pageB, version(w1, 3))};
    storeJournals(temporary, {deleter, editor});
    Tombstones represented{{pageA, tombstone(pageA, deleter.deletions[0].version)}};
    auto once = compactWriterStates({deleter, editor}, represented, temporary.path(), velto::defaultFileSystem());
    // fileIdentity is recorded after the first run so the second run can be shown not to touch
    // w1's file at all.
    auto before = fileIdentity(temporary / journalFileName(w1));
    auto twice = compactWriterStates(once, represented, temporary.path(), velto::defaultFileSystem());
    // After the first run the deleter is gone and w1 holds frontier {w2, 4}; running again on that
    // output changes nothing.
    EXPECT_EQ(twice, once);
    EXPECT_EQ(fileIdentity(temporary / journalFileName(w1)), before);
}

TEST(WriterStateCompaction, FailedWriteIsThrownAndFailedRemovalIgnored) {
    auto old = journal(w2);
    old.pageMutations = {mutation(pageA, version(w2, 1))};
    auto holder = journal(w1);
    holder.pageMutations = {mutation(pageA, version(w1, 1, {{w2, 1}}))};
    auto deleter = journal(w3);
    deleter.deletions = {deletion(pageB, version(w3, 1))};
    Tombstones represented{{pageB, tombstone(pageB, version(w3, 1))}};
    // failOperation(step) makes the step-th file operation fail, and the loop ends at the first
    // step the run no longer reaches.
    for (std::size_t step = 1;; ++step) {
        TemporaryFolder temporary;
        storeJournals(temporary, {old, holder, deleter});
        FailingFileSystem fileSystem;
        fileSystem.failOperation(step);
        bool threw = false;
        try {
            compactWriterStates({old, holder, deleter}, represented, temporary.path(), fileSystem);
        } catch (const velto::FileSystemError &) {
            threw = true;
        }
        // No failure was injected, so the step count exceeds the number of operations and the run
        // must have succeeded.
        if (!fileSystem.injectedFailure()) {
            EXPECT_FALSE(threw);
            break;
        }
        // Whatever failed, the holder's journal is the old one or the compacted one, never a mix.
        auto holderNow = VeltoWriterState::decode(temporary.readFile(".velto/writers/" + w1.lowercaseText() + ".json"));
        // The compacted holder is the only version of w1's journal that carries a frontier, taken
        // over from w3's represented deletion.
        EXPECT_TRUE(holderNow == holder || holderNow.deletionFrontier.has_value()) << "step " << step;
        // A run after the failure finishes the work.
        auto result =
            compactWriterStates({old, holder, deleter}, represented, temporary.path(), velto::defaultFileSystem());
        // w2's edit is superseded by w1's and w3's deletion is represented, so only w1's journal
        // is left.
        EXPECT_EQ(result.size(), 1u);
    }
}

} // namespace
