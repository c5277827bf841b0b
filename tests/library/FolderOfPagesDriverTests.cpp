// A folder of pages another program changed (its permissions, or the folder itself replaced by an empty one), or a
// folder made at an archived page's name, met from
// outside through the driver as the user Velto serves (root's right to ignore permissions dropped): one such folder is
// its own pages' trouble, never the whole library's. Found by the torture test (tests/tools/torture,
// regression-seeds.txt: seeds 1055 and 1054 for a folder made 0000, 100 and 1006 for a recovery beside a folder made
// 0555, 1007 for a folder replaced by an empty one, 700007 for a folder at an archived page's name).

#include "LibraryTestSupport.h"
#include "platform/JsonCoding.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using velto::Json;
using velto::testing::TemporaryFolder;

struct Run {
    int exitStatus = -1;
    Json output;
};

bool hasSetpriv() {
    return ::access("/usr/bin/setpriv", X_OK) == 0 || ::access("/bin/setpriv", X_OK) == 0;
}

/// Runs the driver as its owner without root's right to read and write whatever the permissions say.
Run runAsOwner(std::vector<std::string> arguments, const std::string &input = "") {
    std::vector<std::string> launcher;
    if (::geteuid() == 0) {
        launcher = {"setpriv", "--bounding-set=-dac_override,-dac_read_search", "--"};
    }
    auto driven = velto::librarytesting::runDriverThrough(launcher, std::move(arguments), input);
    Run run{driven.exitStatus, {}};
    try {
        run.output = velto::decodeJSON(driven.output.substr(0, driven.output.find('\n')));
    } catch (const std::exception &) {
    }
    return run;
}

std::string idOf(const Json &loaded, const std::string &relativePath) {
    for (const auto &page : loaded.value("pages", Json::array())) {
        if (page.value("relativeFilePath", "") == relativePath) {
            return page.value("id", "");
        }
    }
    return "";
}

bool names(const Json &loaded, const std::string &relativePath) {
    for (const auto &file : loaded.value("unreadableFiles", Json::array())) {
        if (file.value("relativePath", "") == relativePath) {
            return true;
        }
    }
    return false;
}

/// A library of "keep.md" beside "Notes/note.md", loaded once so that both are recorded pages.
void makeLibrary(const TemporaryFolder &scratch) {
    scratch.writeFile("Pages/keep.md", "Keep\nkept line\n");
    scratch.writeFile("Pages/Notes/note.md", "Note\nnoted line\n");
    auto first = runAsOwner({"write", (scratch / "Pages").string()}, "{}");
    ASSERT_EQ(first.exitStatus, 0) << first.output.dump();
}

// `chmod 000 Notes`: nothing in the folder can be found or read. Before, every load failed ("corrupt: Permission
// denied") and so did every save; now the page in it is held aside and its file named, the other page loads and
// saves, and once the folder is opened again its page is there as it was.
TEST(FolderOfPagesDriver, AFolderMadeUnreadableHoldsOnlyItsOwnPagesAside) {
    if (::geteuid() == 0 && !hasSetpriv()) {
        GTEST_SKIP() << "running as root without setpriv to load as the folder's owner";
    }
    TemporaryFolder scratch;
    makeLibrary(scratch);
    const fs::path pages = scratch / "Pages";
    fs::permissions(pages / "Notes", fs::perms::none);

    auto loaded = runAsOwner({"load", pages.string()});
    ASSERT_EQ(loaded.output.value("outcome", ""), "loaded") << loaded.output.dump();
    EXPECT_TRUE(names(loaded.output, "Notes/note.md")) << loaded.output.dump();
    const std::string keepID = idOf(loaded.output, "keep.md");
    ASSERT_FALSE(keepID.empty()) << loaded.output.dump();
    Json edit = {{"setText", {{keepID, "Keep\nkept line\ntyped line\n"}}}};
    auto saved = runAsOwner({"write", pages.string()}, edit.dump());
    EXPECT_EQ(saved.exitStatus, 0) << saved.output.dump();

    fs::permissions(pages / "Notes", fs::perms::owner_all);
    EXPECT_EQ(scratch.readFile("Pages/keep.md").find("typed line") != std::string::npos, true);
    EXPECT_NE(scratch.readFile("Pages/Notes/note.md").find("noted line"), std::string::npos);
    auto again = runAsOwner({"load", pages.string()});
    ASSERT_EQ(again.output.value("outcome", ""), "loaded") << again.output.dump();
    EXPECT_FALSE(idOf(again.output, "Notes/note.md").empty()) << again.output.dump();
}

