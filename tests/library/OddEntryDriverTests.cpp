// A folder, a named pipe or a socket where a recorded page's file was, as another process meets it through the
// driver: the load names that one entry once with what it is and holds its page aside, the other pages save, what is
// typed into the held page is kept in a file of the folder, the recovery goes through and the next load loads; the
// entry itself is never touched, and nothing outside the folder changes.

#include "DriverTestSupport.h"

#include "library/folder/PageFileEntryKind.h"
#include "platform/JsonCoding.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using velto::Json;
using velto::drivertesting::fileBytes;
using velto::drivertesting::idAt;
using velto::drivertesting::someFileBelowHolds;
using velto::testing::TemporaryFolder;

struct DriverRun {
    int status = -1;
    Json output;
    std::string errorOutput;
};

DriverRun runDriver(const std::vector<std::string> &arguments, const TemporaryFolder &scratch,
                    const std::string &input = "") {
    velto::reliabilitytesting::DriverProcess process(arguments, input, (scratch / "run").string());
    DriverRun run;
    if (!process.started()) {
        ADD_FAILURE() << "the driver did not start";
        return run;
    }
    run.status = process.wait().value_or(-1);
    run.errorOutput = process.errorOutput();
    try {
        run.output = velto::decodeJSON(process.output());
    } catch (const std::exception &) {
        run.output = Json();
    }
    return run;
}

enum class Entry { folder, namedPipe, socket };

struct OddEntryCase {
    const char *name;
    Entry entry;
    const char *reason;
};

const OddEntryCase oddEntryCases[] = {
    {"a folder", Entry::folder, VeltoPageLibrary::folderInsteadOfFileReason},
    {"a named pipe", Entry::namedPipe, VeltoPageLibrary::notRegularFileReason},
    {"a socket", Entry::socket, VeltoPageLibrary::notRegularFileReason},
};

/// Puts the entry at the path, as `mkdir`, `mkfifo` or a program listening on a socket would.
void makeEntry(Entry entry, const fs::path &path) {
    switch (entry) {
    case Entry::folder:
        fs::create_directory(path);
        return;
    case Entry::namedPipe:
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        return;
    case Entry::socket: {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(path.native().size(), sizeof(address.sun_path));
        std::copy(path.native().begin(), path.native().end(), address.sun_path);
        EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)), 0);
        ::close(fd);
        return;
    }
    }
}

std::vector<std::pair<std::string, std::string>> unreadableFiles(const Json &loaded) {
    std::vector<std::pair<std::string, std::string>> named;
    for (const auto &file : loaded.value("unreadableFiles", Json::array())) {
        named.emplace_back(file.at("relativePath").get<std::string>(), file.at("reason").get<std::string>());
    }
    return named;
}

fs::file_type entryType(const fs::path &path) {
    return fs::symlink_status(path).type();
}

// Made before a launch: the recorded page "odd.md" is replaced by the entry. Every step that used to fail the whole
// library (the load, a save of the other page, the recovery) goes through for the rest.
TEST(OddEntryDriver, AnEntryThatIsNoFileAtAPagesNameIsNamedOnceAndTheRestGoesOn) {
    for (const OddEntryCase &c : oddEntryCases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder scratch;
        const fs::path pages = scratch / "Pages";
        scratch.writeFile("Pages/keep.md", "Keep\n");
        scratch.writeFile("Pages/odd.md", "Odd page\n");
        scratch.writeFile("Beside/other.md", "Beside\n");
        auto first = runDriver({"load", pages.string()}, scratch).output;
        const std::string keepID = idAt(first, "keep.md");
        const std::string oddID = idAt(first, "odd.md");
        ASSERT_FALSE(oddID.empty()) << first.dump();
        fs::remove(pages / "odd.md");
        ASSERT_NO_FATAL_FAILURE(makeEntry(c.entry, pages / "odd.md"));
        const fs::file_type madeType = entryType(pages / "odd.md");

        auto loaded = runDriver({"load", pages.string()}, scratch);
        ASSERT_EQ(loaded.output.value("outcome", ""), "loaded") << loaded.output.dump() << loaded.errorOutput;
        EXPECT_EQ(unreadableFiles(loaded.output),
                  (std::vector<std::pair<std::string, std::string>>{{"odd.md", c.reason}}));
        EXPECT_EQ(idAt(loaded.output, "odd.md"), oddID) << "the page is held aside, not lost";

        auto saved = runDriver({"write", pages.string()}, scratch,
                               R"({"setText": {")" + keepID + R"(": "Keep\nsaved line\n"}})");
        EXPECT_EQ(saved.status, 0) << saved.errorOutput;
        EXPECT_NE(fileBytes(pages / "keep.md").find("saved line"), std::string::npos);

        auto recovered = runDriver({"recover", pages.string()}, scratch);
        EXPECT_EQ(recovered.status, 0) << recovered.errorOutput;
        auto reloaded = runDriver({"load", pages.string()}, scratch);
        EXPECT_EQ(reloaded.output.value("outcome", ""), "loaded") << reloaded.output.dump();
        EXPECT_NE(fileBytes(pages / "keep.md").find("saved line"), std::string::npos);

        EXPECT_EQ(entryType(pages / "odd.md"), madeType) << "the entry was changed";
        EXPECT_EQ(fileBytes(scratch / "Beside/other.md"), "Beside\n");
        EXPECT_EQ(std::distance(fs::directory_iterator(scratch / "Beside"), fs::directory_iterator()), 1);
    }
}

