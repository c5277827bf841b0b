// The roads of the full load, each on a real folder: empty, plain Markdown, damaged, unreadable and newer
// metadata, page files deleted, moved, copied and edited by other programs, archived pages.

#include "library/folder/IOObservation.h"
#include "library/folder/LibraryFolder.h"
#include "library/load/FullLoad.h"
#include "library/metadata/MissingFileObservations.h"

#include "LibraryTestSupport.h"
#include "LibraryTestValues.h"
#include "LoadTestSupport.h"
#include "model/DeletionIndex.h"
#include "model/LibraryManifest.h"
#include "model/MissingFileObservation.h"
#include "platform/Text.h"
#include "support/FailingFileSystem.h"
#include "support/ManualClock.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>

namespace {

using namespace velto::librarytesting;
using namespace velto::loadtesting;
using namespace VeltoPageLibrary;
using velto::VeltoStoreRecoveryIssue;
using velto::testing::FailingFileSystem;
using velto::testing::ManualClock;
using velto::testing::TemporaryFolder;
namespace fs = std::filesystem;

class FullLoad : public testing::Test {
protected:
    VeltoLibraryLoadResult loadNow(const AvailabilityOperation &availability = nullptr,
                                   const ReplayOperation &replay = nullptr,
                                   const CheckpointOperation &checkpoint = nullptr,
                                   std::shared_ptr<VeltoLibraryIOObserver> observer = nullptr) {
        return load(temporary.path(), velto::defaultFileSystem(), clock.now(), availability, replay, checkpoint,
                    std::move(observer));
    }

    /// A library of three pages made from their Markdown files; A is the most recently edited.
    void makeLibraryOfThreePages() {
        // The files are written C, B, A, and their modification times 100, 200 and 300 make A the
        // newest; later tests rely on A being the current page.
        temporary.writeFile("c.md", pageFileText(pageC, "Third\n"));
        temporary.writeFile("b.md", pageFileText(pageB, "Second\n"));
        temporary.writeFile("a.md", pageFileText(pageA, "First\n"));
        setModificationTime(temporary / "c.md", 100);
        setModificationTime(temporary / "b.md", 200);
        setModificationTime(temporary / "a.md", 300);
        // This first load writes the metadata (manifest and writer records) that each test later
        // changes or compares against.
        ASSERT_LOADED(loadNow());
    }

    // Decodes the manifest as it is on disk; the damaged-manifest test checks that this call does
    // not throw, which shows the load wrote a decodable replacement.
    velto::VeltoLibraryManifest manifestOnDisk() const {
        return velto::VeltoLibraryManifest::decode(temporary.readFile(".velto/manifest.json"));
    }

