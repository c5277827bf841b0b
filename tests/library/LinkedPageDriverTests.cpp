// A page's file or its folder linked out of the Pages folder or round in a loop, as another process meets it: the
// driver's load, save and recovery go through, every typed line is in a file of the folder, nothing is written
// through the link, and the page comes back once the link goes.

#include "DriverTestSupport.h"

#include "library/load/PassedOverEntries.h"
#include "platform/JsonCoding.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using velto::Json;
using velto::drivertesting::driver;
using velto::drivertesting::fileBytes;
using velto::drivertesting::someFileBelowHolds;
using velto::reliabilitytesting::DriverProcess;
using velto::testing::TemporaryFolder;

const Json *pageAt(const Json &loaded, const std::string &relativePath) {
    for (const auto &page : loaded.at("pages")) {
        if (page.at("relativeFilePath") == relativePath) {
            return &page;
        }
    }
    return nullptr;
}

std::map<std::string, std::string> unreadableFiles(const Json &loaded) {
    std::map<std::string, std::string> named;
    for (const auto &file : loaded.value("unreadableFiles", Json::array())) {
        named[file.at("relativePath").get<std::string>()] = file.at("reason").get<std::string>();
    }
    return named;
}

/// Where the link that replaces the entry leads.
enum class LinkTarget {
    movedEntry, ///< the entry, moved into Sync
    nothing,    ///< a name in Sync where nothing is
    loop,       ///< the link itself
};

struct LinkCase {
    const char *name;
    const char *pagePath;
    const char *entry; // the file or its folder, which moves into Sync and is replaced by a link
    LinkTarget target;
    const char *reason;
};

const LinkCase linkCases[] = {
    {"file linked out", "linked.md", "linked.md", LinkTarget::movedEntry,
     "It is a symbolic link to a place outside the Pages folder."},
    {"file linked out to nothing", "linked.md", "linked.md", LinkTarget::nothing,
     "It is a symbolic link to a file that isn’t there, outside the Pages folder."},
    {"file in a loop", "linked.md", "linked.md", LinkTarget::loop, "It is a symbolic link that leads round in a loop."},
    {"folder linked out", "notes/linked.md", "notes", LinkTarget::movedEntry,
     "It lies in a folder that is a symbolic link to a place outside the Pages folder."},
    {"folder in a loop", "notes/linked.md", "notes", LinkTarget::loop,
     "It lies in a folder that is a symbolic link leading round in a loop."},
};

/// A Pages folder of "keep.md" and the page's file, adopted by a first load, and "Sync" beside it.
struct LinkedLibrary {
    explicit LinkedLibrary(const LinkCase &c)
        : linkCase(c) {
        scratch.writeFile("Pages/keep.md", "Keep\n");
        scratch.writeFile(fs::path("Pages") / c.pagePath, "Linked\n");
        first = driver({"load", pages.string()}, scratch);
    }

    void makeLink() const {
        fs::rename(pages / linkCase.entry, sync / linkCase.entry);
        fs::create_symlink(target(), pages / linkCase.entry);
    }

    void removeLink() const {
        fs::remove(pages / linkCase.entry);
        fs::rename(sync / linkCase.entry, pages / linkCase.entry);
    }

    fs::path target() const {
        switch (linkCase.target) {
        case LinkTarget::movedEntry:
            return sync / linkCase.entry;
        case LinkTarget::nothing:
            return sync / "gone.md";
        case LinkTarget::loop:
            return fs::path(linkCase.entry).filename();
        }
        return {};
    }

    std::string idAt(const std::string &relativePath) const {
        const Json *page = pageAt(first, relativePath);
        return page != nullptr ? page->at("id").get<std::string>() : "";
    }

