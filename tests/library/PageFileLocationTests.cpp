/*
 * Checks how pageURL turns a page name from the library's metadata into a path inside the Pages
 * folder, and which names it refuses. A name that is accepted comes back under the folder's
 * canonical path. A refused name throws LibraryMetadataError of kind unsafePagePath, and isRefused
 * checks both the kind and the message. Links are followed only as far as deciding whether the
 * path stays inside the folder. A name in the other Unicode form finds the entry that is already
 * on disk.
 */
#include "library/folder/PageFileLocation.h"

#include "model/LibraryErrors.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using velto::LibraryMetadataError;
using velto::testing::TemporaryFolder;
using VeltoPageLibrary::pageURL;
namespace fs = std::filesystem;

// Returns true only for the one refusal error. Any other exception leaves the test uncaught, and
// an accepted name counts as not refused.
bool isRefused(const std::string &name, const fs::path &folder) {
    try {
        pageURL(name, folder, velto::defaultFileSystem());
        return false;
    } catch (const LibraryMetadataError &error) {
        EXPECT_EQ(error.kind(), LibraryMetadataError::Kind::unsafePagePath);
        EXPECT_STREQ(error.what(), "Velto metadata contains a page path outside the selected Pages folder.");
        return true;
    }
}

class PageFileLocation : public testing::Test {
protected:
    // The fixture builds the folder first so that root can be resolved from it. Every expected
    // path is built from root, because pageURL answers with resolved paths.
    PageFileLocation()
        : folder(temporary.createFolder("Pages"))
        , root(fs::canonical(folder)) {}

    TemporaryFolder temporary;
    fs::path folder;
    fs::path root; // the folder with the temporary directory's own links resolved
};

TEST_F(PageFileLocation, NamesThatAreNotManagedAreRefused) {
    // Each name breaks one rule: an absolute path, a non-".md" extension, a doubled slash, a "."
    // or ".." segment, a name leading above the folder, or a name under ".velto".
    for (const char *name : {"/etc/passwd.md", "a.txt", "a//b.md", "./a.md", "x/../a.md", "../a.md", ".velto/a.md"}) {
        EXPECT_TRUE(isRefused(name, folder)) << name;
    }
}

TEST_F(PageFileLocation, PagesInTheFolderAndItsSubfoldersAreAccepted) {
    EXPECT_EQ(pageURL("a.md", folder, velto::defaultFileSystem()), root / "a.md");
    temporary.createFolder("Pages/Notes");
    // The extension check ignores case, so ".MD" is accepted.
    EXPECT_EQ(pageURL("Notes/plan.MD", folder, velto::defaultFileSystem()), root / "Notes/plan.MD");
    // A subfolder that does not exist yet lies inside too.
    EXPECT_EQ(pageURL("Later/plan.md", folder, velto::defaultFileSystem()), root / "Later/plan.md");
}

// The name is plain, yet the folder it passes through is a link to a folder beside Pages, so the
// real path lies outside.
TEST_F(PageFileLocation, SubfolderLinkingOutsideIsRefused) {
    auto outside = temporary.createFolder("Outside");
    fs::create_directory_symlink(outside, folder / "Escape");
    EXPECT_TRUE(isRefused("Escape/a.md", folder));
}

TEST_F(PageFileLocation, SubfolderLinkingInsideIsAccepted) {
    temporary.createFolder("Pages/Real");
    fs::create_directory_symlink(folder / "Real", folder / "Alias");
    // For a folder link inside, the answer is the link's target, "Real", not the link's own name.
    EXPECT_EQ(pageURL("Alias/a.md", folder, velto::defaultFileSystem()), root / "Real/a.md");
}

TEST_F(PageFileLocation, PageFileLinkingOutsideIsRefusedAndLinkingInsideKeepsItsLinkPath) {
    auto outside = temporary.writeFile("Outside/secret.md", "x");
    fs::create_symlink(outside, folder / "escape.md");
    EXPECT_TRUE(isRefused("escape.md", folder));

    temporary.writeFile("Pages/real.md", "x");
    fs::create_symlink("real.md", folder / "alias.md");
    // A file link inside keeps its own name in the answer, unlike the folder link above.
    EXPECT_EQ(pageURL("alias.md", folder, velto::defaultFileSystem()), root / "alias.md");
}

TEST_F(PageFileLocation, DanglingLinksLeadingOutsideAreRefused) {
    // Neither target exists yet: a write through either would create a file outside the folder.
    fs::create_symlink(temporary / "Outside/new.md", folder / "later.md");
    EXPECT_TRUE(isRefused("later.md", folder));
    fs::create_directory_symlink(temporary / "Outside/NewFolder", folder / "LaterFolder");
    EXPECT_TRUE(isRefused("LaterFolder/a.md", folder));
    fs::create_symlink("../../Outside/x.md", folder / "relative.md");
    EXPECT_TRUE(isRefused("relative.md", folder));
}

