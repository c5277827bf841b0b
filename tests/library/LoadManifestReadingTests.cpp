// Reading the manifest with its failures told apart, and the path checks of records and documents.

#include "library/folder/IOObservation.h"
#include "library/folder/PageFileNaming.h"
#include "library/metadata/ManifestReading.h"

#include "LibraryTestSupport.h"
#include "LibraryTestValues.h"
#include "LoadTestSupport.h"
#include "model/LibraryErrors.h"
#include "platform/JsonCoding.h"
#include "support/RecordingFileSystem.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace {

using namespace velto::librarytesting;
using namespace velto::loadtesting;
using namespace VeltoPageLibrary;
using velto::LibraryMetadataError;
using velto::VeltoLibraryManifest;
using velto::testing::TemporaryFolder;
namespace fs = std::filesystem;

// Tests read the manifest straight from the temporary folder, and some count how many times a read
// of it happens.
class ManifestReading : public testing::Test {
protected:
    // The snapshot is taken while the binding is still in scope, so it holds the reads made by the
    // operation and none after.
    int manifestReadsOf(const std::function<void()> &operation) {
        auto observer = std::make_shared<VeltoLibraryIOObserver>();
        VeltoLibraryIOObservation::Binding binding(observer);
        operation();
        return observer->snapshot().manifestReads;
    }

    TemporaryFolder temporary;
};

TEST_F(ManifestReading, AbsentManifestIsNoneAndCountsNoRead) {
    // With no metadata folder at all, the result is empty and no read is counted.
    EXPECT_EQ(
        manifestReadsOf([&] { EXPECT_FALSE(loadManifestIfPresent(temporary.path(), velto::defaultFileSystem())); }), 0);
    temporary.createFolder(".velto");
    // A metadata folder without a manifest file is also read as no manifest, not as an error.
    EXPECT_FALSE(loadManifestIfPresent(temporary.path(), velto::defaultFileSystem()));
}

TEST_F(ManifestReading, ManifestReadsBackAndCountsOneRead) {
    auto manifest = manifestOf({record(pageA, "a.md")});
    // The manifest written is one encoded from a single record, so reading it back must give an
    // equal manifest.
    temporary.writeFile(".velto/manifest.json", manifest.encode());
    EXPECT_EQ(manifestReadsOf(
                  [&] { EXPECT_EQ(loadManifestIfPresent(temporary.path(), velto::defaultFileSystem()), manifest); }),
              1);
}

TEST_F(ManifestReading, EmptyManifestIsADecodingErrorNotAReadError) {
    // An empty file can be read, so the failure comes from decoding it, not from reading it.
    temporary.writeFile(".velto/manifest.json", "");
    EXPECT_THROW(loadManifestIfPresent(temporary.path(), velto::defaultFileSystem()), velto::JsonDecodingError);
}

TEST_F(ManifestReading, ManifestThatCannotBeReadIsAReadErrorCountedAsARead) {
    // A folder at the manifest's path cannot be read as a file: the error carries the system's
    // message and still counts as one read.
    temporary.createFolder(".velto/manifest.json");
    int reads = manifestReadsOf([&] {
        try {
            loadManifestIfPresent(temporary.path(), velto::defaultFileSystem());
            ADD_FAILURE() << "a directory read as a manifest";
        } catch (const velto::ManifestReadError &error) {
            EXPECT_EQ(std::string(error.what()), "The Velto manifest could not be read. Is a directory");
        }
    });
    EXPECT_EQ(reads, 1);
}

TEST_F(ManifestReading, NewerSchemaIsRefused) {
    // A schema version above what this code knows is refused rather than read.
    temporary.writeFile(".velto/manifest.json", "{\"schemaVersion\": 7}");
    EXPECT_THROW(loadManifestIfPresent(temporary.path(), velto::defaultFileSystem()),
                 velto::UnsupportedManifestSchemaError);
}

TEST_F(ManifestReading, RepeatedIdentifierIsReportedBeforeAnyPath) {
    // The escaping path comes before the repeated ID in the records, yet the repeated ID is what
    // is reported, so the ID check runs before any path check.
    auto manifest = manifestOf({record(pageA, "a.md"), record(pageB, "../outside.md"), record(pageA, "again.md")});
    try {
        validatePageRecords(manifest, temporary.path(), velto::defaultFileSystem());
        ADD_FAILURE() << "repeated identifier accepted";
    } catch (const velto::VeltoDocument::ValidationError &error) {
        EXPECT_EQ(error.pageID(), pageA);
        EXPECT_EQ(std::string(error.what()),
                  "The Velto document contains more than one page with ID " + pageA.uppercaseText() + ".");
    }
}

TEST_F(ManifestReading, PathsOutsideTheFolderAreRefused) {
    // In order: a path leaving the folder, a path in the metadata folder, an absolute path, and a
    // file that is not Markdown.
    for (const auto &path : {"../outside.md", ".velto/page.md", "/absolute.md", "notes.txt"}) {
        SCOPED_TRACE(path);
        auto manifest = manifestOf({record(pageA, "a.md"), record(pageB, path)});
        expectMetadataError([&] { validatePageRecords(manifest, temporary.path(), velto::defaultFileSystem()); },
                            LibraryMetadataError::Kind::unsafePagePath);
    }
}

