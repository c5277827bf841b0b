/*
 * Checks the deletion index of a library folder, which keeps a tombstone for each deleted page. It
 * covers which tombstone is in force against the writers' journals, and how tombstones are stored
 * as shard files under ".velto/deletions" named by schema version and shard. It shows when those
 * files are rewritten, kept or removed, and how a leftover file is checked first so that removing
 * it never changes a verdict. It also covers refusing misplaced, unsafe or newer shards, reading
 * legacy tombstones, the signature used for comparison, making tombstones from a manifest, and
 * surviving a failure at any step.
 */
#include "library/metadata/DeletionIndex.h"

#include "LibraryTestSupport.h"
#include "LibraryTestValues.h"
#include "LoadTestSupport.h"
#include "model/LibraryErrors.h"
#include "support/FailingFileSystem.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace {

using namespace velto::librarytesting;
using velto::loadtesting::entryNames;
using namespace VeltoPageLibrary;
using velto::LibraryMetadataError;
using velto::VeltoDeletionIndexShard;
using velto::VeltoDeletionTombstone;
using velto::VeltoWriterState;
using velto::testing::FailingFileSystem;
using velto::testing::TemporaryFolder;
using Tombstones = std::map<velto::Uuid, VeltoDeletionTombstone>;
namespace fs = std::filesystem;

// Its lower-case identifier starts with "3", so it lands in shard "3" beside pageA's "a". The test
// at 499 relies on this to get two separate shard files.
const velto::Uuid page3 = uuid("3f");

// A journal of the stamp's own writer with one page mutation, pageA edited at that stamp. The
// writer ID is read before the stamp is moved into the mutation.
VeltoWriterState editsOf(const velto::Uuid &pageID, velto::VeltoWriterVersion stamp) {
    auto state = journal(stamp.writerID);
    state.pageMutations = {mutation(pageID, std::move(stamp))};
    return state;
}

TEST(DeletionIndex, WhichTombstoneIsInForce) {
    auto deleted = tombstone(pageA, version(w1, 2));
    struct Case {
        const char *situation;
        std::vector<VeltoDeletionTombstone> tombstones;
        std::vector<VeltoWriterState> writers;
        std::optional<VeltoDeletionTombstone> inForce;
    };
    // The heads {{w1, 2}} mean w2's edit has seen the deletion at w1's sequence 2, so it comes
    // after it and revives the page. Without heads the edit is concurrent and still wins. Edits by
    // w1 at sequence 1 or 2 do not come after the deletion, so the tombstone stays. Of two
    // concurrent tombstones, w2's is kept.
    const std::vector<Case> cases{
        {"no edit at all", {deleted}, {}, deleted},
        {"edit after the deletion brings the page back",
         {deleted},
         {editsOf(pageA, version(w2, 1, {{w1, 2}}))},
         std::nullopt},
        {"concurrent edit wins", {deleted}, {editsOf(pageA, version(w2, 1))}, std::nullopt},
        {"edit before the deletion", {deleted}, {editsOf(pageA, version(w1, 1))}, deleted},
        {"edit equal to the deletion", {deleted}, {editsOf(pageA, version(w1, 2))}, deleted},
        {"concurrent tombstones: larger writer",
         {deleted, tombstone(pageA, version(w2, 1), "b.md")},
         {},
         tombstone(pageA, version(w2, 1), "b.md")},
    };
    // Each case leaves either exactly pageA's expected tombstone or nothing at all.
    for (const auto &c : cases) {
        auto active = activeDeletionTombstones(c.tombstones, c.writers);
        if (c.inForce) {
            EXPECT_EQ(active, (Tombstones{{pageA, *c.inForce}})) << c.situation;
        } else {
            EXPECT_TRUE(active.empty()) << c.situation;
        }
    }
}

// The one tombstone gives a single file "v1-a.json". Decoding it shows schema version 1 and shard
// "a", and loading it returns the same tombstone.
TEST(DeletionIndex, TombstoneIsStoredInTheShardOfItsLowerCaseIdentifier) {
    TemporaryFolder temporary;
    persistCanonicalDeletionIndex({{pageA, tombstone(pageA, version(w1, 1))}}, temporary.path(),
                                  velto::defaultFileSystem());
    EXPECT_EQ(entryNames(temporary / ".velto/deletions"), std::vector<std::string>{"v1-a.json"});
    auto shard = VeltoDeletionIndexShard::decode(temporary.readFile(".velto/deletions/v1-a.json"));
    EXPECT_EQ(shard.schemaVersion, 1);
    EXPECT_EQ(shard.shard, "a");
    EXPECT_EQ(loadCanonicalDeletionTombstones(temporary.path(), velto::defaultFileSystem()),
              std::vector{tombstone(pageA, version(w1, 1))});
}