/// A library of "keep.md" and a page at `relativePath`, which a save then empties: its record stays, its file goes.
void makeLibraryWithAnEmptiedPage(const TemporaryFolder &scratch, const std::string &relativePath) {
    const fs::path pages = scratch / "Pages";
    scratch.writeFile("Pages/keep.md", "Keep\n");
    scratch.writeFile("Pages/" + relativePath, "Odd page\n");
    const std::string id = idAt(runDriver({"load", pages.string()}, scratch).output, relativePath);
    auto emptied = runDriver({"write", pages.string()}, scratch,
                             R"({"current": ")" + id + R"(", "setText": {")" + id + R"(": ""}})");
    ASSERT_EQ(emptied.status, 0) << emptied.errorOutput;
}

// An emptied page is recorded without text, yet its file's name stays its own, where its next typing is saved: an entry
// another program puts there is named as at a page's file, not passed over as one more folder.
TEST(OddEntryDriver, AnEntryAtAnEmptiedPagesNameIsNamed) {
    for (const OddEntryCase &c : oddEntryCases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder scratch;
        const fs::path pages = scratch / "Pages";
        ASSERT_NO_FATAL_FAILURE(makeLibraryWithAnEmptiedPage(scratch, "odd.md"));
        fs::remove(pages / "odd.md");
        ASSERT_NO_FATAL_FAILURE(makeEntry(c.entry, pages / "odd.md"));

        auto loaded = runDriver({"load", pages.string()}, scratch);
        ASSERT_EQ(loaded.output.value("outcome", ""), "loaded") << loaded.output.dump() << loaded.errorOutput;
        EXPECT_EQ(unreadableFiles(loaded.output),
                  (std::vector<std::pair<std::string, std::string>>{{"odd.md", c.reason}}));
    }
}

// The folder of an emptied page moved out of the Pages folder and linked back: the page's next typing would be saved
// outside, so its name is named with the link as its reason, as an active page's is (seed 9100598 of a ten-minute run
// of the torture test, a dangling link at the page's name before the move).
TEST(OddEntryDriver, AnEmptiedPagesNameBehindAFolderLinkedOutIsNamed) {
    TemporaryFolder scratch;
    const fs::path pages = scratch / "Pages";
    ASSERT_NO_FATAL_FAILURE(makeLibraryWithAnEmptiedPage(scratch, "Notes/odd.md"));
    fs::rename(pages / "Notes", scratch / "Notes moved out");
    fs::create_directory_symlink(scratch / "Notes moved out", pages / "Notes");

    auto loaded = runDriver({"load", pages.string()}, scratch);
    ASSERT_EQ(loaded.output.value("outcome", ""), "loaded") << loaded.output.dump() << loaded.errorOutput;
    auto named = unreadableFiles(loaded.output);
    ASSERT_EQ(named.size(), 1u) << loaded.output.dump();
    EXPECT_EQ(named[0].first, "Notes/odd.md");
}

/// Waits until the driver says that its load is done and its save waits; false after a generous time.
bool saysItPaused(const velto::reliabilitytesting::DriverProcess &process) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (process.errorOutput().find("paused before the save") == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Made while a save of lines typed into that page and another waits: the other page's line is in its file, the typed
// line is kept in a page of its own that the save reports, and the entry stays as it is.
TEST(OddEntryDriver, AnEntryMadeWhileASaveWaitsKeepsTheLinesTypedIntoItsPage) {
    for (const OddEntryCase &c : oddEntryCases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder scratch;
        const fs::path pages = scratch / "Pages";
        scratch.writeFile("Pages/keep.md", "Keep\n");
        scratch.writeFile("Pages/odd.md", "Odd page\n");
        auto first = runDriver({"load", pages.string()}, scratch).output;
        const std::string operations = R"({"setText": {")" + idAt(first, "keep.md") + R"(": "Keep\nkept line\n", ")" +
                                       idAt(first, "odd.md") + R"(": "Odd page\ntyped into it\n"}})";

        velto::reliabilitytesting::DriverProcess process({"write", pages.string(), "--pause-ms", "1500"}, operations,
                                                         (scratch / "write").string());
        ASSERT_TRUE(process.started());
        ASSERT_TRUE(saysItPaused(process)) << process.errorOutput();
        fs::remove(pages / "odd.md");
        ASSERT_NO_FATAL_FAILURE(makeEntry(c.entry, pages / "odd.md"));
        const fs::file_type madeType = entryType(pages / "odd.md");
        EXPECT_EQ(process.wait(), 0) << process.errorOutput();

        EXPECT_NE(fileBytes(pages / "keep.md").find("kept line"), std::string::npos);
        EXPECT_TRUE(someFileBelowHolds(pages, "typed into it"));
        Json saved = velto::decodeJSON(process.output());
        EXPECT_EQ(saved.value("conflicts", Json::array()).size(), 1u) << saved.dump();
        EXPECT_EQ(entryType(pages / "odd.md"), madeType) << "the entry was changed";
        auto loaded = runDriver({"load", pages.string()}, scratch);
        EXPECT_EQ(loaded.output.value("outcome", ""), "loaded") << loaded.output.dump();
        EXPECT_EQ(unreadableFiles(loaded.output),
                  (std::vector<std::pair<std::string, std::string>>{{"odd.md", c.reason}}));
    }
}

} // namespace
