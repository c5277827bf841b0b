/*
 * Exercises the folder helpers and manifest persistence on real temporary folders: finding
 * Markdown pages, listing JSON files, creating the library and metadata directories, setting aside
 * a damaged manifest, and writing and reading the manifest. A FailingFileSystem stands in for the
 * real one where a test must make a chosen operation fail. It counts only the operations named in
 * countOnly and fails the n-th of them, or every one from the n-th on. Tests that persist first
 * call createLibraryDirectories, since persist writes into the metadata directory.
 */
#include "library/folder/IOObservation.h"
#include "library/folder/LibraryFolder.h"
#include "library/metadata/ManifestPersistence.h"
#include "library/metadata/ManifestReading.h"
#include "library/metadata/WriterStates.h"

#include "LibraryTestValues.h"
#include "platform/Text.h"
#include "support/FailingFileSystem.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

using namespace velto::librarytesting;
using namespace VeltoPageLibrary;
using velto::testing::FailingFileSystem;
using velto::testing::TemporaryFolder;
namespace fs = std::filesystem;

// The page is two folders deep and its extension is upper case, so both the recursive search and
// the case-insensitive extension match are needed for a true result.
TEST(LibraryFolder, MarkdownIsFoundInSubfoldersInAnyLetterCase) {
    TemporaryFolder temporary;
    temporary.writeFile("Deep/Down/NOTE.MD", "x");
    EXPECT_TRUE(containsMarkdownFiles(temporary.path(), velto::defaultFileSystem()));
}

// Each file here is excluded for its own reason: a hidden name, the metadata folder, a hidden
// folder, or a non-Markdown extension.
TEST(LibraryFolder, HiddenMarkdownAndMetadataDoNotCount) {
    TemporaryFolder temporary;
    temporary.writeFile(".hidden.md", "x");
    temporary.writeFile(".velto/page.md", "x");
    temporary.writeFile(".Hidden/page.md", "x");
    temporary.writeFile("notes.txt", "x");
    EXPECT_FALSE(containsMarkdownFiles(temporary.path(), velto::defaultFileSystem()));
}

// The observer sees only calls made while the binding is in scope. The first call is counted even
// though the folder is missing. The second call runs after the binding is gone, so the total stays
// 1.
TEST(LibraryFolder, MissingFolderHasNoMarkdownAndEnumerationIsCounted) {
    TemporaryFolder temporary;
    auto observer = std::make_shared<VeltoLibraryIOObserver>();
    {
        VeltoLibraryIOObservation::Binding binding(observer);
        EXPECT_FALSE(containsMarkdownFiles(temporary / "Missing", velto::defaultFileSystem()));
    }
    EXPECT_FALSE(containsMarkdownFiles(temporary / "Missing", velto::defaultFileSystem()));
    EXPECT_EQ(observer->snapshot().recursiveEnumerations, 1);
}

// Matching is exact and case-sensitive: "A.JSON" is left out and the hidden ".x.json" is kept.
// Comparing whole vectors also checks the order, with ".x.json" before "a.json".
TEST(LibraryFolder, JsonFilesListsExactExtensionHiddenIncluded) {
    TemporaryFolder temporary;
    EXPECT_TRUE(jsonFiles(temporary / "Missing", velto::defaultFileSystem()).empty());
    temporary.writeFile("d/a.json", "{}");
    temporary.writeFile("d/A.JSON", "{}");
    temporary.writeFile("d/.x.json", "{}");
    temporary.writeFile("d/b.txt", "{}");
    EXPECT_EQ(jsonFiles(temporary / "d", velto::defaultFileSystem()),
              (std::vector<fs::path>{temporary / "d/.x.json", temporary / "d/a.json"}));
}

// The intermediate "New" folder does not exist yet, so creation must be recursive. The second call
// must also succeed once everything is in place.
TEST(LibraryFolder, CreatingLibraryDirectoriesMakesFolderAndMetadata) {
    TemporaryFolder temporary;
    createLibraryDirectories(temporary / "New/Pages", velto::defaultFileSystem());
    EXPECT_TRUE(fs::is_directory(temporary / "New/Pages/.velto"));
    EXPECT_NO_THROW(createLibraryDirectories(temporary / "New/Pages", velto::defaultFileSystem()));
}

// Only directory creations are counted and every one from the first on fails with EACCES. The
// error must reach the caller as FileSystemError, and no metadata folder may exist afterwards.
TEST(LibraryFolder, FailureToCreateLibraryDirectoriesIsThrown) {
    TemporaryFolder temporary;
    FailingFileSystem fileSystem;
    fileSystem.countOnly({velto::FileOperation::createDirectory});
    fileSystem.failFromOperation(1, EACCES);
    EXPECT_THROW(createLibraryDirectories(temporary / "Pages", fileSystem), velto::FileSystemError);
    EXPECT_FALSE(temporary.exists("Pages/.velto"));
}