// An empty index without a ".velto" folder creates no folder, and loading a folder that is missing
// gives an empty list.
TEST(DeletionIndex, EmptyIndexWithoutDirectoryCreatesNothing) {
    TemporaryFolder temporary;
    persistCanonicalDeletionIndex({}, temporary.path(), velto::defaultFileSystem());
    EXPECT_FALSE(temporary.exists(".velto"));
    EXPECT_TRUE(loadCanonicalDeletionTombstones(temporary.path(), velto::defaultFileSystem()).empty());
}

// "0.json" has no "v1-" prefix but is still a shard file, so the empty index removes it with the
// real shard. "notes.txt" is not JSON and is left alone.
TEST(DeletionIndex, EmptyIndexRemovesEveryShardAndStaleFile) {
    TemporaryFolder temporary;
    persistCanonicalDeletionIndex({{pageA, tombstone(pageA, version(w1, 1))}}, temporary.path(),
                                  velto::defaultFileSystem());
    temporary.writeFile(".velto/deletions/0.json", VeltoDeletionIndexShard{1, "0", {}}.encode());
    temporary.writeFile(".velto/deletions/notes.txt", "kept");
    persistCanonicalDeletionIndex({}, temporary.path(), velto::defaultFileSystem());
    EXPECT_EQ(entryNames(temporary / ".velto/deletions"), std::vector<std::string>{"notes.txt"});
}

// The file identity stays the same only if the file was not written again. The second persist of
// an equal index must therefore leave both shards untouched. After page3 is dropped, only its
// shard goes.
TEST(DeletionIndex, UnchangedIndexIsNotRewritten) {
    TemporaryFolder temporary;
    Tombstones index{{pageA, tombstone(pageA, version(w1, 1))}, {page3, tombstone(page3, version(w1, 2), "3.md")}};
    persistCanonicalDeletionIndex(index, temporary.path(), velto::defaultFileSystem());
    auto shardA = fileIdentity(temporary / ".velto/deletions/v1-a.json");
    auto shard3 = fileIdentity(temporary / ".velto/deletions/v1-3.json");
    persistCanonicalDeletionIndex(index, temporary.path(), velto::defaultFileSystem());
    EXPECT_EQ(fileIdentity(temporary / ".velto/deletions/v1-a.json"), shardA);
    EXPECT_EQ(fileIdentity(temporary / ".velto/deletions/v1-3.json"), shard3);

    index.erase(page3);
    persistCanonicalDeletionIndex(index, temporary.path(), velto::defaultFileSystem());
    EXPECT_EQ(fileIdentity(temporary / ".velto/deletions/v1-a.json"), shardA);
    EXPECT_EQ(entryNames(temporary / ".velto/deletions"), std::vector<std::string>{"v1-a.json"});
}

// The old-style "a.json" holds sequence 9 of w1, which beats the new sequence 1. Removing it would
// change which tombstone is in force, so the persist throws incompleteDeletionIndex and keeps the
// file.
TEST(DeletionIndex, StaleFileThatChangesTheVerdictFailsVerificationAndStays) {
    TemporaryFolder temporary;
    // Preferred over the tombstone about to be written: a higher sequence of the same writer.
    VeltoDeletionIndexShard stale{1, "a", {tombstone(pageA, version(w1, 9))}};
    temporary.writeFile(".velto/deletions/a.json", stale.encode());
    expectMetadataError(
        [&] {
            persistCanonicalDeletionIndex({{pageA, tombstone(pageA, version(w1, 1))}}, temporary.path(),
                                          velto::defaultFileSystem());
        },
        LibraryMetadataError::Kind::incompleteDeletionIndex);
    EXPECT_TRUE(temporary.exists(".velto/deletions/a.json"));
}