// `chmod 555 Notes` and a recovery ("Preserve and Continue"), which writes every page anew: before, it failed as a
// whole ("Saving …/Notes/note.md: Permission denied") and the library stayed closed; now only that page is left as
// its file holds it, the recovery goes through and the library loads with both pages.
TEST(FolderOfPagesDriver, ARecoveryBesideAFolderThatRefusesChangesGoesThrough) {
    if (::geteuid() == 0 && !hasSetpriv()) {
        GTEST_SKIP() << "running as root without setpriv to recover as the folder's owner";
    }
    TemporaryFolder scratch;
    makeLibrary(scratch);
    const fs::path pages = scratch / "Pages";
    const std::string noteBefore = scratch.readFile("Pages/Notes/note.md");
    fs::permissions(pages / "Notes", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);

    auto recovered = runAsOwner({"recover", pages.string()});
    EXPECT_EQ(recovered.exitStatus, 0) << recovered.output.dump();
    EXPECT_EQ(scratch.readFile("Pages/Notes/note.md"), noteBefore);
    auto loaded = runAsOwner({"load", pages.string()});
    ASSERT_EQ(loaded.output.value("outcome", ""), "loaded") << loaded.output.dump();
    EXPECT_FALSE(idOf(loaded.output, "keep.md").empty()) << loaded.output.dump();
    EXPECT_FALSE(idOf(loaded.output, "Notes/note.md").empty()) << loaded.output.dump();
    fs::permissions(pages / "Notes", fs::perms::owner_all);
}

// A sync client or the user moves the folder Notes away and leaves an empty one (or anything else) at its name. Before,
// every load and every save failed for ten seconds ("…is missing. Velto looks for it again in a moment…"): the whole
// library closed. Now the page whose file went is held aside while the missing-file rule waits, the other page loads
// and saves; once the folder is back, so is its page, with its words.
TEST(FolderOfPagesDriver, AFolderReplacedByAnEmptyOneHoldsOnlyItsOwnPagesAside) {
    TemporaryFolder scratch;
    makeLibrary(scratch);
    const fs::path pages = scratch / "Pages";
    fs::rename(pages / "Notes", scratch / "Notes moved away");
    fs::create_directory(pages / "Notes");

    auto loaded = runAsOwner({"load", pages.string()});
    ASSERT_EQ(loaded.output.value("outcome", ""), "loaded") << loaded.output.dump();
    const std::string keepID = idOf(loaded.output, "keep.md");
    ASSERT_FALSE(keepID.empty()) << loaded.output.dump();
    Json edit = {{"setText", {{keepID, "Keep\nkept line\ntyped line\n"}}}};
    auto saved = runAsOwner({"write", pages.string()}, edit.dump());
    EXPECT_EQ(saved.exitStatus, 0) << saved.output.dump();
    EXPECT_NE(scratch.readFile("Pages/keep.md").find("typed line"), std::string::npos);

    fs::remove(pages / "Notes");
    fs::rename(scratch / "Notes moved away", pages / "Notes");
    auto again = runAsOwner({"load", pages.string()});
    ASSERT_EQ(again.output.value("outcome", ""), "loaded") << again.output.dump();
    EXPECT_FALSE(idOf(again.output, "Notes/note.md").empty()) << again.output.dump();
    EXPECT_NE(scratch.readFile("Pages/Notes/note.md").find("noted line"), std::string::npos);
}