// With no manifest at all, preservation is a no-op and must not even create the metadata folder.
TEST(LibraryFolder, PreservingManifestTwiceKeepsTwoDistinctRecoveryFiles) {
    TemporaryFolder temporary;
    EXPECT_NO_THROW(preserveCorruptManifest(temporary.path(), velto::defaultFileSystem()));
    EXPECT_FALSE(temporary.exists(".velto"));

    temporary.writeFile(".velto/manifest.json", "damaged");
    preserveCorruptManifest(temporary.path(), velto::defaultFileSystem());
    temporary.writeFile(".velto/manifest.json", "damaged again");
    preserveCorruptManifest(temporary.path(), velto::defaultFileSystem());

    // Each preservation moves the manifest away, so none is left, and the two recovery files must
    // not overwrite each other.
    EXPECT_FALSE(temporary.exists(".velto/manifest.json"));
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(temporary / ".velto")) {
        names.push_back(entry.path().filename().string());
    }
    ASSERT_EQ(names.size(), 2u);
    for (const auto &name : names) {
        EXPECT_TRUE(name.starts_with("manifest.recovery-")) << name;
        // The fixed prefix plus a fixed-length tail, all in lower case, so every recovery name has
        // the same length.
        EXPECT_EQ(name.size(), std::string("manifest.recovery-").size() + 36 + 5) << name;
        EXPECT_EQ(name, velto::text::lowercased(name));
    }
}

// Only renames are counted, and the first one fails. The damaged manifest must still be there,
// byte for byte, after the error.
TEST(LibraryFolder, FailedPreservationLeavesManifestInPlace) {
    TemporaryFolder temporary;
    temporary.writeFile(".velto/manifest.json", "damaged");
    FailingFileSystem fileSystem;
    fileSystem.countOnly({velto::FileOperation::rename});
    fileSystem.failOperation(1);
    EXPECT_THROW(preserveCorruptManifest(temporary.path(), fileSystem), velto::FileSystemError);
    EXPECT_EQ(temporary.readFile(".velto/manifest.json"), "damaged");
}

// A small manifest with one current page and one page at a nested path, shared by the persistence
// tests.
velto::VeltoLibraryManifest sampleManifest() {
    velto::VeltoLibraryManifest manifest;
    manifest.schemaVersion = 3;
    manifest.currentPage = record(uuid("a1"));
    manifest.pages = {record(uuid("b2"), "Notes/plan.md")};
    return manifest;
}