// Without journals the old deletion still looks in force, so removing its file is refused. With
// the journal, w2's edit has seen w1's sequence 1 and overrides it, so the file can go.
TEST(DeletionIndex, StaleTombstoneThatAnEditOverrodeIsRemovedWhenJournalsAreGiven) {
    TemporaryFolder temporary;
    // An older writer left "a.json" with a deletion of page A; the page was edited afterwards.
    auto deleted = tombstone(pageA, version(w1, 1));
    temporary.writeFile(".velto/deletions/a.json", VeltoDeletionIndexShard{1, "a", {deleted}}.encode());
    std::vector<VeltoWriterState> journals{editsOf(pageA, version(w2, 1, {{w1, 1}}))};
    auto active = activeDeletionTombstones(
        loadCanonicalDeletionTombstones(temporary.path(), velto::defaultFileSystem()), journals);
    ASSERT_TRUE(active.empty());

    expectMetadataError([&] { persistCanonicalDeletionIndex(active, temporary.path(), velto::defaultFileSystem()); },
                        LibraryMetadataError::Kind::incompleteDeletionIndex);
    persistCanonicalDeletionIndex(active, temporary.path(), velto::defaultFileSystem(), journals);
    EXPECT_TRUE(entryNames(temporary / ".velto/deletions").empty());
}

// The stale file's sequence 1 is beaten by the new sequence 2 of the same writer. Dropping it
// changes nothing, so it is removed and only "v1-a.json" remains.
TEST(DeletionIndex, StaleFileThatChangesNothingIsRemovedAfterVerification) {
    TemporaryFolder temporary;
    VeltoDeletionIndexShard stale{1, "a", {tombstone(pageA, version(w1, 1))}};
    temporary.writeFile(".velto/deletions/a.json", stale.encode());
    persistCanonicalDeletionIndex({{pageA, tombstone(pageA, version(w1, 2))}}, temporary.path(),
                                  velto::defaultFileSystem());
    EXPECT_EQ(entryNames(temporary / ".velto/deletions"), std::vector<std::string>{"v1-a.json"});
}

// Three refusals on load. First, a file named for shard "g", even with no tombstones. Second, a
// "g" file whose content claims shard "1" and holds page "2". Third, a tombstone whose path
// "../x.md" leads up out of the folder.
TEST(DeletionIndex, ShardsInTheWrongPlaceOrOutsideTheFolderAreRefused) {
    TemporaryFolder temporary;
    temporary.writeFile(".velto/deletions/v1-g.json", VeltoDeletionIndexShard{1, "g", {}}.encode());
    expectMetadataError([&] { loadCanonicalDeletionTombstones(temporary.path(), velto::defaultFileSystem()); },
                        LibraryMetadataError::Kind::invalidDeletionShard);

    temporary.writeFile(".velto/deletions/v1-g.json",
                        VeltoDeletionIndexShard{1, "1", {tombstone(uuid("2"), version(w1, 1))}}.encode());
    expectMetadataError([&] { loadCanonicalDeletionTombstones(temporary.path(), velto::defaultFileSystem()); },
                        LibraryMetadataError::Kind::invalidDeletionShard);

    temporary.writeFile(".velto/deletions/v1-g.json",
                        VeltoDeletionIndexShard{1, "a", {tombstone(pageA, version(w1, 1), "../x.md")}}.encode());
    expectMetadataError([&] { loadCanonicalDeletionTombstones(temporary.path(), velto::defaultFileSystem()); },
                        LibraryMetadataError::Kind::unsafePagePath);
}

// Schema version 2 is above the supported 1, so it gets its own error type instead of a metadata
// error.
TEST(DeletionIndex, NewerShardIsRefused) {
    TemporaryFolder temporary;
    temporary.writeFile(".velto/deletions/v1-a.json", R"({"schemaVersion":2})");
    EXPECT_THROW(loadCanonicalDeletionTombstones(temporary.path(), velto::defaultFileSystem()),
                 velto::UnsupportedDeletionIndexSchemaError);
}