// A file the user linked out of the folder is no damage to the metadata: the name is told apart, and only the
// page behind it is left aside by its loading.
TEST_F(ManifestReading, DerivedNamesPassAndAFileLinkedOutsideIsToldApart) {
    // A record without a path takes its file name from pageFileName.
    auto derived = record(pageA);
    auto manifest = manifestOf({derived});
    EXPECT_NO_THROW(validatePageRecords(manifest, temporary.path(), velto::defaultFileSystem()));

    TemporaryFolder outside;
    outside.writeFile("elsewhere.md", "Outside\n");
    fs::create_symlink(outside / "elsewhere.md", temporary / pageFileName(derived));
    // Records still pass with the link in place, while the name check returns the name as linked
    // out of the folder.
    EXPECT_NO_THROW(validatePageRecords(manifest, temporary.path(), velto::defaultFileSystem()));
    EXPECT_EQ(validatePageFileNames({pageFileName(derived)}, temporary.path(), velto::defaultFileSystem()),
              std::set<std::string>{pageFileName(derived)});
}

TEST_F(ManifestReading, SubfolderLinkedOutsideIsToldApartAndInsideAccepted) {
    TemporaryFolder outside;
    // "away" leads outside the folder and "alias" leads to a folder inside it; neither page.md
    // needs to exist for the check to tell them apart.
    fs::create_directory_symlink(outside.path(), temporary / "away");
    temporary.createFolder("real");
    fs::create_directory_symlink(temporary / "real", temporary / "alias");

    EXPECT_NO_THROW(
        validatePageRecords(manifestOf({record(pageA, "away/page.md")}), temporary.path(), velto::defaultFileSystem()));
    EXPECT_EQ(validatePageFileNames({"away/page.md", "alias/page.md"}, temporary.path(), velto::defaultFileSystem()),
              std::set<std::string>{"away/page.md"});
}

// A save checks every page name of a large library: the names of plain files directly in the folder are
// settled by one listing of it, and every other kind of entry must still be told apart as behind a link or
// accepted exactly as when its name is checked alone.
TEST_F(ManifestReading, ManyNamesAreCheckedAsEachAloneWithoutALookAtEveryPlainFile) {
    TemporaryFolder outside;
    outside.writeFile("elsewhere.md", "Outside\n");
    struct Case {
        const char *name;
        std::function<void(const TemporaryFolder &)> place;
        // True when the name must be in the set that validatePageFileNames returns.
        bool refused;
    };
    // The same name in composed and decomposed form: the name checked is composed, while the entry
    // on disk is made with the decomposed one.
    const std::string composedName = "Caf\u00e9.md";
    const std::string decomposedName = "Cafe\u0301.md";
    const std::vector<Case> cases = {
        {"plain.md", [](const TemporaryFolder &folder) { folder.writeFile("plain.md", "Plain\n"); }, false},
        {"folder.md", [](const TemporaryFolder &folder) { folder.createFolder("folder.md"); }, false},
        {"absent.md", [](const TemporaryFolder &) {}, false},
        {"inner-link.md",
         [](const TemporaryFolder &folder) {
             folder.writeFile("inside.md", "Inside\n");
             fs::create_symlink(folder / "inside.md", folder / "inner-link.md");
         },
         false},
        {"outer-link.md",
         [&](const TemporaryFolder &folder) { fs::create_symlink(outside / "elsewhere.md", folder / "outer-link.md"); },
         true},
        {"dangling-outer-link.md",
         [&](const TemporaryFolder &folder) {
             fs::create_symlink(outside / "later.md", folder / "dangling-outer-link.md");
         },
         true},
        {composedName.c_str(),
         [&](const TemporaryFolder &folder) { fs::create_symlink(outside / "elsewhere.md", folder / decomposedName); },
         true},
        {composedName.c_str(), [&](const TemporaryFolder &folder) { folder.writeFile(decomposedName, "Caf\n"); },
         false},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        TemporaryFolder folder;
        std::set<std::string> names{testCase.name};
        // Forty plain files directly in the folder are added to the names, so the batch check has
        // many plain files to settle.
        for (int index = 0; index < 40; ++index) {
            auto filler = "note-" + std::to_string(index) + ".md";
            folder.writeFile(filler, "Note\n");
            names.insert(filler);
        }
        testCase.place(folder);
        // Only the batch check goes through the recording file system, so the stat calls checked
        // below are its calls alone.
        velto::testing::RecordingFileSystem recording;
        bool refused = validatePageFileNames(names, folder.path(), recording).contains(testCase.name);
        EXPECT_EQ(refused, testCase.refused);
        // The same name checked alone, through the default file system, must get the same answer
        // as in the batch.
        bool refusedAlone =
            validatePageFileNames({testCase.name}, folder.path(), velto::defaultFileSystem()).contains(testCase.name);
        EXPECT_EQ(refusedAlone, testCase.refused) << "the name checked alone";
        // No filler file is looked at one by one: their names are settled by the listing of the
        // folder.
        for (const auto &looked : recording.paths(velto::FileOperation::stat)) {
            EXPECT_FALSE(looked.filename().string().starts_with("note-")) << looked;
        }
    }
}

TEST_F(ManifestReading, DocumentPathsAreCheckedLikeRecordPaths) {
    // Neither page is given a relative path, so both are checked under their derived file names.
    velto::VeltoDocument document;
    document.currentPage.id = pageA;
    document.currentPage.createdAt = at(1'767'605'400);
    velto::VeltoPage other;
    other.id = pageB;
    other.createdAt = at(1'767'605'400);
    document.pages.push_back(other);
    EXPECT_NO_THROW(validatePagePaths(document, temporary.path(), velto::defaultFileSystem()));

    // One page's path is set to leave the folder, which must make the check throw.
    document.pages[0].relativeFilePath = "../escape.md";
    EXPECT_THROW(validatePagePaths(document, temporary.path(), velto::defaultFileSystem()), LibraryMetadataError);
}

} // namespace
