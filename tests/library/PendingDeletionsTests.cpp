/*
 * Exercises how deleted pages' files are removed after the deleting save. retryPendingDeletions
 * takes pending file names, the folder, a file system and the active tombstones by page id. For
 * each name it removes the file, keeps the name pending, drops it, or turns the file into a
 * conflict copy. manifest lists tombstoned files that still carry their page.
 * removeMigratedLegacyDeletionTombstones deletes legacy tombstone files already represented
 * elsewhere, and mayListPendingDeletions inspects the manifest's raw bytes. Each test writes files
 * into a fresh TemporaryFolder and checks what is left on disk or returned, sometimes through a
 * FailingFileSystem that fails chosen operations.
 */
#include "library/removal/PendingDeletions.h"

#include "LibraryTestValues.h"
#include "library/folder/PageFileNaming.h"
#include "model/ContentChecksum.h"
#include "model/LibraryErrors.h"
#include "model/PageFileContent.h"
#include "support/FailingFileSystem.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>

namespace {

using namespace velto::librarytesting;
using namespace VeltoPageLibrary;
using velto::VeltoDeletionTombstone;
using velto::testing::FailingFileSystem;
using velto::testing::TemporaryFolder;
using Tombstones = std::map<velto::Uuid, VeltoDeletionTombstone>;
namespace fs = std::filesystem;

/// A tombstone as a deleting save writes it: with the checksum of the bytes it saw in the page's file.
VeltoDeletionTombstone tombstoneHavingSeen(const velto::Uuid &pageID, const std::string &name,
                                           const std::string &bytes) {
    // The shared helper builds the tombstone at version 1 of writer w1; only the checksum of the
    // seen bytes is added below.
    auto deleted = tombstone(pageID, version(w1, 1), name);
    // contentChecksum returns an optional; when it has no value the field becomes an empty string
    // instead of the helper failing.
    deleted.removedFileChecksum = velto::contentChecksum(bytes).value_or("");
    return deleted;
}

// The returned operation records each path it is given, in call order, and then deletes it, so a
// test can check exactly which files the retry chose to remove.
RemoveOperation removingFiles(std::vector<fs::path> &removed) {
    // removed is captured by reference, so the vector must outlive every call of the returned
    // operation.
    return [&removed](const fs::path &url) {
        removed.push_back(url);
        // This overload of fs::remove throws on failure, which the retry then sees as a failed
        // removal.
        fs::remove(url);
    };
}

// Only deleted.md carries the tombstoned page with the bytes its tombstone saw; every other name
// lacks one condition and must survive.
TEST(PendingDeletions, RetryRemovesOnlyFilesStillHoldingTheDeletedPage) {
    TemporaryFolder temporary;
    temporary.writeFile("deleted.md", pageFileText(pageA));
    // reused.md is named by the tombstone of page c0 but carries pageB, so it does not hold the
    // deleted page.
    temporary.writeFile("reused.md", pageFileText(pageB)); // the name now belongs to another page
    temporary.writeFile("plain.md", "no front matter\n");
    temporary.writeFile("orphan.md", pageFileText(pageA)); // no tombstone names it
    // Two bytes that are not valid UTF-8, so the file cannot be read as a page.
    temporary.writeFile("binary.md", std::string("\xff\xfe", 2));
    // The map is keyed by page id; gone.md is named by a tombstone but has no file on disk.
    Tombstones active{{pageA, tombstoneHavingSeen(pageA, "deleted.md", pageFileText(pageA))},
                      {pageB, tombstone(uuid("c0"), version(w1, 1), "reused.md")},
                      {uuid("d0"), tombstone(uuid("d0"), version(w1, 1), "plain.md")},
                      {uuid("e0"), tombstone(uuid("e0"), version(w1, 1), "binary.md")},
                      {uuid("f0"), tombstone(uuid("f0"), version(w1, 1), "gone.md")}};
    std::vector<fs::path> removed;
    // Names with no file, a path leaving the folder, a non-Markdown name and files that must be
    // kept are all dropped rather than kept pending, hence the empty result below.
    auto pending = retryPendingDeletions(
        {"deleted.md", "reused.md", "plain.md", "orphan.md", "binary.md", "gone.md", "../outside.md", "notes.txt"},
        temporary.path(), velto::defaultFileSystem(), active, removingFiles(removed));
    EXPECT_TRUE(pending.empty());
    // The remove operation receives a canonical path, so the expectation canonicalizes the
    // temporary folder too, since it may sit behind a symbolic link.
    EXPECT_EQ(removed, std::vector<fs::path>{fs::canonical(temporary.path()) / "deleted.md"});
    EXPECT_FALSE(temporary.exists("deleted.md"));
    for (const char *kept : {"reused.md", "plain.md", "orphan.md", "binary.md"}) {
        EXPECT_TRUE(temporary.exists(kept)) << kept;
    }
}

// When removal fails, every name stays pending, in the order it was given rather than sorted.
TEST(PendingDeletions, FailedRemovalStaysPendingInOrder) {
    TemporaryFolder temporary;
    temporary.writeFile("b.md", pageFileText(pageB));
    temporary.writeFile("a.md", pageFileText(pageA));
    Tombstones active{{pageA, tombstoneHavingSeen(pageA, "a.md", pageFileText(pageA))},
                      {pageB, tombstoneHavingSeen(pageB, "b.md", pageFileText(pageB))}};
    // Every call of this remove operation throws an EACCES FileSystemError, so neither file can
    // go.
    auto pending =
        retryPendingDeletions({"b.md", "a.md"}, temporary.path(), velto::defaultFileSystem(), active,
                              [](const fs::path &url) { throw velto::FileSystemError(EACCES, url, "remove"); });
    // b.md stays ahead of a.md, as passed in.
    EXPECT_EQ(pending, (std::vector<std::string>{"b.md", "a.md"}));
}

/// The page files of the folder itself, or of one folder in it, by name, with their texts.
std::map<std::string, std::string> pageFilesIn(const TemporaryFolder &folder, const fs::path &subfolder = {}) {
    // Only the folder's direct entries are listed, not those of deeper folders; std::map keeps the
    // names sorted.
    std::map<std::string, std::string> files;
    for (const auto &entry : fs::directory_iterator(folder.path() / subfolder)) {
        auto name = entry.path().filename().string();
        // Hidden names such as .velto are skipped, so only visible Markdown files count.
        if (name.ends_with(".md") && !name.starts_with(".")) {
            files.emplace(name, folder.readFile(subfolder / name));
        }
    }
    return files;
}

// A removal that failed is tried again at a later save; another program may have written into the file meanwhile.
// The file goes only while it holds what it held when its removal failed; otherwise its text is kept as a conflict
// copy of the deleted page, as the save that deleted the page keeps a file changed since it was read.
TEST(PendingDeletions, FileChangedAfterItsRemovalFailedIsKeptAsAConflictCopy) {
    TemporaryFolder temporary;
    temporary.writeFile("changed.md", pageFileText(pageA, "deleted text\n"));
    temporary.writeFile("unchanged.md", pageFileText(pageB, "deleted too\n"));
    // pageFilesIn skips this folder because its name starts with a dot.
    temporary.createFolder(".velto");
    Tombstones active{{pageA, tombstoneHavingSeen(pageA, "changed.md", pageFileText(pageA, "deleted text\n"))},
                      {pageB, tombstoneHavingSeen(pageB, "unchanged.md", pageFileText(pageB, "deleted too\n"))}};
    // Only remove operations are counted, and every one from the first on fails with EACCES, so
    // both removals in the first retry fail.
    FailingFileSystem unremovable;
    unremovable.countOnly({velto::FileOperation::remove});
    unremovable.failFromOperation(1, EACCES);
    std::vector<std::string> names{"changed.md", "unchanged.md"};
    // Both names come back pending, and both files are still in place with their original bytes.
    ASSERT_EQ(retryPendingDeletions(names, temporary.path(), unremovable, active), names);
    // Only changed.md gains a line; unchanged.md still holds exactly the bytes its tombstone saw.
    temporary.writeFile("changed.md", temporary.readFile("changed.md") + "their line\n");

    // unchanged.md matches its checksum and is removed; changed.md does not, so its text is kept
    // as a conflict copy and the file goes, leaving nothing pending.
    EXPECT_TRUE(retryPendingDeletions(names, temporary.path(), velto::defaultFileSystem(), active).empty());

    auto files = pageFilesIn(temporary);
    // Two files minus two removed plus one copy gives one file.
    ASSERT_EQ(files.size(), 1u) << "both files go, and one conflict copy comes";
    const auto &[copyName, copyText] = *files.begin();
    EXPECT_NE(copyName.find("conflict-copy"), std::string::npos) << copyName;
    auto copy = velto::VeltoPageFileContent::parse(copyText);
    // The copy's body is the changed text, including the line another writer added.
    EXPECT_EQ(copy.body.text(), "deleted text\ntheir line\n");
    EXPECT_EQ(copy.conflictOriginalPageID(), pageA);
    // The copy gets a page id of its own and refers to pageA only as its conflict original.
    EXPECT_NE(copy.veltoPageID(), pageA) << "the copy would take the deleted page's place";
}

// A deletion that saw no bytes of its file (it could not read it, or an earlier version deleted the page without
// noting them) proves nothing: a file that carries the page later is kept as a copy of it, never removed, whatever
// it holds. One proven by the deletion's bytes goes while it holds them, and is kept as a copy once it holds more.
TEST(PendingDeletions, FileCarryingADeletedPageGoesOnlyOnTheDeletionsProof) {
    // deletionSawTheBytes picks between a tombstone carrying the seen checksum and one without;
    // fileGoesWithoutACopy is the expected outcome.
    struct Case {
        const char *name;
        bool deletionSawTheBytes;
        bool lineAddedSince;
        bool fileGoesWithoutACopy;
        const char *folder = ""; // the folder of pages the file lies in, where its copy lies and is reported
    };
    // Of the five rows, only a proven and unchanged file is removed without a copy; every unproven
    // file is copied even when unchanged.
    const Case cases[] = {
        {"proven and unchanged", true, false, true},
        {"proven, with a line added", true, true, false},
        {"unproven and unchanged", false, false, false},
        {"unproven, with a line added", false, true, false},
        {"proven, with a line added, in a folder of pages", true, true, false, "Notes/"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder temporary;
        temporary.createFolder(".velto");
        const std::string seen = pageFileText(pageA, "deleted text\n");
        // now equals seen unless the case adds a line after the deletion.
        const std::string now = c.lineAddedSince ? seen + "their line\n" : seen;
        // The last case prefixes "Notes/", so the file and its copy lie in a subfolder.
        const std::string name = std::string(c.folder) + "deleted.md";
        temporary.writeFile(name, now);
        auto deleted =
            c.deletionSawTheBytes ? tombstoneHavingSeen(pageA, name, seen) : tombstone(pageA, version(w1, 1), name);
        // The base manifest needs only a current page; no file c.md is written.
        velto::VeltoLibraryManifest base;
        base.currentPage = record(uuid("c0"), "c.md");

        // Both proven and unproven tombstones get their file listed, because the file still
        // carries pageA.
        auto listed = manifest(base, {deleted}, temporary.path(), velto::defaultFileSystem());
        ASSERT_EQ(listed.pendingDeletionFileNames, std::vector<std::string>{name});
        std::vector<VeltoSaveConflict> kept;
        // {} leaves the default remove operation in place, and kept collects the conflict copies
        // the retry reports.
        EXPECT_TRUE(retryPendingDeletions(listed.pendingDeletionFileNames, temporary.path(), velto::defaultFileSystem(),
                                          {{pageA, deleted}}, {}, &kept)
                        .empty());

        // The folder is looked in where the file lay, since the copy is written beside it.
        auto files = pageFilesIn(temporary, c.folder);
        if (c.fileGoesWithoutACopy) {
            EXPECT_TRUE(files.empty());
            EXPECT_TRUE(kept.empty());
            continue;
        }
        ASSERT_EQ(files.size(), 1u);
        // Every non-removing case must report exactly one copy, naming pageA as the original.
        ASSERT_EQ(kept.size(), 1u) << "the copy is not reported";
        EXPECT_EQ(kept[0].originalPageID, pageA);
        const auto &[copyName, copyText] = *files.begin();
        EXPECT_NE(copyName.find("conflict-copy"), std::string::npos) << copyName;
        // The reported page's file name is folder plus copy name, so the copy is reported where it
        // actually lies.
        EXPECT_EQ(pageFileName(namingRecord(kept[0].preservedPage)), c.folder + copyName);
        // Only bodies are compared, because the copy's front matter carries a new id and a
        // conflict origin.
        EXPECT_EQ(velto::VeltoPageFileContent::parse(copyText).body.text(),
                  velto::VeltoPageFileContent::parse(now).body.text());
    }
}

TEST(PendingDeletions, ManifestListsTombstonedFilesStillHoldingTheirPage) {
    TemporaryFolder temporary;
    temporary.writeFile("a.md", pageFileText(pageA));
    // b.md carries page c0, the current page, not pageB, so pageB's tombstone for b.md lists
    // nothing.
    temporary.writeFile("b.md", pageFileText(uuid("c0")));
    temporary.createFolder(".velto"); // where the bytes of the files listed are noted
    velto::VeltoLibraryManifest base;
    base.schemaVersion = 2;
    base.currentPage = record(uuid("c0"), "b.md");
    // z.md has no file and no tombstone, yet it remains in the result because it was already
    // pending.
    base.pendingDeletionFileNames = {"z.md", "a.md"};
    auto result = manifest(base,
                           {tombstone(pageA, version(w1, 1), "a.md"), tombstone(pageB, version(w1, 1), "b.md"),
                            tombstone(uuid("d0"), version(w1, 1), "missing.md")},
                           temporary.path(), velto::defaultFileSystem());
    // The returned manifest is at schema version 3 even though the base says 2.
    EXPECT_EQ(result.schemaVersion, 3);
    EXPECT_EQ(result.currentPage, base.currentPage);
    // a.md is both already pending and found again, yet it appears once; the result is sorted,
    // a.md before z.md; missing.md has no file and is not listed.
    EXPECT_EQ(result.pendingDeletionFileNames, (std::vector<std::string>{"a.md", "z.md"}));
}

TEST(PendingDeletions, UnreadableFileAtTombstonedPathDoesNotFailTheManifest) {
    TemporaryFolder temporary;
    // \xff in the id is not valid UTF-8, so this file cannot be parsed as a page.
    temporary.writeFile("binary.md", std::string("---\nvelto:\n  id: \xff\n---\n"));
    temporary.writeFile("locked.md", pageFileText(pageB));
    FailingFileSystem fileSystem;
    // Only reads of paths containing "locked.md" are counted, and the first such read fails with
    // EACCES.
    fileSystem.countOnly({velto::FileOperation::read});
    fileSystem.countOnlyPathsContaining("locked.md");
    fileSystem.failFromOperation(1, EACCES);
    velto::VeltoLibraryManifest base;
    base.currentPage = record(uuid("c0"));
    std::vector<VeltoDeletionTombstone> tombstones{tombstone(pageA, version(w1, 1), "binary.md"),
                                                   tombstone(pageB, version(w1, 1), "locked.md")};
    auto result = manifest(base, tombstones, temporary.path(), fileSystem);
    // Checks that the injected failure was actually hit, so the empty result is not from an unread
    // file.
    EXPECT_TRUE(fileSystem.injectedFailure());
    // Neither unreadable file is listed, and no exception escapes.
    EXPECT_TRUE(result.pendingDeletionFileNames.empty());
    // A tombstone whose path leaves the folder is a metadata error, unlike a file that merely
    // cannot be read.
    EXPECT_THROW(
        manifest(base, {tombstone(pageA, version(w1, 1), "../x.md")}, temporary.path(), velto::defaultFileSystem()),
        velto::LibraryMetadataError);
}

TEST(PendingDeletions, MigratedLegacyTombstonesAreRemovedOthersStay) {
    TemporaryFolder temporary;
    auto copied = tombstone(pageA, version(w1, 1), "a.md");
    auto superseded = tombstone(pageB, version(w1, 1), "b.md");
    auto newer = tombstone(uuid("c0"), version(w1, 5), "c.md");
    auto noLongerActive = tombstone(uuid("d0"), version(w1, 1), "d.md");
    temporary.writeFile(".velto/tombstones/copied.json", copied.encode());
    temporary.writeFile(".velto/tombstones/superseded.json", superseded.encode());
    temporary.writeFile(".velto/tombstones/newer.json", newer.encode());
    temporary.writeFile(".velto/tombstones/inactive.json", noLongerActive.encode());
    // copied is represented unchanged, so it goes. pageB's representation by w2 has seen w1's
    // version 1, so the legacy one is superseded and goes. c0 is represented only at w1's version
    // 2, older than the legacy version 5, so it stays. d0 is not represented, so it stays.
    Tombstones represented{{pageA, copied},
                           {pageB, tombstone(pageB, version(w2, 1, {{w1, 1}}), "b.md")},
                           {uuid("c0"), tombstone(uuid("c0"), version(w1, 2), "c.md")}};
    removeMigratedLegacyDeletionTombstones(represented, temporary.path(), velto::defaultFileSystem());
    EXPECT_FALSE(temporary.exists(".velto/tombstones/copied.json"));
    EXPECT_FALSE(temporary.exists(".velto/tombstones/superseded.json"));
    EXPECT_TRUE(temporary.exists(".velto/tombstones/newer.json"));
    EXPECT_TRUE(temporary.exists(".velto/tombstones/inactive.json"));
}

TEST(PendingDeletions, FailedLegacyRemovalIsThrown) {
    TemporaryFolder temporary;
    auto copied = tombstone(pageA, version(w1, 1), "a.md");
    temporary.writeFile(".velto/tombstones/copied.json", copied.encode());
    FailingFileSystem fileSystem;
    fileSystem.countOnly({velto::FileOperation::remove});
    // Only the first counted remove fails; the error propagates and the legacy file is left in
    // place.
    fileSystem.failOperation(1);
    EXPECT_THROW(removeMigratedLegacyDeletionTombstones({{pageA, copied}}, temporary.path(), fileSystem),
                 velto::FileSystemError);
    EXPECT_TRUE(temporary.exists(".velto/tombstones/copied.json"));
}

// Told from the manifest's bytes, so that a save of nothing decodes no large manifest: wrong only towards looking.
TEST(PendingDeletions, ManifestBytesTellWhetherDeletionsMayBePending) {
    // A pendingDeletionFileNames key with spaces and an empty array counts as empty. A missing key
    // also means nothing pending, and only a non-empty array gives true. The same text inside a
    // string value, such as a page path, is not taken as the key.
    const std::pair<const char *, bool> cases[] = {
        {"{\"pages\": [],\n  \"pendingDeletionFileNames\" : [ \n ]\n}", false},
        {R"({"pages":[]})", false},
        {R"({"pages":[],"pendingDeletionFileNames":["a.md"]})", true},
        {R"({"pendingDeletionFileNames":[],"pages":[{"relativeFilePath":"\"pendingDeletionFileNames\":[\"x\"].md"}]})",
         false},
    };
    for (const auto &[manifest, mayList] : cases) {
        TemporaryFolder folder;
        folder.writeFile(".velto/manifest.json", manifest);
        EXPECT_EQ(VeltoPageLibrary::mayListPendingDeletions(folder.path(), velto::defaultFileSystem()), mayList)
            << manifest;
    }
}

} // namespace