    // Each test gets a fresh folder, so no metadata carries over between tests.
    TemporaryFolder temporary;
    // A manual clock lets the tests move time by exact steps, such as 9.9 and then 0.1 seconds, to
    // reach the ten-second hold on missing files.
    ManualClock clock;
};

// With no metadata and no Markdown there is nothing to load, so the result is missing, and the
// load must not create a .velto folder either.
TEST_F(FullLoad, EmptyFolderIsMissingAndNothingIsCreated) {
    EXPECT_TRUE(loadNow().isMissing());
    EXPECT_TRUE(folderSnapshot(temporary.path()).empty());
}

TEST_F(FullLoad, PlainMarkdownFolderIsRebuiltAndItsFilesStayByteIdentical) {
    // CRLF line endings; the visible text should come out with LF while the bytes on disk stay as
    // written.
    temporary.writeFile("a.md", "Hello\r\nworld\r\n");
    // An upper-case extension in a subfolder still counts as a page, and the front matter is kept
    // in the file.
    temporary.writeFile("Notes/b.MD", "---\ntitle: Kept\n---\nSecond\n");
    temporary.writeFile("empty.md", "");
    temporary.writeFile(".hidden.md", "Hidden\n");
    temporary.writeFile("readme.txt", "Not a page\n");
    // Taken before the load so each original file can be compared byte for byte afterwards.
    auto before = folderSnapshot(temporary.path());

    auto result = loadNow();
    ASSERT_LOADED(result);
    const auto &document = result.asLoaded()->document;
    // Only two of the five files become pages: the empty file, the hidden file and the .txt file
    // are left out.
    EXPECT_EQ(allPages(document).size(), 2u);
    ASSERT_TRUE(pageAt(document, "a.md"));
    ASSERT_TRUE(pageAt(document, "Notes/b.MD"));
    EXPECT_EQ(pageAt(document, "a.md")->visibleText(), "Hello\nworld\n");

    auto after = folderSnapshot(temporary.path());
    // Only the paths from before the load are compared, so files the load adds under .velto do not
    // affect the loop.
    for (const auto &[path, bytes] : before) {
        EXPECT_EQ(after.at(path), bytes) << path;
    }
    EXPECT_TRUE(temporary.exists(".velto/manifest.json"));
    // The rebuild records exactly one writer.
    EXPECT_EQ(entryNames(temporary / ".velto/writers").size(), 1u);

    // The identifiers the rebuild gave live in the metadata, so the next load finds the same pages.
    auto again = loadNow();
    ASSERT_LOADED(again);
    EXPECT_EQ(pageAt(again.asLoaded()->document, "a.md")->id, pageAt(document, "a.md")->id);
    EXPECT_EQ(pageAt(again.asLoaded()->document, "Notes/b.MD")->id, pageAt(document, "Notes/b.MD")->id);
}

TEST_F(FullLoad, DamagedManifestIsKeptUnderItsRecoveryNameAndTheLibraryLoads) {
    makeLibraryOfThreePages();
    // Truncated JSON; the Markdown files still hold their identifiers, so the library can be
    // rebuilt from them.
    temporary.writeFile(".velto/manifest.json", "{\"schemaVersion\": 3, \"currentPage\":");

    auto result = loadNow();
    ASSERT_LOADED(result);
    EXPECT_EQ(allPages(result.asLoaded()->document).size(), 3u);
    // A stays the current page even though the manifest that recorded it can no longer be decoded.
    EXPECT_EQ(result.asLoaded()->document.currentPage.id, pageA);

    std::vector<std::string> recoveryNames;
    for (const auto &name : entryNames(temporary / ".velto")) {
        if (name.starts_with("manifest.recovery-")) {
            recoveryNames.push_back(name);
        }
    }
    ASSERT_EQ(recoveryNames.size(), 1u);
    // "manifest.recovery-" is 18 characters, so substr(18, 36) takes the 36-character UUID that
    // comes before ".json".
    auto uuidText = recoveryNames[0].substr(18, 36);
    EXPECT_TRUE(velto::Uuid::parse(uuidText));
    // The UUID in the name must be written in lower case.
    EXPECT_EQ(recoveryNames[0], "manifest.recovery-" + velto::text::lowercased(uuidText) + ".json");
    // The damaged bytes are kept unchanged under the recovery name.
    EXPECT_EQ(temporary.readFile(".velto/" + recoveryNames[0]), "{\"schemaVersion\": 3, \"currentPage\":");
    EXPECT_NO_THROW(manifestOnDisk());
}

TEST_F(FullLoad, DamagedManifestWithoutMarkdownFilesFailsAsCorrupt) {
    // Without Markdown files there is nothing to rebuild from, so the damage is reported as
    // corrupt, and the next check shows the damaged file is left where it is, not moved aside.
    temporary.writeFile(".velto/manifest.json", "not json");
    auto result = loadNow();
    ASSERT_NE(result.failureIssue(), nullptr) << describe(result);
    EXPECT_EQ(result.failureIssue()->kind, VeltoStoreRecoveryIssue::Kind::corrupt);
    EXPECT_EQ(temporary.readFile(".velto/manifest.json"), "not json");
}

TEST_F(FullLoad, UnreadableManifestIsReportedAndLeftInPlace) {
    makeLibraryOfThreePages();
    auto before = folderSnapshot(temporary.path());
    FailingFileSystem fileSystem;
    // Only read operations are counted, and among them only those on paths containing
    // manifest.json, so page reads go through.
    fileSystem.countOnly({velto::FileOperation::read});
    fileSystem.countOnlyPathsContaining("manifest.json");
    // Counted operations fail from the first one on with EACCES, so every manifest read is
    // refused.
    fileSystem.failFromOperation(1, EACCES);

    auto result = load(temporary.path(), fileSystem, clock.now());
    ASSERT_NE(result.failureIssue(), nullptr) << describe(result);
    // The message is the fixed sentence followed by the system's text for EACCES.
    EXPECT_EQ(*result.failureIssue(),
              (VeltoStoreRecoveryIssue{VeltoStoreRecoveryIssue::Kind::unreadable,
                                       "The Velto manifest could not be read. Permission denied"}));
    // An unreadable manifest is not treated as damaged: nothing is renamed, rewritten or added.
    EXPECT_EQ(folderSnapshot(temporary.path()), before);
}

TEST_F(FullLoad, ManifestThatIsADirectoryIsUnreadableNotRebuilt) {
    temporary.writeFile("a.md", "Hello\n");
    // A directory stands where the manifest file should be, next to a Markdown file that could
    // otherwise be rebuilt from.
    temporary.createFolder(".velto/manifest.json");
    auto result = loadNow();
    ASSERT_NE(result.failureIssue(), nullptr) << describe(result);
    EXPECT_EQ(result.failureIssue()->kind, VeltoStoreRecoveryIssue::Kind::unreadable);
    // Only the opening sentence is fixed; the rest is the system's text for the failed read.
    EXPECT_TRUE(result.failureIssue()->message.starts_with("The Velto manifest could not be read. "));
    // .velto still holds only that directory: no recovery copy and no writer record were added.
    EXPECT_EQ(entryNames(temporary / ".velto"), std::vector<std::string>{"manifest.json"});
}

TEST_F(FullLoad, NewerSchemaIsRefusedAndTheFolderStaysUnchanged) {
    temporary.writeFile("a.md", "Hello\n");
    // Version 4 is higher than this loader reads, and the extra field shows unknown content is not
    // looked at.
    temporary.writeFile(".velto/manifest.json", "{\"schemaVersion\": 4, \"future\": true}");
    auto before = folderSnapshot(temporary.path());

    auto result = loadNow();
    ASSERT_NE(result.failureIssue(), nullptr) << describe(result);
    // A newer schema is reported as corrupt, with the updateVelto remedy attached so the caller
    // can offer that step.
    EXPECT_EQ(
        *result.failureIssue(),
        (VeltoStoreRecoveryIssue{VeltoStoreRecoveryIssue::Kind::corrupt,
                                 "This Velto library uses newer metadata version 4. Update Velto before opening it.",
                                 VeltoStoreRecoveryIssue::Remedy::updateVelto}));
    // The refusal comes before any write, so a.md is not turned into a page record.
    EXPECT_EQ(folderSnapshot(temporary.path()), before);
}

// A page file deleted (or its folder moved away by another program) is that page's trouble alone: for ten seconds, in
// case a sync is replacing it, the page is held aside as one whose file cannot be read now and the other pages load;
// then the page goes. Before, every load failed meanwhile ("…is missing. Velto looks for it again in a moment…").
TEST_F(FullLoad, DeletedPageFileHoldsItsPageAsideForTenSecondsThenThePageGoes) {
    makeLibraryOfThreePages();
    fs::remove(temporary / "b.md");
    // Each sighting is stored in a file of its own, named by the page's identifier in lower case.
    auto observationFile = ".velto/missing-files/" + pageB.lowercaseText() + ".json";
    // B is still among the three pages but carries unavailable content, while A loads normally.
    auto heldAside = [&](const VeltoLibraryLoadResult &result) {
        ASSERT_LOADED(result);
        EXPECT_EQ(allPages(result.asLoaded()->document).size(), 3u);
        auto held = pageWithID(result.asLoaded()->document, pageB);
        ASSERT_TRUE(held);
        EXPECT_NE(held->content.asUnavailable(), nullptr);
        EXPECT_TRUE(pageWithID(result.asLoaded()->document, pageA));
    };

    auto first = loadNow();
    heldAside(first);
    auto observation = velto::VeltoMissingFileObservation::decode(temporary.readFile(observationFile));
    // The first sighting is dated with the load's clock time.
    EXPECT_EQ(observation.firstObservedAt, clock.now());
    EXPECT_EQ(observation.relativeFilePath, "b.md");

    // 9.9 seconds is still inside the ten-second hold.
    clock.advanceSeconds(9.9);
    auto second = loadNow();
    heldAside(second);
    // Later loads keep the first sighting unchanged instead of re-dating it; a new date on each
    // load would keep the hold from ever running out.
    EXPECT_EQ(velto::VeltoMissingFileObservation::decode(temporary.readFile(observationFile)), observation);

    // 9.9 + 0.1 = 10 seconds exactly, so the page goes at ten seconds, not after.
    clock.advanceSeconds(0.1);
    auto third = loadNow();
    ASSERT_LOADED(third);
    EXPECT_FALSE(pageWithID(third.asLoaded()->document, pageB));
    EXPECT_EQ(allPages(third.asLoaded()->document).size(), 2u);
    ASSERT_TRUE(third.asLoaded()->structureRepair);
    // Only B is reported as removed by another program.
    EXPECT_EQ(third.asLoaded()->structureRepair->externallyRemovedPageIDs, std::set<velto::Uuid>{pageB});
    // The sighting file is deleted once the page is gone.
    EXPECT_FALSE(temporary.exists(observationFile));
}

TEST_F(FullLoad, MissingFileSightingDatedInTheFutureCountsFromNow) {
    makeLibraryOfThreePages();
    fs::remove(temporary / "b.md");
    // Another machine, its clock an hour ahead, saw the file missing first.
    persistMissingFileObservations({{pageB, "b.md", clock.now() + std::chrono::hours(1)}}, temporary.path(),
                                   velto::defaultFileSystem());

    auto first = loadNow();
    ASSERT_LOADED(first);
    auto held = pageWithID(first.asLoaded()->document, pageB);
    ASSERT_TRUE(held);
    EXPECT_NE(held->content.asUnavailable(), nullptr);
    // A sighting dated after now is re-dated to now, so the hold starts fresh instead of lasting
    // an extra hour.
    EXPECT_EQ(loadMissingFileObservations(temporary.path(), velto::defaultFileSystem()).at(pageB).firstObservedAt,
              clock.now());

    // Ten seconds after the re-dated sighting, the page goes.
    clock.advanceSeconds(10);
    auto later = loadNow();
    ASSERT_LOADED(later);
    EXPECT_FALSE(pageWithID(later.asLoaded()->document, pageB));
}

TEST_F(FullLoad, PageFileMovedIntoASubfolderKeepsItsPage) {
    makeLibraryOfThreePages();
    temporary.createFolder("Archive");
    // The file is both moved and renamed; the identifier inside its text lets the page follow it.
    fs::rename(temporary / "b.md", temporary / "Archive/b-renamed.md");

    auto result = loadNow();
    ASSERT_LOADED(result);
    auto moved = pageWithID(result.asLoaded()->document, pageB);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->relativeFilePath, "Archive/b-renamed.md");
    EXPECT_EQ(moved->visibleText(), "Second\n");
    EXPECT_EQ(allPages(result.asLoaded()->document).size(), 3u);
    // The move is reported as an external change to B.
    EXPECT_TRUE(result.asLoaded()->structureRepair->externallyChangedPageIDs.contains(pageB));
    // No sighting is written, because the page was found at its new path.
    EXPECT_FALSE(temporary.exists(".velto/missing-files"));
}