    const LinkCase &linkCase;
    TemporaryFolder scratch;
    fs::path pages = scratch / "Pages";
    fs::path sync = scratch.createFolder("Sync");
    Json first;
};
// Made before a launch: the load names the page with the link's reason and keeps it, the other page saves,
// recovery goes through, nothing reaches the file behind the link, and the page is back once the link goes.
TEST(LinkedPageDriver, MadeBeforeALaunchLeavesOutOnlyItsOwnPage) {
    for (const LinkCase &c : linkCases) {
        SCOPED_TRACE(c.name);
        LinkedLibrary library(c);
        const std::string linkedID = library.idAt(c.pagePath);
        const std::string keepID = library.idAt("keep.md");
        library.makeLink();

        auto loaded = driver({"load", library.pages.string()}, library.scratch);
        ASSERT_EQ(loaded.value("outcome", ""), "loaded") << loaded.dump();
        EXPECT_EQ(unreadableFiles(loaded), (std::map<std::string, std::string>{{c.pagePath, c.reason}}));
        ASSERT_NE(pageAt(loaded, c.pagePath), nullptr);
        EXPECT_EQ(pageAt(loaded, c.pagePath)->at("id"), linkedID);

        auto saved = driver({"write", library.pages.string()}, library.scratch,
                            R"({"setText": {")" + keepID + R"(": "Keep\nsaved line\n"}})");
        EXPECT_TRUE(saved.value("pagesNotSaved", Json::array()).empty()) << saved.dump();
        EXPECT_TRUE(someFileBelowHolds(library.pages, "saved line"));
        EXPECT_EQ(driver({"recover", library.pages.string()}, library.scratch).is_object(), true);
        EXPECT_EQ(fileBytes(library.sync / c.pagePath), "Linked\n") << "written through the link";
        EXPECT_FALSE(fs::exists(library.sync / "gone.md")) << "made where the link leads";

        library.removeLink();
        auto mended = driver({"load", library.pages.string()}, library.scratch);
        EXPECT_TRUE(unreadableFiles(mended).empty()) << mended.dump();
        ASSERT_NE(pageAt(mended, c.pagePath), nullptr) << mended.dump();
        EXPECT_EQ(pageAt(mended, c.pagePath)->at("id"), linkedID);
        EXPECT_EQ(pageAt(mended, c.pagePath)->at("text"), "Linked\n");
    }
}

/// Waits until the driver says that its load is done and its save waits; false after a generous time.
bool saysItPaused(const DriverProcess &process) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (process.errorOutput().find("paused before the save") == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Made after the driver's load, while its save waits: every typed line is in a file of the folder,
// none behind the link, and the other page's line is in its own file.
TEST(LinkedPageDriver, MadeWhileASaveIsPausedKeepsEveryTypedLine) {
    for (const LinkCase &c : linkCases) {
        SCOPED_TRACE(c.name);
        LinkedLibrary library(c);
        const std::string operations = R"({"setText": {")" + library.idAt("keep.md") + R"(": "Keep\nkept line\n", ")" +
                                       library.idAt(c.pagePath) + R"(": "Linked\ntyped line\n"}})";

        DriverProcess process({"write", library.pages.string(), "--pause-ms", "1500"}, operations,
                              (library.scratch / "write").string());
        ASSERT_TRUE(process.started());
        ASSERT_TRUE(saysItPaused(process)) << process.errorOutput();
        library.makeLink();
        auto status = process.wait();
        ASSERT_TRUE(status == 0 || status == 1) << process.errorOutput();

        EXPECT_TRUE(someFileBelowHolds(library.pages, "typed line"));
        EXPECT_NE(fileBytes(library.pages / "keep.md").find("kept line"), std::string::npos);
        EXPECT_EQ(fileBytes(library.sync / c.pagePath), "Linked\n") << "written through the link";
        EXPECT_FALSE(fs::exists(library.sync / "gone.md")) << "made where the link leads";
        auto loaded = driver({"load", library.pages.string()}, library.scratch);
        EXPECT_EQ(unreadableFiles(loaded), (std::map<std::string, std::string>{{c.pagePath, c.reason}}));

        library.removeLink();
        auto mended = driver({"load", library.pages.string()}, library.scratch);
        ASSERT_NE(pageAt(mended, c.pagePath), nullptr) << mended.dump();
        EXPECT_EQ(pageAt(mended, c.pagePath)->at("text"), "Linked\n");
        EXPECT_TRUE(someFileBelowHolds(library.pages, "typed line"));
    }
}

/// How a page's file is made a link to the other page's file "keep.md" of the folder "Notes".
enum class InnerLink {
    upAndBack,      ///< "../Notes/keep.md"
    absolute,       ///< the absolute path through "Notes", itself a link to "Sync/Notes"
    throughAnAlias, ///< "Alias/keep.md", where "Alias" is a link to "."
    beside,         ///< "keep.md"
};

struct InnerLinkCase {
    const char *name;
    InnerLink link;
};

const InnerLinkCase innerLinkCases[] = {
    {"up and back", InnerLink::upAndBack},
    {"absolute, through a linked Pages folder", InnerLink::absolute},
    {"through a link to the folder itself", InnerLink::throughAnAlias},
    {"beside it", InnerLink::beside},
};

/// The Pages folder "Notes" with "keep.md" and "a.md", adopted by a first load; "a.md" then becomes the link.
struct InnerlyLinkedLibrary {
    explicit InnerlyLinkedLibrary(const InnerLinkCase &c)
        : linkCase(c) {
        if (c.link == InnerLink::absolute) {
            scratch.createFolder("Sync/Notes");
            fs::create_directory_symlink("Sync/Notes", pages);
        } else {
            scratch.createFolder("Notes");
        }
        scratch.writeFile("Notes/keep.md", "Keep\n");
        scratch.writeFile("Notes/a.md", "Alpha\n");
        first = driver({"load", pages.string()}, scratch);
    }