// The manifest and the rebuild's journal grow with the library; a library of a hundred thousand pages must stay
// within the bound on what is read, or it could never be loaded again.
TEST(LibraryFolder, MetadataOfAHundredThousandPagesStaysWithinTheReadBound) {
    // A thousand sampled records are measured and scaled up to a hundred thousand pages, which
    // keeps the test fast.
    constexpr int sampledPages = 1'000;
    constexpr std::size_t libraryPages = 100'000;
    velto::VeltoLibraryManifest manifest;
    for (int index = 0; index < sampledPages; ++index) {
        velto::VeltoLibraryPageRecord record;
        record.id = velto::Uuid::random();
        record.createdAt = at(1'767'605'400 + index);
        record.updatedAt = at(1'767'605'400 + 2 * index);
        record.relativeFilePath = "Projects/Notes from the meeting about the garden " + std::to_string(index) + ".md";
        record.hasContent = true;
        record.contentChecksum = "e71fa2190541574b";
        record.bodyChecksum = "ac21707b7181e01a";
        record.fileSize = 123'456;
        record.isArchived = false;
        if (index == 0) {
            manifest.currentPage = record;
        } else {
            manifest.pages.push_back(record);
        }
    }
    TemporaryFolder temporary;
    createLibraryDirectories(temporary.path(), velto::defaultFileSystem());
    persist(manifest, temporary.path(), velto::defaultFileSystem());
    // The second argument is empty, and the assertion below expects this call to leave exactly one
    // journal in the writers directory.
    persistRebuildWriterState(manifest, {}, temporary.path(), velto::defaultFileSystem());
    std::vector<fs::path> files{manifestURL(temporary.path())};
    for (const auto &journal : jsonFiles(writersDirectory(temporary.path()), velto::defaultFileSystem())) {
        files.push_back(journal);
    }
    ASSERT_EQ(files.size(), 2U);
    for (const auto &file : files) {
        // Integer division gives whole bytes per page before scaling. For example, a 300,500-byte
        // file gives 300 bytes per page and a projected 30,000,000 bytes, which must not exceed
        // largestMetadataFileBytes.
        EXPECT_LE(fs::file_size(file) / sampledPages * libraryPages, largestMetadataFileBytes) << file;
    }
}

TEST(ManifestPersistence, ManifestIsRewrittenOnlyWhenItsBytesChange) {
    TemporaryFolder temporary;
    createLibraryDirectories(temporary.path(), velto::defaultFileSystem());
    auto manifest = sampleManifest();
    persist(manifest, temporary.path(), velto::defaultFileSystem());
    EXPECT_EQ(velto::VeltoLibraryManifest::decode(temporary.readFile(".velto/manifest.json")), manifest);

    // An unchanged file identity after the same manifest is persisted again shows that no new file
    // replaced the old one.
    auto before = fileIdentity(temporary / ".velto/manifest.json");
    persist(manifest, temporary.path(), velto::defaultFileSystem());
    EXPECT_EQ(fileIdentity(temporary / ".velto/manifest.json"), before);

    // Changing any field changes the encoded bytes, so this persist must replace the file.
    manifest.pendingDeletionFileNames = {"old.md"};
    persist(manifest, temporary.path(), velto::defaultFileSystem());
    EXPECT_NE(fileIdentity(temporary / ".velto/manifest.json"), before);
    EXPECT_EQ(velto::VeltoLibraryManifest::decode(temporary.readFile(".velto/manifest.json")), manifest);
}

TEST(ManifestPersistence, FailedWriteKeepsThePreviousManifest) {
    TemporaryFolder temporary;
    createLibraryDirectories(temporary.path(), velto::defaultFileSystem());
    auto manifest = sampleManifest();
    persist(manifest, temporary.path(), velto::defaultFileSystem());
    auto previous = temporary.readFile(".velto/manifest.json");
    manifest.pages.clear();
    // Step n fails the n-th counted write, fsync or rename. The loop ends at the first step where
    // no failure was injected, which means every operation of a save has been tried as the failing
    // one.
    for (std::size_t step = 1;; ++step) {
        FailingFileSystem fileSystem;
        fileSystem.countOnly({velto::FileOperation::write, velto::FileOperation::fsync, velto::FileOperation::rename});
        fileSystem.failOperation(step);
        try {
            persist(manifest, temporary.path(), fileSystem);
        } catch (const velto::FileSystemError &) {
        }
        if (!fileSystem.injectedFailure()) {
            break;
        }
        // Before the rename the old bytes stay; from the rename on the new ones are in place.
        auto now = temporary.readFile(".velto/manifest.json");
        EXPECT_TRUE(now == previous || now == manifest.encode()) << "step " << step;
        // Restores the sample manifest so the next step starts again from the previous bytes.
        persist(sampleManifest(), temporary.path(), velto::defaultFileSystem());
    }
}

// A save keeps the manifest it wrote for the next read; that read must still give what the file holds: the
// value as decoded (a fraction of a second dropped), and another writer's bytes, even of the same length, or
// the old bytes after a failed write.
TEST(ManifestPersistence, AManifestReadAfterAWriteIsWhatTheFileHolds) {
    TemporaryFolder temporary;
    createLibraryDirectories(temporary.path(), velto::defaultFileSystem());
    auto written = sampleManifest();
    written.currentPage.updatedAt = at(1'767'605'400) + std::chrono::milliseconds(250);
    auto other = written;
    other.pages[0].relativeFilePath = "Notes/plot.md";
    // Both encodings have the same length, so a read cannot tell another writer's bytes from its
    // own by size alone.
    ASSERT_EQ(other.encode().size(), written.encode().size());
    FailingFileSystem failing;
    // No operations are selected with countOnly, so every operation from the first on fails. The
    // persistFailing step therefore writes nothing new.
    failing.failFromOperation(1);

    // persist saves through the library, writeByHand replaces the file behind the library's back,
    // and persistFailing is a save that throws.
    enum class Step { persist, writeByHand, persistFailing };
    const std::pair<Step, const velto::VeltoLibraryManifest *> steps[] = {
        {Step::persist, &written},      {Step::writeByHand, &other}, {Step::persist, &written},
        {Step::persistFailing, &other}, {Step::persist, &other},     {Step::writeByHand, &written},
    };
    for (const auto &[step, manifest] : steps) {
        if (step == Step::persist) {
            persist(*manifest, temporary.path(), velto::defaultFileSystem());
        } else if (step == Step::writeByHand) {
            temporary.writeFile(".velto/manifest.json", manifest->encode());
        } else {
            EXPECT_ANY_THROW(persist(*manifest, temporary.path(), failing));
        }
        auto bytes = temporary.readFile(".velto/manifest.json");
        auto read = loadManifestIfPresent(temporary.path(), velto::defaultFileSystem());
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->encode(), bytes);
        // The written time carried 250 ms, but every read must give the whole second.
        EXPECT_EQ(read->currentPage.updatedAt, at(1'767'605'400));
        EXPECT_EQ(read->pages, velto::VeltoLibraryManifest::decode(bytes).pages);
    }
}

// The checkpoint is expected to be absent even for a freshly made folder.
TEST(ManifestPersistence, LinuxHasNoReconciliationCheckpoint) {
    TemporaryFolder temporary;
    EXPECT_EQ(currentReconciliationCheckpoint(temporary.path()), std::nullopt);
}

} // namespace