TEST_F(FullLoad, CopiedPageFileBecomesANewPageWithItsOwnIdentifier) {
    makeLibraryOfThreePages();
    // "z-copy.md" sorts after "b.md", so b.md keeps B's identifier and the copy gets a new one.
    fs::copy_file(temporary / "b.md", temporary / "z-copy.md");

    auto result = loadNow();
    ASSERT_LOADED(result);
    const auto &document = result.asLoaded()->document;
    EXPECT_EQ(pageAt(document, "b.md")->id, pageB);
    auto copy = pageAt(document, "z-copy.md");
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->id, pageB);
    EXPECT_EQ(copy->visibleText(), "Second\n");
    EXPECT_TRUE(result.asLoaded()->structureRepair->externallyChangedPageIDs.contains(copy->id));
    // New pages come after the known ones.
    EXPECT_EQ(document.pages.back().id, copy->id);
}

TEST_F(FullLoad, CopySortingFirstTakesTheIdentifierAndBothPagesStay) {
    makeLibraryOfThreePages();
    // "a-copy.md" sorts before "b.md", so the copy takes B's identifier and the original b.md gets
    // a new one.
    fs::copy_file(temporary / "b.md", temporary / "a-copy.md");

    auto result = loadNow();
    ASSERT_LOADED(result);
    const auto &document = result.asLoaded()->document;
    // Neither file is dropped: three pages plus the copy make four.
    EXPECT_EQ(allPages(document).size(), 4u);
    ASSERT_TRUE(pageAt(document, "a-copy.md"));
    ASSERT_TRUE(pageAt(document, "b.md"));
    EXPECT_EQ(pageAt(document, "a-copy.md")->id, pageB);
    EXPECT_NE(pageAt(document, "b.md")->id, pageB);
}