// A missing legacy folder reads as empty. Each ".json" file holds one encoded tombstone, and
// "two.JSON" is skipped, so the extension must match in lower case. An absolute path such as
// "/abs.md" is refused as unsafe.
TEST(DeletionIndex, LegacyTombstonesAreReadOnePerFile) {
    TemporaryFolder temporary;
    EXPECT_TRUE(loadLegacyDeletionTombstones(temporary.path(), velto::defaultFileSystem()).empty());
    temporary.writeFile(".velto/tombstones/one.json", tombstone(pageA, version(w1, 1)).encode());
    temporary.writeFile(".velto/tombstones/two.JSON", "ignored");
    EXPECT_EQ(loadLegacyDeletionTombstones(temporary.path(), velto::defaultFileSystem()),
              std::vector{tombstone(pageA, version(w1, 1))});
    temporary.writeFile(".velto/tombstones/bad.json", tombstone(page3, version(w1, 1), "/abs.md").encode());
    expectMetadataError([&] { loadLegacyDeletionTombstones(temporary.path(), velto::defaultFileSystem()); },
                        LibraryMetadataError::Kind::unsafePagePath);
}

// The fields are joined with "|": path, writer, sequence 7, operation "ab", then the heads. The
// heads are given as w2:3 before w1:2 but come out as "w1:2,w2:3", sorted and comma-joined.
TEST(DeletionIndex, SignatureJoinsPathWriterSequenceOperationAndSortedHeads) {
    auto stamp = version(w1, 7, {{w2, 3}, {w1, 2}}, uuid("ab"));
    auto signatures = deletionIndexSignatures({{pageA, tombstone(pageA, stamp, "Notes/a.md")}});
    EXPECT_EQ(signatures.at(pageA), "Notes/a.md|" + w1.lowercaseText() + "|7|" + uuid("ab").lowercaseText() + "|" +
                                        w1.lowercaseText() + ":2," + w2.lowercaseText() + ":3");
}

// Of the three removed pages, only pageA gets a tombstone, carrying its path and the given stamp.
// "e0" is in the manifest but has no content, and "ff" is not in it at all. Without a manifest no
// tombstone is made.
TEST(DeletionIndex, NewTombstonesOnlyForRemovedPagesWithContent) {
    velto::VeltoLibraryManifest manifest;
    manifest.currentPage = record(uuid("c0"));
    auto empty = record(uuid("e0"));
    empty.hasContent = false;
    manifest.pages = {record(pageA, "Notes/a.md"), empty};
    auto stamp = version(w1, 3);
    auto tombstones = newDeletionTombstones({{pageA, 1}, {uuid("e0"), 1}, {uuid("ff"), 1}}, manifest, stamp);
    EXPECT_EQ(tombstones, std::vector{tombstone(pageA, stamp, "Notes/a.md")});
    EXPECT_TRUE(newDeletionTombstones({{pageA, 1}}, std::nullopt, stamp).empty());
}

// Each round fails the step-th file system operation on a folder that also holds a stale "0.json",
// so its removal is a step too. The loop stops at the first step where no failure was injected,
// which is past the last operation.
TEST(DeletionIndex, EveryFailedStepIsReportedAndARetryCompletesTheIndex) {
    Tombstones index{{pageA, tombstone(pageA, version(w1, 1))}, {page3, tombstone(page3, version(w1, 2), "3.md")}};
    for (std::size_t step = 1;; ++step) {
        TemporaryFolder temporary;
        temporary.writeFile(".velto/deletions/0.json", VeltoDeletionIndexShard{1, "0", {}}.encode());
        FailingFileSystem fileSystem;
        fileSystem.failOperation(step);
        bool threw = false;
        try {
            persistCanonicalDeletionIndex(index, temporary.path(), fileSystem);
        } catch (const std::exception &) {
            threw = true;
        }
        bool injected = fileSystem.injectedFailure();
        // A persist that did not throw must have finished the job: both shards present and the
        // stale file gone.
        if (!threw) {
            EXPECT_EQ(entryNames(temporary / ".velto/deletions"), (std::vector<std::string>{"v1-3.json", "v1-a.json"}))
                << step;
        }
        // The retry with the real file system must finish whatever the failed attempt left, and
        // reading the folder back must give exactly the index.
        persistCanonicalDeletionIndex(index, temporary.path(), velto::defaultFileSystem());
        EXPECT_EQ(
            activeDeletionTombstones(loadCanonicalDeletionTombstones(temporary.path(), velto::defaultFileSystem()), {}),
            index)
            << step;
        if (!injected) {
            break;
        }
    }
}

} // namespace