TEST_F(PageFileLocation, DanglingLinkInsideTheFolderIsAccepted) {
    fs::create_symlink("future.md", folder / "link.md");
    EXPECT_EQ(pageURL("link.md", folder, velto::defaultFileSystem()), root / "link.md");
}

// Two links point at each other, so resolving them never ends; the call must still return.
TEST_F(PageFileLocation, LinkLoopDoesNotHang) {
    fs::create_symlink("loop-b.md", folder / "loop-a.md");
    fs::create_symlink("loop-a.md", folder / "loop-b.md");
    // Like a dangling link inside the folder: the path is the link's own, and reading it fails later.
    EXPECT_EQ(pageURL("loop-a.md", folder, velto::defaultFileSystem()), root / "loop-a.md");
}

TEST_F(PageFileLocation, FolderReachedThroughALinkWorks) {
    fs::create_directory_symlink(folder, temporary / "PagesLink");
    // The folder is given through a link, yet the answer is still under the canonical root.
    EXPECT_EQ(pageURL("a.md", temporary / "PagesLink", velto::defaultFileSystem()), root / "a.md");
}

// "é" as one code point, and as "e" followed by a combining acute accent.
const std::string composedCafe = "caf\xc3\xa9";
const std::string decomposedCafe = "cafe\xcc\x81";

// The name in the metadata is composed, while the entry on disk is decomposed. The answer is the
// entry that exists, not a second file beside it.
TEST_F(PageFileLocation, NameInTheOtherUnicodeFormFindsTheEntryThatIsThere) {
    temporary.writeFile("Pages/" + decomposedCafe + ".md", "x");
    EXPECT_EQ(pageURL(composedCafe + ".md", folder, velto::defaultFileSystem()), root / (decomposedCafe + ".md"));
    EXPECT_EQ(pageURL(decomposedCafe + ".md", folder, velto::defaultFileSystem()), root / (decomposedCafe + ".md"));

    // Matching applies to each part of the path, here to a folder.
    temporary.writeFile("Pages/" + decomposedCafe + "/notes.md", "x");
    EXPECT_EQ(pageURL(composedCafe + "/notes.md", folder, velto::defaultFileSystem()),
              root / decomposedCafe / "notes.md");
    // A file not yet there goes into the folder that is.
    EXPECT_EQ(pageURL(composedCafe + "/new.md", folder, velto::defaultFileSystem()), root / decomposedCafe / "new.md");
}

TEST_F(PageFileLocation, PlainNameFindsTheEntrySpelledWithACharacterThatDecomposesToIt) {
    const std::string kelvinSign = "\xe2\x84\xaa"; // canonically the letter "K"
    temporary.writeFile("Pages/" + kelvinSign + "elvin.md", "x");
    EXPECT_EQ(pageURL("Kelvin.md", folder, velto::defaultFileSystem()), root / (kelvinSign + "elvin.md"));
    // The Kelvin sign decomposes to a capital "K" only, so "kelvin.md" matches nothing and comes
    // back as written.
    EXPECT_EQ(pageURL("kelvin.md", folder, velto::defaultFileSystem()), root / "kelvin.md");
}

// When both forms exist, the entry spelled exactly as asked wins over the one that is only equal
// in Unicode.
TEST_F(PageFileLocation, ExactNameWinsAndNothingEqualLeavesTheNameAsWritten) {
    temporary.writeFile("Pages/" + decomposedCafe + ".md", "x");
    temporary.writeFile("Pages/" + composedCafe + ".md", "x");
    EXPECT_EQ(pageURL(composedCafe + ".md", folder, velto::defaultFileSystem()), root / (composedCafe + ".md"));
    EXPECT_EQ(pageURL("other-" + composedCafe + ".md", folder, velto::defaultFileSystem()),
              root / ("other-" + composedCafe + ".md"));
}

// The Latin-1 entry cannot be read as UTF-8, so it is never compared, and the composed name is
// returned as written.
TEST_F(PageFileLocation, EntriesWhoseNamesAreNotUTF8NeverMatch) {
    temporary.writeFile("Pages/caf\xe9.md", "x"); // Latin-1, as another system may have written it
    EXPECT_EQ(pageURL(composedCafe + ".md", folder, velto::defaultFileSystem()), root / (composedCafe + ".md"));
}

// Finding an entry through the other Unicode form does not skip the outside check, both for a file
// link and for a folder link.
TEST_F(PageFileLocation, EntryInTheOtherUnicodeFormLinkingOutsideIsRefused) {
    auto outside = temporary.writeFile("Outside/secret.md", "x");
    fs::create_symlink(outside, folder / (decomposedCafe + ".md"));
    EXPECT_TRUE(isRefused(composedCafe + ".md", folder));

    fs::create_directory_symlink(temporary / "Outside", folder / ("Re\xcc\x81sume\xcc\x81"));
    EXPECT_TRUE(isRefused("R\xc3\xa9sum\xc3\xa9/secret.md", folder));
}

} // namespace