TEST_F(FullLoad, FilesThatExchangedNamesKeepBothPages) {
    makeLibraryOfThreePages();
    // The names are swapped through a third name; each identifier stays inside its own text.
    fs::rename(temporary / "b.md", temporary / "swap.md");
    fs::rename(temporary / "c.md", temporary / "b.md");
    fs::rename(temporary / "swap.md", temporary / "c.md");

    auto result = loadNow();
    ASSERT_LOADED(result);
    const auto &document = result.asLoaded()->document;
    EXPECT_EQ(allPages(document).size(), 3u);
    // Identifiers follow the file contents, not the file names.
    EXPECT_EQ(pageAt(document, "b.md")->id, pageC);
    EXPECT_EQ(pageAt(document, "c.md")->id, pageB);
    EXPECT_EQ(pageAt(document, "c.md")->visibleText(), "Second\n");
}

TEST_F(FullLoad, PageEditedByAnotherProgramShowsTheNewText) {
    makeLibraryOfThreePages();
    // Same identifier, new text, and a later modification time, as another program's save would
    // leave it.
    temporary.writeFile("c.md", pageFileText(pageC, "Third, edited elsewhere\n"));
    setModificationTime(temporary / "c.md", 400);

    auto result = loadNow();
    ASSERT_LOADED(result);
    auto edited = pageWithID(result.asLoaded()->document, pageC);
    EXPECT_EQ(edited->visibleText(), "Third, edited elsewhere\n");
    // The page's updatedAt is taken from the file's modification time.
    EXPECT_EQ(edited->updatedAt, at(400));
    EXPECT_EQ(result.asLoaded()->structureRepair->externallyChangedPageIDs, std::set<velto::Uuid>{pageC});
    // The edit is written back to the manifest, whose page list holds two records, with the
    // current page A recorded in its own field.
    EXPECT_EQ(manifestOnDisk().pages.size(), 2u);
}