// `rm old.md; mkdir old.md` where an archived page's file was. The load trusts an archived page's recorded summary and
// never opens its file, so before, the folder was named nowhere; now it is named as at an active page's name, and the
// other page still saves.
TEST(FolderOfPagesDriver, AFolderAtAnArchivedPagesNameIsNamed) {
    TemporaryFolder scratch;
    makeLibrary(scratch);
    const fs::path pages = scratch / "Pages";
    auto first = runAsOwner({"load", pages.string()});
    const std::string keepID = idOf(first.output, "keep.md");
    const std::string noteID = idOf(first.output, "Notes/note.md");
    ASSERT_FALSE(noteID.empty()) << first.output.dump();
    auto archived = runAsOwner({"write", pages.string()}, Json({{"archive", {noteID}}}).dump());
    ASSERT_EQ(archived.exitStatus, 0) << archived.output.dump();
    fs::rename(pages / "Notes" / "note.md", scratch / "note set aside.md");
    fs::create_directory(pages / "Notes" / "note.md");

    auto loaded = runAsOwner({"load", pages.string()});
    ASSERT_EQ(loaded.output.value("outcome", ""), "loaded") << loaded.output.dump();
    EXPECT_TRUE(names(loaded.output, "Notes/note.md")) << loaded.output.dump();
    Json edit = {{"setText", {{keepID, "Keep\nkept line\ntyped line\n"}}}};
    EXPECT_EQ(runAsOwner({"write", pages.string()}, edit.dump()).exitStatus, 0);
    EXPECT_NE(scratch.readFile("Pages/keep.md").find("typed line"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(pages / "Notes" / "note.md"));
}

// `mv Notes elsewhere; mkfifo Notes` beside a folder made 0000: the folder that cannot be listed stops the discovery,
// so the missing-file rule never saw the pages of Notes go, and their loading failed the whole library ("The page file
// “note.md” is unavailable"). Now they are held aside as the rule's wait holds them, and the rest loads (seed 9200304
// of a ten-minute run of the torture test).
TEST(FolderOfPagesDriver, AFolderOfPagesReplacedBesideAFolderThatCannotBeListedHoldsItsPagesAside) {
    if (::geteuid() == 0 && !hasSetpriv()) {
        GTEST_SKIP() << "running as root without setpriv to load as the folder's owner";
    }
    TemporaryFolder scratch;
    makeLibrary(scratch);
    const fs::path pages = scratch / "Pages";
    fs::rename(pages / "Notes", scratch / "Notes moved away");
    ASSERT_EQ(::mkfifo((pages / "Notes").c_str(), 0600), 0);
    fs::create_directory(pages / "Shut");
    fs::permissions(pages / "Shut", fs::perms::none);

    auto loaded = runAsOwner({"load", pages.string()});
    fs::permissions(pages / "Shut", fs::perms::owner_all);
    ASSERT_EQ(loaded.output.value("outcome", ""), "loaded") << loaded.output.dump();
    EXPECT_FALSE(idOf(loaded.output, "keep.md").empty()) << loaded.output.dump();
}

/// An archived page, and what another program made at its name, while the folder Notes cannot be listed.
struct ArchivedBesideAnUnlistedFolderCase {
    const char *name;
    const char *archivedPage;
    std::function<void(const fs::path &pages)> atItsName;
};

const ArchivedBesideAnUnlistedFolderCase archivedBesideAnUnlistedFolderCases[] = {
    // Its file lies in the folder: the look at it is refused (seed 9000320 of a ten-minute run).
    {"ItsFileInThatFolder", "Notes/note.md", [](const fs::path &) {}},
    // A folder made at its name beside it (seed 9000000's run, a socket there).
    {"AFolderAtItsNameBesideIt", "keep.md",
     [](const fs::path &pages) {
         fs::remove(pages / "keep.md");
         fs::create_directory(pages / "keep.md");
     }},
};

void PrintTo(const ArchivedBesideAnUnlistedFolderCase &c, std::ostream *out) {
    *out << c.name;
}

class ArchivedPageBesideAFolderThatCannotBeListed
    : public ::testing::TestWithParam<ArchivedBesideAnUnlistedFolderCase> {};

// `chmod 000 Notes` stops the listing of the Pages folder, and the load keeps the records as they are: each active
// page's loading names its own file, but an archived page's file is never read, so nothing at its name was named.
TEST_P(ArchivedPageBesideAFolderThatCannotBeListed, IsNamed) {
    if (::geteuid() == 0 && !hasSetpriv()) {
        GTEST_SKIP() << "running as root without setpriv to load as the folder's owner";
    }
    const ArchivedBesideAnUnlistedFolderCase &c = GetParam();
    TemporaryFolder scratch;
    makeLibrary(scratch);
    const fs::path pages = scratch / "Pages";
    const std::string archivedID = idOf(runAsOwner({"load", pages.string()}).output, c.archivedPage);
    ASSERT_FALSE(archivedID.empty());
    ASSERT_EQ(runAsOwner({"write", pages.string()}, Json({{"archive", {archivedID}}}).dump()).exitStatus, 0);
    c.atItsName(pages);
    fs::permissions(pages / "Notes", fs::perms::none);

    auto loaded = runAsOwner({"load", pages.string()});
    fs::permissions(pages / "Notes", fs::perms::owner_all);
    ASSERT_EQ(loaded.output.value("outcome", ""), "loaded") << loaded.output.dump();
    EXPECT_TRUE(names(loaded.output, c.archivedPage)) << loaded.output.dump();
}

INSTANTIATE_TEST_SUITE_P(Cases, ArchivedPageBesideAFolderThatCannotBeListed,
                         ::testing::ValuesIn(archivedBesideAnUnlistedFolderCases),
                         [](const ::testing::TestParamInfo<ArchivedBesideAnUnlistedFolderCase> &info) {
                             return info.param.name;
                         });

// An archived page's file made 0000 by its owner, and the library copied to a new Pages folder: the copy, which reads
// every archived page whole, failed as a whole ("could not be read. Permission denied"); now it holds that page aside
// as the load holds an active page it cannot read, and copies every other page. Found by the torture test (seed 4 of
// its test run, with every action).
TEST(FolderOfPagesDriver, ACopyBesideAnArchivedPageThatCannotBeReadGoesThrough) {
    if (::geteuid() == 0 && !hasSetpriv()) {
        GTEST_SKIP() << "running as root without setpriv to copy as the folder's owner";
    }
    TemporaryFolder scratch;
    makeLibrary(scratch);
    const fs::path pages = scratch / "Pages";
    auto first = runAsOwner({"load", pages.string()});
    const std::string noteID = idOf(first.output, "Notes/note.md");
    ASSERT_FALSE(noteID.empty()) << first.output.dump();
    ASSERT_EQ(runAsOwner({"write", pages.string()}, Json({{"archive", {noteID}}}).dump()).exitStatus, 0);
    fs::permissions(pages / "Notes" / "note.md", fs::perms::none);
    fs::create_directory(scratch / "Copy");

    auto copied = runAsOwner({"copy", pages.string(), (scratch / "Copy").string()});
    fs::permissions(pages / "Notes" / "note.md", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(copied.exitStatus, 0) << copied.output.dump();
    EXPECT_EQ(scratch.readFile("Pages/Notes/note.md").find("noted line") != std::string::npos, true);
    bool keptLineCopied = false;
    for (const auto &entry : fs::recursive_directory_iterator(scratch / "Copy")) {
        if (entry.is_regular_file() && entry.path().extension() == ".md" &&
            scratch.readFile(fs::relative(entry.path(), scratch.path())).find("kept line") != std::string::npos) {
            keptLineCopied = true;
        }
    }
    EXPECT_TRUE(keptLineCopied);
}

/// A way the emptied page's file may not go, and the step that takes it back.
struct UnremovableFileCase {
    const char *name;
    std::function<std::function<void()>(const fs::path &pages)> refuseRemoval;
};

const UnremovableFileCase unremovableFileCases[] = {
    // `chmod 555 Notes` (seed 1006 of the torture test's run, with every action).
    {"FolderRefusesChanges",
     [](const fs::path &pages) -> std::function<void()> {
         fs::permissions(pages / "Notes", fs::perms::owner_read | fs::perms::owner_exec);
         return [pages] { fs::permissions(pages / "Notes", fs::perms::owner_all); };
     }},
    // `exec 3>>Notes/note.md` in a shell (seeds 9000014 and 9000203 of a ten-minute run).
    {"AnotherProgramHoldsItOpenForWriting",
     [](const fs::path &pages) -> std::function<void()> {
         int held = ::open((pages / "Notes" / "note.md").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
         EXPECT_GE(held, 0);
         return [held] { ::close(held); };
     }},
};

void PrintTo(const UnremovableFileCase &c, std::ostream *out) {
    *out << c.name;
}

class EmptyingAPageWhoseFileMayNotGo : public ::testing::TestWithParam<UnremovableFileCase> {};

// A save that empties the page in Notes and types into another, while the emptied page's file may not go: the whole
// save failed at it ("Removing …/Notes/note.md: Permission denied", or "Another program has the file … open for
// writing"), the other page's typing with it. Now that file stays, as one another writer changed does, and the rest
// is saved.
TEST_P(EmptyingAPageWhoseFileMayNotGo, SavesTheRest) {
    if (::geteuid() == 0 && !hasSetpriv()) {
        GTEST_SKIP() << "running as root without setpriv to save as the folder's owner";
    }
    TemporaryFolder scratch;
    makeLibrary(scratch);
    const fs::path pages = scratch / "Pages";
    auto first = runAsOwner({"load", pages.string()});
    const std::string keepID = idOf(first.output, "keep.md");
    const std::string noteID = idOf(first.output, "Notes/note.md");
    ASSERT_FALSE(noteID.empty()) << first.output.dump();
    auto undo = GetParam().refuseRemoval(pages);

    Json edit = {{"setText", {{keepID, "Keep\nkept line\ntyped line\n"}, {noteID, ""}}}};
    auto saved = runAsOwner({"write", pages.string()}, edit.dump());
    undo();
    EXPECT_TRUE(saved.exitStatus == 0 || saved.exitStatus == 1) << saved.output.dump();
    EXPECT_NE(scratch.readFile("Pages/keep.md").find("typed line"), std::string::npos);
    EXPECT_NE(scratch.readFile("Pages/Notes/note.md").find("noted line"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, EmptyingAPageWhoseFileMayNotGo, ::testing::ValuesIn(unremovableFileCases),
                         [](const ::testing::TestParamInfo<UnremovableFileCase> &info) { return info.param.name; });

// A page deleted while another program held its file open for writing (so the file stays, its deletion pending), then
// its folder made 0000, then another page deleted: that save looked at the first page's file, could not, and failed
// as a whole ("Reading the status of …/Notes/note.md: Permission denied"). Now the pending deletion waits, and the save
// goes through. Found by the torture test (seed 900096 of its long run on this branch, --replay
// two-writers#5719020580774094503,chmod#7950599354134511549,delete#5441321887754259175).
TEST(FolderOfPagesDriver, ADeletingSaveBesideAFolderMadeUnreadableGoesThrough) {
    if (::geteuid() == 0 && !hasSetpriv()) {
        GTEST_SKIP() << "running as root without setpriv to save as the folder's owner";
    }
    TemporaryFolder scratch;
    makeLibrary(scratch);
    scratch.writeFile("Pages/other.md", "Other\nother line\n");
    const fs::path pages = scratch / "Pages";
    ASSERT_EQ(runAsOwner({"write", pages.string()}, "{}").exitStatus, 0);
    auto first = runAsOwner({"load", pages.string()});
    const std::string noteID = idOf(first.output, "Notes/note.md");
    const std::string otherID = idOf(first.output, "other.md");
    ASSERT_FALSE(noteID.empty() || otherID.empty()) << first.output.dump();
    int held = ::open((pages / "Notes" / "note.md").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(held, 0);
    EXPECT_EQ(runAsOwner({"write", pages.string()}, Json({{"delete", {noteID}}}).dump()).exitStatus, 0);
    ::close(held);
    fs::permissions(pages / "Notes", fs::perms::none);

    auto deleted = runAsOwner({"write", pages.string()}, Json({{"delete", {otherID}}}).dump());
    fs::permissions(pages / "Notes", fs::perms::owner_all);
    EXPECT_TRUE(deleted.exitStatus == 0 || deleted.exitStatus == 1) << deleted.output.dump();
    EXPECT_NE(scratch.readFile("Pages/keep.md").find("kept line"), std::string::npos);
}

} // namespace