    void makeLink() const {
        fs::remove(pages / "a.md");
        switch (linkCase.link) {
        case InnerLink::upAndBack:
            fs::create_symlink("../Notes/keep.md", pages / "a.md");
            break;
        case InnerLink::absolute:
            fs::create_symlink(pages / "keep.md", pages / "a.md");
            break;
        case InnerLink::throughAnAlias:
            fs::create_directory_symlink(".", pages / "Alias");
            fs::create_symlink("Alias/keep.md", pages / "a.md");
            break;
        case InnerLink::beside:
            fs::create_symlink("keep.md", pages / "a.md");
            break;
        }
    }

    std::string idAt(const std::string &relativePath) const {
        const Json *page = pageAt(first, relativePath);
        return page != nullptr ? page->at("id").get<std::string>() : "";
    }

    const InnerLinkCase &linkCase;
    TemporaryFolder scratch;
    fs::path pages = scratch / "Notes";
    Json first;
};

// A page's file made a link to another page's file of the folder, while a save typed into both pages waits: the load
// and the save judge the link alike, by where it leads on disk. Both typed lines are in files of the folder, the other
// page's among them in its own file, and the save goes through. The next load shows the page through its link, and
// what is typed into it alone is written where the link leads, the link staying a link.
TEST(LinkedPageDriver, ALinkToAnotherPagesFileIsJudgedAlikeByTheLoadAndTheSave) {
    for (const InnerLinkCase &c : innerLinkCases) {
        SCOPED_TRACE(c.name);
        InnerlyLinkedLibrary library(c);
        const std::string operations = R"({"setText": {")" + library.idAt("a.md") + R"(": "Alpha\ntyped into a\n", ")" +
                                       library.idAt("keep.md") + R"(": "Keep\ntyped into keep\n"}})";

        DriverProcess process({"write", library.pages.string(), "--pause-ms", "1500"}, operations,
                              (library.scratch / "write").string());
        ASSERT_TRUE(process.started());
        ASSERT_TRUE(saysItPaused(process)) << process.errorOutput();
        library.makeLink();
        auto status = process.wait();
        EXPECT_TRUE(status == 0 || status == 1) << process.errorOutput();

        EXPECT_TRUE(someFileBelowHolds(library.pages, "typed into a"));
        EXPECT_NE(fileBytes(library.pages / "keep.md").find("typed into keep"), std::string::npos);
        EXPECT_TRUE(fs::is_symlink(library.pages / "a.md")) << "the link was replaced";
        auto loaded = driver({"load", library.pages.string()}, library.scratch);
        EXPECT_EQ(loaded.value("outcome", ""), "loaded") << loaded.dump();
        const Json *linked = pageAt(loaded, "a.md");
        ASSERT_NE(linked, nullptr) << loaded.dump();
        EXPECT_NE(linked->at("text").get<std::string>().find("typed into keep"), std::string::npos) << loaded.dump();
        auto saved = driver({"write", library.pages.string()}, library.scratch,
                            R"({"setText": {")" + library.idAt("a.md") + R"(": "Keep\ntyped through the link\n"}})");
        EXPECT_TRUE(saved.value("pagesNotSaved", Json::array()).empty()) << saved.dump();
        EXPECT_NE(fileBytes(library.pages / "keep.md").find("typed through the link"), std::string::npos);
        EXPECT_TRUE(fs::is_symlink(library.pages / "a.md")) << "the link was replaced";
    }
}

// Two pages' files made links to a third page's file, which a load then reads for both, and one save of typing for
// both and for a page of its own: the third file takes one of the two texts, the other is kept in a recovered page
// that the save reports, and the save goes through. Before, the second write through the links met the first as
// another program's change, and the whole save failed. Found by the torture test (seed 5000019, test run's actions).
TEST(LinkedPageDriver, TwoLinksToOneFileSavedTogetherKeepBothTextsAndTheSaveGoesThrough) {
    TemporaryFolder scratch;
    const fs::path pages = scratch / "Pages";
    for (const char *name : {"a", "b", "shared", "keep"}) {
        scratch.writeFile("Pages/" + std::string(name) + ".md", std::string(name) + "\n");
    }
    driver({"load", pages.string()}, scratch);
    for (const char *name : {"a.md", "b.md"}) {
        fs::remove(pages / name);
        fs::create_symlink("shared.md", pages / name);
    }
    auto loaded = driver({"load", pages.string()}, scratch);
    Json operations = {{"setText", Json::object()}};
    for (const std::string name : {"a", "b", "keep"}) {
        operations["setText"][velto::drivertesting::idAt(loaded, name + ".md")] = "typed into " + name + "\n";
    }

    auto saved = driver({"write", pages.string()}, scratch, operations.dump());

    ASSERT_TRUE(saved.is_object()) << "the save failed as a whole";
    EXPECT_EQ(saved.value("conflicts", Json::array()).size(), 1u) << saved.dump();
    for (const char *line : {"typed into a", "typed into b", "typed into keep"}) {
        EXPECT_TRUE(someFileBelowHolds(pages, line)) << line;
    }
    EXPECT_TRUE(fs::is_symlink(pages / "a.md") && fs::is_symlink(pages / "b.md")) << "a link was replaced";
}