TEST_F(FullLoad, UnchangedLibraryLoadsWithoutRepairOrWrites) {
    makeLibraryOfThreePages();
    // With nothing changed since the last load, the snapshots must match exactly: no repair and no
    // write, not even to the writer records.
    auto before = folderSnapshot(temporary.path());
    auto result = loadNow();
    ASSERT_LOADED(result);
    EXPECT_FALSE(result.asLoaded()->structureRepair);
    EXPECT_EQ(folderSnapshot(temporary.path()), before);
}

TEST_F(FullLoad, ArchivedPagesAreReadBySummaryOnly) {
    temporary.writeFile("active.md", pageFileText(pageA, "Active\n"));
    temporary.writeFile("old-1.md", archivedPageFileText(pageB, "Old one\n"));
    // A 100 000-byte archived body; its size must still be reported correctly.
    temporary.writeFile("old-2.md", archivedPageFileText(pageC, std::string(100'000, 'x') + "\n"));
    // This first load records the archived files' sizes in the metadata.
    ASSERT_LOADED(loadNow());

    // The production load trusts the records' sizes: no archived file is read for its page.
    auto trusting = std::make_shared<VeltoLibraryIOObserver>();
    auto result = loadNow(nullptr, nullptr, nullptr, trusting);
    ASSERT_LOADED(result);
    const auto &document = result.asLoaded()->document;
    EXPECT_EQ(document.currentPage.id, pageA);
    ASSERT_NE(pageWithID(document, pageC)->content.asArchivedSummary(), nullptr);
    EXPECT_EQ(pageWithID(document, pageC)->content.asArchivedSummary()->fileSize,
              static_cast<std::int64_t>(temporary.readFile("old-2.md").size()));
    auto counters = trusting->snapshot();
    // The manifest is read twice, once before the lock and once under it.
    EXPECT_EQ(counters.manifestReads, 2);
    EXPECT_EQ(counters.recursiveEnumerations, 1);
    // One recursive scan of the folder and one full reconciliation.
    EXPECT_EQ(counters.fullReconciliations, 1);
    // Discovery reads every file once, and its reading of the active page serves the page too.
    EXPECT_EQ(counters.markdownContentReads, 3);
    // The archived files are found by the scan but never opened for their own pages.
    EXPECT_EQ(counters.archivedPrefixReads, 0);

    // With an availability operation of its own the load reads each archived file's opening only.
    auto reading = std::make_shared<VeltoLibraryIOObserver>();
    // A given availability operation changes how archived files are read.
    auto summarised = loadNow(productionAvailability(), nullptr, nullptr, reading);
    ASSERT_LOADED(summarised);
    EXPECT_EQ(pageWithID(summarised.asLoaded()->document, pageB)->visibleText(), "Old one\n");
    counters = reading->snapshot();
    EXPECT_EQ(counters.markdownContentReads, 3);
    // One prefix read for each archived file, in path order, on top of the same three discovery
    // reads.
    EXPECT_EQ(counters.archivedPrefixReads, 2);
    EXPECT_EQ(counters.archivedPrefixReadPaths, (std::vector<std::string>{"old-1.md", "old-2.md"}));
}

TEST_F(FullLoad, LaunchIndexWithNothingChangedSkipsTheScanAndTheArchivedFiles) {
    temporary.writeFile("active.md", pageFileText(pageA, "Active\n"));
    temporary.writeFile("old.md", archivedPageFileText(pageB, "Old\n"));
    // Every load in this test gets the fixed checkpoint {7, 42}, which the first load stores in
    // the manifest.
    CheckpointOperation checkpoint = [](const fs::path &) {
        return velto::VeltoLibraryReconciliationCheckpoint{7, 42};
    };
    ASSERT_LOADED(loadNow(nullptr, nullptr, checkpoint));
    ASSERT_EQ(manifestOnDisk().reconciliationCheckpoint, (velto::VeltoLibraryReconciliationCheckpoint{7, 42}));

    std::optional<velto::VeltoLibraryReconciliationCheckpoint> replayedFrom;
    // The replay notes which checkpoint it was asked to start from and reports no changed paths.
    ReplayOperation nothingChanged = [&](const fs::path &, const velto::VeltoLibraryReconciliationCheckpoint &since) {
        replayedFrom = since;
        return VeltoFolderChangeNotification::paths({});
    };
    auto observer = std::make_shared<VeltoLibraryIOObserver>();
    auto result = loadNow(nullptr, nothingChanged, checkpoint, observer);
    ASSERT_LOADED(result);
    // The replay starts from the checkpoint the previous load stored.
    EXPECT_EQ(replayedFrom, (velto::VeltoLibraryReconciliationCheckpoint{7, 42}));
    auto counters = observer->snapshot();
    // An empty change list lets the load skip both the scan and the reconciliation.
    EXPECT_EQ(counters.recursiveEnumerations, 0);
    EXPECT_EQ(counters.fullReconciliations, 0);
    EXPECT_EQ(counters.manifestReads, 2);
    // Only the active page's file is read.
    EXPECT_EQ(counters.markdownContentReads, 1);
    EXPECT_EQ(counters.archivedPrefixReads, 0);
    // The archived file was not opened, so its summary has an empty preview.
    EXPECT_EQ(pageWithID(result.asLoaded()->document, pageB)->content.asArchivedSummary()->preview, "");

    // The production replay cannot prove anything unchanged on Linux: the folder is scanned.
    auto scanned = std::make_shared<VeltoLibraryIOObserver>();
    // No replay operation is given here, so the load falls back to its own replay.
    ASSERT_LOADED(loadNow(nullptr, nullptr, checkpoint, scanned));
    EXPECT_EQ(scanned->snapshot().fullReconciliations, 1);
}

// When an availability operation is given, the load does not replay from the checkpoint: it scans
// the whole folder and reads the one archived file's opening.
TEST_F(FullLoad, GivenAvailabilityOperationNeverUsesTheLaunchIndex) {
    temporary.writeFile("active.md", pageFileText(pageA, "Active\n"));
    temporary.writeFile("old.md", archivedPageFileText(pageB, "Old\n"));
    CheckpointOperation checkpoint = [](const fs::path &) {
        return velto::VeltoLibraryReconciliationCheckpoint{7, 42};
    };
    ASSERT_LOADED(loadNow(nullptr, nullptr, checkpoint));
    bool replayed = false;
    ReplayOperation nothingChanged = [&](const fs::path &, const velto::VeltoLibraryReconciliationCheckpoint &) {
        replayed = true;
        return VeltoFolderChangeNotification::paths({});
    };
    auto observer = std::make_shared<VeltoLibraryIOObserver>();
    auto result = loadNow(productionAvailability(), nothingChanged, checkpoint, observer);
    ASSERT_LOADED(result);
    EXPECT_FALSE(replayed);
    EXPECT_EQ(observer->snapshot().fullReconciliations, 1);
    EXPECT_EQ(observer->snapshot().archivedPrefixReads, 1);
}

TEST_F(FullLoad, FileStillDownloadingIsHeldAsUnavailable) {
    makeLibraryOfThreePages();
    // b.md reports as still downloading; every other file goes through the default availability
    // check.
    AvailabilityOperation downloading = [](const fs::path &url, velto::FileSystem &fileManager) {
        if (url.filename() == "b.md") {
            return VeltoPageFileAvailability::temporarilyUnavailable;
        }
        return fileAvailability(url, fileManager);
    };
    auto result = loadNow(downloading);
    ASSERT_LOADED(result);
    auto page = pageWithID(result.asLoaded()->document, pageB);
    ASSERT_TRUE(page);
    ASSERT_NE(page->content.asUnavailable(), nullptr);
    // The unavailable page still carries its file size, equal to the length of the text written
    // for B.
    EXPECT_EQ(page->content.asUnavailable()->fileSize,
              static_cast<std::int64_t>(pageFileText(pageB, "Second\n").size()));
}

TEST_F(FullLoad, RecordedCurrentPageArchivedElsewhereIsReplacedByAnActivePage) {
    makeLibraryOfThreePages();
    // A's file is rewritten as archived with the same modification time, so only its archived
    // state changes.
    temporary.writeFile("a.md", archivedPageFileText(pageA, "First\n"));
    setModificationTime(temporary / "a.md", 300);

    auto result = loadNow();
    ASSERT_LOADED(result);
    const auto &document = result.asLoaded()->document;
    // The recorded current page is archived now, so an active page, B, takes its place.
    EXPECT_EQ(document.currentPage.id, pageB);
    // A, now archived, stays first in the page list.
    EXPECT_EQ(document.pages.front().id, pageA);
    const auto &repair = *result.asLoaded()->structureRepair;
    // The repair reports that an existing page was promoted and that A was changed elsewhere.
    EXPECT_TRUE(repair.promotedExistingPage);
    EXPECT_EQ(repair.externallyChangedPageIDs, std::set<velto::Uuid>{pageA});
}

// Another program's file in another encoding is named, and the library loads without it.
TEST_F(FullLoad, MarkdownFileThatIsNotUTF8IsNamedInTheMessage) {
    makeLibraryOfThreePages();
    // This file's text is not UTF-8.
    temporary.writeFile("latin.md", "Caf\xe9\n");
    auto result = loadNow();
    ASSERT_NE(result.asLoaded(), nullptr) << describe(result);
    // Still three pages: latin.md does not become one, and the load does not fail because of it.
    EXPECT_EQ(allPages(result.asLoaded()->document).size(), 3u);
    const auto &unreadable = result.asLoaded()->unreadableFiles;
    ASSERT_EQ(unreadable.size(), 1u);
    EXPECT_EQ(unreadable[0].relativePath, "latin.md");
    // The reason names the file inside curly quotes.
    EXPECT_NE(unreadable[0].reason.find("“latin.md”"), std::string::npos) << unreadable[0].reason;
}

// The same case with no metadata, on the rebuild path: the bad file is reported, left unchanged,
// and the good file becomes the current page.
TEST_F(FullLoad, MarkdownFileThatIsNotUTF8IsNamedWhenRebuilding) {
    temporary.writeFile("a.md", "Fine\n");
    temporary.writeFile("latin.md", "Caf\xe9\n");
    auto result = loadNow();
    ASSERT_NE(result.asLoaded(), nullptr) << describe(result);
    EXPECT_EQ(result.asLoaded()->document.currentPage.visibleText(), "Fine\n");
    const auto &unreadable = result.asLoaded()->unreadableFiles;
    ASSERT_EQ(unreadable.size(), 1u);
    EXPECT_EQ(unreadable[0].relativePath, "latin.md");
    EXPECT_EQ(temporary.readFile("latin.md"), "Caf\xe9\n");
}

TEST_F(FullLoad, FileNameThatIsNotUTF8IsSkipped) {
    makeLibraryOfThreePages();
    // This file's name is not UTF-8; the file is skipped and the load still succeeds with three
    // pages.
    temporary.writeFile("caf\xe9.md", "Written on another system\n");
    auto result = loadNow();
    ASSERT_LOADED(result);
    EXPECT_EQ(allPages(result.asLoaded()->document).size(), 3u);
}

TEST_F(FullLoad, DecomposedFileNameFindsThePageRecordedUnderTheComposedName) {
    const std::string composed = "Caf\xc3\xa9.md";    // "é" as one code point
    const std::string decomposed = "Cafe\xcc\x81.md"; // "e" and a combining acute accent
    // The file holds no identifier, so the page's identifier is kept only in the metadata, under
    // the composed name.
    temporary.writeFile(composed, "No identifier in this file\n");
    auto first = loadNow();
    ASSERT_LOADED(first);
    auto pageID = first.asLoaded()->document.currentPage.id;

    // A sync from another platform writes the same name decomposed.
    fs::rename(temporary / composed, temporary / decomposed);
    auto result = loadNow();
    ASSERT_LOADED(result);
    ASSERT_EQ(allPages(result.asLoaded()->document).size(), 1u);
    EXPECT_EQ(result.asLoaded()->document.currentPage.id, pageID);
    // The page keeps its identifier, and its path becomes the decomposed name found on disk.
    EXPECT_EQ(result.asLoaded()->document.currentPage.relativeFilePath, decomposed);
}

TEST_F(FullLoad, StaleDeletionThatALaterEditOverrodeNeitherFailsTheLoadNorStays) {
    makeLibraryOfThreePages();
    const velto::Uuid deleter = uuid("10");
    const velto::Uuid editor = uuid("20");
    // An older writer left a shard under a name of its own that deletes page A; another writer edited A
    // afterwards, knowing of that deletion, so the deletion is no longer in force.
    auto recordOfA = manifestOnDisk().currentPage;
    ASSERT_EQ(recordOfA.id, pageA);
    // A deletion shard, version 1 and named "a", holds a tombstone for A at the deleter's version
    // 1.
    temporary.writeFile(
        ".velto/deletions/a.json",
        velto::VeltoDeletionIndexShard{1, "a", {tombstone(pageA, version(deleter, 1), "a.md")}}.encode());
    auto edits = journal(editor);
    // The editor's version 1 records the deleter's version 1 as already seen, which places the
    // edit after the deletion.
    edits.pageMutations = {{recordOfA, version(editor, 1, {{deleter, 1}})}};
    storeJournals(temporary, {edits});

    auto result = loadNow();
    ASSERT_LOADED(result);
    ASSERT_TRUE(pageWithID(result.asLoaded()->document, pageA));
    EXPECT_EQ(pageWithID(result.asLoaded()->document, pageA)->visibleText(), "First\n");
    // The shard whose deletion was overridden is removed.
    EXPECT_EQ(entryNames(temporary / ".velto/deletions"), std::vector<std::string>{});
    // A second load also succeeds once the stale deletion is gone.
    ASSERT_LOADED(loadNow());
}

TEST_F(FullLoad, PendingDeletionOutsideThePagesFolderFailsBeforeAnythingIsWritten) {
    makeLibraryOfThreePages();
    auto manifest = manifestOnDisk();
    // A pending-deletion name that climbs out of the pages folder.
    manifest.pendingDeletionFileNames = {"../outside.md"};
    temporary.writeFile(".velto/manifest.json", manifest.encode());
    // With the deletion shards removed, the manifest's pending name is the only deletion record
    // left.
    fs::remove_all(temporary / ".velto/deletions");
    auto before = folderSnapshot(temporary.path());

    auto result = loadNow();
    ASSERT_NE(result.failureIssue(), nullptr) << describe(result);
    EXPECT_EQ(*result.failureIssue(),
              (VeltoStoreRecoveryIssue{VeltoStoreRecoveryIssue::Kind::corrupt,
                                       "The Velto manifest contains an invalid pending-deletion filename."}));
    // The name is checked before any write, so the folder stays exactly as it was.
    EXPECT_EQ(folderSnapshot(temporary.path()), before);
}

TEST_F(FullLoad, WritersWithoutManifestAreLoadedUnderTheLock) {
    makeLibraryOfThreePages();
    // Without the manifest, the writer records alone rebuild all three pages, and A stays current.
    fs::remove(temporary / ".velto/manifest.json");
    auto result = loadNow();
    ASSERT_LOADED(result);
    EXPECT_EQ(allPages(result.asLoaded()->document).size(), 3u);
    EXPECT_EQ(result.asLoaded()->document.currentPage.id, pageA);
}

TEST_F(FullLoad, MetadataWithoutPagesIsRebuiltFromMarkdownOrMissing) {
    // A writers folder with no records holds no pages, so the result is missing.
    temporary.createFolder(".velto/writers");
    EXPECT_TRUE(loadNow().isMissing());
    temporary.writeFile("a.md", "Hello\n");
    // Once a Markdown file appears, the library is rebuilt from it.
    auto result = loadNow();
    ASSERT_LOADED(result);
    EXPECT_EQ(result.asLoaded()->document.currentPage.relativeFilePath, "a.md");
}

TEST_F(FullLoad, ManifestThatCannotBeWrittenFailsAsCorruptWithTheSystemsText) {
    makeLibraryOfThreePages();
    // A new file means the manifest must be rewritten, so the failing step below is reached.
    temporary.writeFile("d.md", "New elsewhere\n");
    FailingFileSystem fileSystem;
    // Only renames of paths containing manifest.json are counted, and they fail from the first one
    // with EIO, so the new manifest is never put in place.
    fileSystem.countOnly({velto::FileOperation::rename});
    fileSystem.countOnlyPathsContaining("manifest.json");
    fileSystem.failFromOperation(1, EIO);

    auto result = load(temporary.path(), fileSystem, clock.now());
    ASSERT_NE(result.failureIssue(), nullptr) << describe(result);
    EXPECT_EQ(*result.failureIssue(),
              (VeltoStoreRecoveryIssue{VeltoStoreRecoveryIssue::Kind::corrupt, "Input/output error"}));
    // The next load, on a disk that works again, picks the new file up.
    auto later = loadNow();
    ASSERT_LOADED(later);
    // The failed load left d.md to be picked up by the next load.
    EXPECT_TRUE(pageAt(later.asLoaded()->document, "d.md"));
}

TEST_F(FullLoad, ManifestIsReadAgainUnderTheLock) {
    makeLibraryOfThreePages();
    auto replaced = manifestOnDisk();
    replaced.pendingDeletionFileNames = {"../outside.md"};
    // Another writer replaces the manifest after the load's first reading of it, before the lock is granted.
    auto manifestFile = temporary / ".velto/manifest.json";
    // The replacement happens between the load's readings of the manifest, so the outcome shows
    // which reading the load acts on.
    ChangedBeforeReadFileSystem fileSystem(
        manifestFile, [&] { velto::PosixFileSystem().writeAtomically(manifestFile, replaced.encode()); }, 2);
    auto result = load(temporary.path(), fileSystem, clock.now());
    ASSERT_NE(result.failureIssue(), nullptr) << describe(result);
    // The load fails on the replaced manifest's invalid name, so it acted on the reading made
    // under the lock.
    EXPECT_EQ(result.failureIssue()->message, "The Velto manifest contains an invalid pending-deletion filename.");
}

TEST_F(FullLoad, PageFileThatVanishesWhileReadIsMissingNotCorrupt) {
    makeLibraryOfThreePages();
    // Another program removes the file between the listing and the reading: its page waits, held aside.
    ChangedBeforeReadFileSystem fileSystem(temporary / "b.md", [&] { fs::remove(temporary / "b.md"); });
    auto result = load(temporary.path(), fileSystem, clock.now());
    ASSERT_LOADED(result);
    auto held = pageWithID(result.asLoaded()->document, pageB);
    ASSERT_TRUE(held);
    // The page is held aside as unavailable, just like a deleted file, and is not reported as
    // corrupt.
    EXPECT_NE(held->content.asUnavailable(), nullptr);
    EXPECT_EQ(allPages(result.asLoaded()->document).size(), 3u);
}

} // namespace