// A link to a folder outside the Pages folder, there beside the pages from the first launch on, is named as a link
// that replaced a recorded folder is, at every load; nothing behind it becomes a page, and the pages save.
TEST(LinkedPageDriver, ALinkToAFolderOutsideListedFromTheStartIsNamed) {
    TemporaryFolder scratch;
    const fs::path pages = scratch / "Pages";
    scratch.writeFile("Pages/keep.md", "Keep\n");
    scratch.writeFile("Elsewhere/theirs.md", "Theirs\n");
    fs::create_directory_symlink(scratch / "Elsewhere", pages / "Elsewhere");
    const std::map<std::string, std::string> named{{"Elsewhere", VeltoPageLibrary::folderLinkedOutReason}};

    for (int load = 1; load <= 2; ++load) {
        SCOPED_TRACE("load " + std::to_string(load));
        auto loaded = driver({"load", pages.string()}, scratch);
        ASSERT_EQ(loaded.value("outcome", ""), "loaded") << loaded.dump();
        EXPECT_EQ(unreadableFiles(loaded), named);
        EXPECT_EQ(loaded.at("pages").size(), 1u) << loaded.dump();
    }
    auto first = driver({"load", pages.string()}, scratch);
    auto saved = driver({"write", pages.string()}, scratch,
                        R"({"setText": {")" + velto::drivertesting::idAt(first, "keep.md") + R"(": "Keep\nsaved\n"}})");
    EXPECT_TRUE(saved.value("pagesNotSaved", Json::array()).empty()) << saved.dump();
    EXPECT_EQ(fileBytes(scratch / "Elsewhere/theirs.md"), "Theirs\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch / "Elsewhere"), fs::directory_iterator()), 1);
}

// A 0600 page's file replaced, while a save of typing for that page waits, by a link to a 0644 page's file (another
// program's doing): the link put there after the load is no file the page was read from, and the save writes nothing
// through it. The typed text is kept in a recovered page, which the save reports and which is private: before, the
// save wrote the 0600 page's words where the link led, into the 0644 file. Found by the torture test (seed 2 of its
// test run, with every action).
TEST(LinkedPageDriver, ALinkPutAtAPrivatePagesNameAfterTheLoadIsNotWrittenThrough) {
    TemporaryFolder scratch;
    const fs::path pages = scratch / "Pages";
    scratch.writeFile("Pages/private.md", "Private\nsecret line\n");
    scratch.writeFile("Pages/open.md", "Open\nopen line\n");
    fs::permissions(pages / "private.md", fs::perms::owner_read | fs::perms::owner_write);
    auto first = driver({"load", pages.string()}, scratch);
    const Json *privatePage = pageAt(first, "private.md");
    ASSERT_NE(privatePage, nullptr) << first.dump();
    Json operations = {{"setText", {{privatePage->at("id").get<std::string>(), "Private\nsecret line\ntyped line\n"}}}};

    DriverProcess process({"write", pages.string(), "--pause-ms", "1500"}, operations.dump(),
                          (scratch / "write").string());
    ASSERT_TRUE(process.started());
    ASSERT_TRUE(saysItPaused(process)) << process.errorOutput();
    fs::rename(pages / "private.md", scratch / "private set aside.md");
    fs::create_symlink(pages / "open.md", pages / "private.md");
    auto status = process.wait();
    EXPECT_TRUE(status == 0 || status == 1) << process.errorOutput();

    for (const char *line : {"secret line", "typed line"}) {
        EXPECT_EQ(fileBytes(pages / "open.md").find(line), std::string::npos) << line << " written through the link";
    }
    EXPECT_TRUE(fs::is_symlink(pages / "private.md")) << "the link was replaced";
    Json saved = velto::decodeJSON(process.output());
    ASSERT_EQ(saved.value("conflicts", Json::array()).size(), 1u) << saved.dump();
    const fs::path copy = pages / saved.at("conflicts")[0].at("relativeFilePath").get<std::string>();
    EXPECT_NE(fileBytes(copy).find("typed line"), std::string::npos);
    EXPECT_EQ(fs::status(copy).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none)
        << copy << " may be read by others";
}

} // namespace
