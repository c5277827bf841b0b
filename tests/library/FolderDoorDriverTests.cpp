// The library reaches its Pages folder through one door, tried from outside through the driver: a ".velto" or a lock
// file linked out of the folder gets nothing written outside, a file made from a private page's words is as private
// as the page whatever the umask, a file another program holds open for writing is never taken away under it, and a
// folder of pages moved out and linked back as the save syncs it is left as it was.

#include "DriverTestSupport.h"

#include "platform/Clock.h"
#include "platform/Date.h"
#include "platform/JsonCoding.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using velto::Json;
using velto::drivertesting::driver;
using velto::drivertesting::fileBytes;
using velto::drivertesting::filesBelowHolding;
using velto::drivertesting::idAt;
using velto::reliabilitytesting::DriverProcess;
using velto::testing::TemporaryFolder;

/// Every regular file below the folder (links not followed) with its bytes: what a test compares before and after.
std::map<std::string, std::string> snapshot(const fs::path &folder) {
    std::map<std::string, std::string> files;
    for (const auto &entry : fs::recursive_directory_iterator(folder)) {
        if (entry.symlink_status().type() == fs::file_type::regular) {
            files.emplace(entry.path().lexically_relative(folder).string(), fileBytes(entry.path()));
        }
    }
    return files;
}

/// The process's umask while it lives; the driver it starts inherits it.
class Umask {
public:
    explicit Umask(mode_t mask)
        : old_(::umask(mask)) {}
    Umask(const Umask &) = delete;
    Umask &operator=(const Umask &) = delete;
    ~Umask() { ::umask(old_); }

private:
    mode_t old_;
};

mode_t permissionsOf(const fs::path &path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 07777;
}

std::string aQuarterOfAnHourLater() {
    return velto::iso8601Text(velto::systemClock().now() + std::chrono::minutes(15));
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

/// A library of two pages, "Plan / Room 12" private to its owner and "Keep" as the umask makes it.
struct PrivatePageLibrary {
    TemporaryFolder scratch;
    fs::path pages = scratch / "Pages";
    std::string planID;
    std::string keepID;

    PrivatePageLibrary() {
        scratch.writeFile("Pages/plan.md", "Plan\nRoom 12\n");
        scratch.writeFile("Pages/keep.md", "Keep\n");
        fs::permissions(pages / "plan.md", fs::perms::owner_read | fs::perms::owner_write);
        auto loaded = driver({"load", pages.string()}, scratch);
        planID = idAt(loaded, "plan.md");
        keepID = idAt(loaded, "keep.md");
    }

    Json write(const std::string &operations, std::vector<std::string> options = {}) {
        std::vector<std::string> arguments{"write", pages.string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return driver(arguments, scratch, operations);
    }
    std::string setPlan(const std::string &text) const {
        return R"({"setText": {")" + planID + R"(": )" + velto::encodeJSON(Json(text)) + "}}";
    }
    /// Killed where `interrupt` says, as a user or the system may end the process at any moment.
    void killedWrite(const std::string &operations, const std::vector<std::string> &interrupt) {
        std::vector<std::string> arguments{"write", pages.string()};
        arguments.insert(arguments.end(), interrupt.begin(), interrupt.end());
        DriverProcess killed(arguments, operations, (scratch / "killed").string());
        ASSERT_TRUE(killed.started());
        ASSERT_EQ(killed.wait(), std::nullopt) << "the save was not killed: " << killed.errorOutput();
    }
};

struct PrivacyCase {
    const char *name;
    /// Makes a file from the private page's words, one way or another; answers where to look for it.
    std::function<fs::path(PrivatePageLibrary &)> makeCopy;
    std::vector<std::string> lines; // each in some file of where it looks
};

const PrivacyCase privacyCases[] = {
    {"AConflictCopyOfAChangedLine",
     [](PrivatePageLibrary &library) {
         DriverProcess process({"write", library.pages.string(), "--pause-ms", "1500"},
                               library.setPlan("Plan\nRoom 13\n"), (library.scratch / "write").string());
         EXPECT_TRUE(process.started() && saysItPaused(process)) << process.errorOutput();
         std::ofstream(library.pages / "plan.md", std::ios::binary | std::ios::trunc) << "Plan\nRoom 14\n";
         EXPECT_EQ(process.wait(), 0) << process.errorOutput();
         return library.pages;
     },
     {"Room 13", "Room 14"}},
    {"TheCopyOfAKilledSavesTemporaryFile",
     [](PrivatePageLibrary &library) {
         library.killedWrite(library.setPlan("Plan\nRoom 12\nCall Anna at 5pm\n"), {"--kill-before-exchange"});
         driver({"load", library.pages.string(), "--now", aQuarterOfAnHourLater()}, library.scratch);
         return library.pages;
     },
     {"Call Anna at 5pm"}},
    {"TheCopyOfAnExchangesLeftover",
     [](PrivatePageLibrary &library) {
         library.killedWrite(library.setPlan("Plan\nRoom 12\nitem two\n"),
                             {"--append-before-exchange", "Their line\n", "--kill-after-exchange"});
         driver({"load", library.pages.string(), "--now", aQuarterOfAnHourLater()}, library.scratch);
         return library.pages;
     },
     {"Their line", "item two"}},
    {"TheCopyOfADeletedPageChangedMeanwhile",
     [](PrivatePageLibrary &library) {
         DriverProcess process({"write", library.pages.string(), "--pause-ms", "1500"},
                               R"({"delete": [")" + library.planID + R"("]})", (library.scratch / "write").string());
         EXPECT_TRUE(process.started() && saysItPaused(process)) << process.errorOutput();
         std::ofstream(library.pages / "plan.md", std::ios::binary | std::ios::app) << "Room 14\n";
         EXPECT_EQ(process.wait(), 0) << process.errorOutput();
         return library.pages;
     },
     {"Room 14"}},
    {"ARecoveredPageOfAFileMadeUnreadableWhileTyping",
     [](PrivatePageLibrary &library) {
         fs::permissions(library.pages / "plan.md", fs::perms::none);
         Json saved = library.write(library.setPlan("Plan\nRoom 12\nRoom 15\n"));
         EXPECT_EQ(saved.value("conflicts", Json::array()).size(), 1u) << "no recovered page: " << saved.dump();
         return library.pages;
     },
     {"Room 15"}},
    {"ThePageCopiedToANewPagesFolder",
     [](PrivatePageLibrary &library) {
         const fs::path destination = library.scratch / "New Pages";
         driver({"copy", library.pages.string(), destination.string()}, library.scratch);
         return destination;
     },
     {"Room 12"}},
};

void PrintTo(const PrivacyCase &c, std::ostream *out) {
    *out << c.name;
}

class PrivatePage : public ::testing::TestWithParam<PrivacyCase> {};

// Under umask 022 every new file would be readable by all; each file made from the 0600 page's words is 0600.
TEST_P(PrivatePage, EveryFileMadeFromItsWordsIsAsPrivate) {
    const PrivacyCase &c = GetParam();
    Umask umask(022);
    PrivatePageLibrary library;
    ASSERT_FALSE(library.planID.empty());

    const fs::path folder = c.makeCopy(library);

    for (const std::string &line : c.lines) {
        EXPECT_GT(filesBelowHolding(folder, line), 0) << "\u201c" << line << "\u201d is in no file";
    }
    int filesOfThePage = 0;
    for (const auto &[name, bytes] : snapshot(folder)) {
        if (bytes.find("Room 1") == std::string::npos || name.starts_with(".velto")) {
            continue;
        }
        ++filesOfThePage;
        EXPECT_EQ(permissionsOf(folder / name) & 077, 0u)
            << name << " is readable by others: " << std::oct << permissionsOf(folder / name);
    }
    EXPECT_GT(filesOfThePage, 0);
    // The other page still saves, as any new file would be made.
    Json saved = library.write(R"({"setText": {")" + library.keepID + R"(": "Keep\nsaved again\n"}})");
    EXPECT_TRUE(saved.value("pagesNotSaved", Json::array()).empty()) << saved.dump();
    EXPECT_NE(fileBytes(library.pages / "keep.md").find("saved again"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, PrivatePage, ::testing::ValuesIn(privacyCases),
                         [](const ::testing::TestParamInfo<PrivacyCase> &info) { return info.param.name; });

/// A library whose metadata, or only its lock file, another program has made a link to a place outside the folder.
struct LinkedOutCase {
    const char *name;
    std::function<void(const fs::path &pages, const fs::path &outside)> linkOut;
    std::function<void(const fs::path &pages, const fs::path &outside)> mend;
};

const LinkedOutCase linkedOutCases[] = {
    {"TheMetadataFolder",
     [](const fs::path &pages, const fs::path &outside) {
         fs::rename(pages / ".velto", outside / "metadata");
         fs::create_directory_symlink(outside / "metadata", pages / ".velto");
     },
     [](const fs::path &pages, const fs::path &outside) {
         fs::remove(pages / ".velto");
         fs::rename(outside / "metadata", pages / ".velto");
     }},
    {"TheLockFile",
     [](const fs::path &pages, const fs::path &outside) {
         fs::remove(pages / ".velto/transaction.lock");
         fs::create_symlink(outside / "transaction.lock", pages / ".velto/transaction.lock");
     },
     [](const fs::path &pages, const fs::path &) { fs::remove(pages / ".velto/transaction.lock"); }},
};

void PrintTo(const LinkedOutCase &c, std::ostream *out) {
    *out << c.name;
}

class LinkedOut : public ::testing::TestWithParam<LinkedOutCase> {};

// Nothing is written, created or removed outside the folder; the save fails and says why; once the link is mended the
// typed line saves.
TEST_P(LinkedOut, NothingIsWrittenOutsideAndTheSaveSaysWhy) {
    const LinkedOutCase &c = GetParam();
    TemporaryFolder scratch;
    const fs::path pages = scratch / "Pages";
    const fs::path outside = scratch.createFolder("Outside");
    scratch.writeFile("Outside/unrelated.txt", "theirs\n");
    scratch.writeFile("Pages/a.md", "Plan\n");
    const std::string id = idAt(driver({"load", pages.string()}, scratch), "a.md");
    ASSERT_FALSE(id.empty());
    c.linkOut(pages, outside);
    const auto outsideBefore = snapshot(outside);

    DriverProcess write({"write", pages.string()}, R"({"setText": {")" + id + R"(": "Plan\ntyped line\n"}})",
                        (scratch / "write").string());
    ASSERT_TRUE(write.started());
    auto status = write.wait();

    EXPECT_EQ(snapshot(outside), outsideBefore) << "written outside the Pages folder";
    EXPECT_FALSE(fs::exists(outside / "transaction.lock")) << "a lock file made outside";
    EXPECT_EQ(status, 2) << write.output();
    EXPECT_NE(write.errorOutput().find("symbolic link"), std::string::npos) << write.errorOutput();

    c.mend(pages, outside);
    Json saved = driver({"write", pages.string()}, scratch, R"({"setText": {")" + id + R"(": "Plan\ntyped line\n"}})");
    EXPECT_TRUE(saved.value("pagesNotSaved", Json::array()).empty()) << saved.dump();
    EXPECT_EQ(filesBelowHolding(pages, "typed line"), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkedOut, ::testing::ValuesIn(linkedOutCases),
                         [](const ::testing::TestParamInfo<LinkedOutCase> &info) { return info.param.name; });

/// A program that opened a page's file for writing before the save (a shell's `exec 3>>a.md`) and writes after it.
struct OpenWriterCase {
    const char *name;
    std::function<std::string(const std::string &aID)> operations; // what the save does to page a
};

const OpenWriterCase openWriterCases[] = {
    {"TheSaveDeletesThePage", [](const std::string &aID) { return R"({"delete": [")" + aID + R"("]})"; }},
    {"TheSaveExchangesThePagesFile",
     [](const std::string &aID) { return R"({"setText": {")" + aID + R"(": "Plan\nour line\n"}})"; }},
};

void PrintTo(const OpenWriterCase &c, std::ostream *out) {
    *out << c.name;
}

class OpenWriter : public ::testing::TestWithParam<OpenWriterCase> {};

// The line the program writes after the save is in some file of the folder once it is done, and the library goes on.
TEST_P(OpenWriter, KeepsTheLineItWritesAfterTheSave) {
    const OpenWriterCase &c = GetParam();
    TemporaryFolder scratch;
    const fs::path pages = scratch / "Pages";
    scratch.writeFile("Pages/a.md", "Plan\n");
    scratch.writeFile("Pages/b.md", "Other\n");
    auto loaded = driver({"load", pages.string()}, scratch);
    const std::string aID = idAt(loaded, "a.md");
    const std::string bID = idAt(loaded, "b.md");
    ASSERT_FALSE(aID.empty());

    int writer = ::open((pages / "a.md").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    Json saved = driver({"write", pages.string()}, scratch, c.operations(aID));
    const std::string line = "their line written after the save\n";
    EXPECT_EQ(::write(writer, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    ::close(writer);

    // A later load and save, once the program is done, find the line and keep it.
    driver({"load", pages.string(), "--now", aQuarterOfAnHourLater()}, scratch);
    Json later = driver({"write", pages.string()}, scratch, R"({"setText": {")" + bID + R"(": "Other\nsaved\n"}})");
    EXPECT_GT(filesBelowHolding(pages, "their line written after the save"), 0) << saved.dump();
    EXPECT_TRUE(later.value("pagesNotSaved", Json::array()).empty()) << later.dump();
    EXPECT_NE(fileBytes(pages / "b.md").find("saved"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenWriter, ::testing::ValuesIn(openWriterCases),
                         [](const ::testing::TestParamInfo<OpenWriterCase> &info) { return info.param.name; });

// "notes" is moved into "Sync" beside the Pages folder and linked back as the save syncs it, right after the save's
// file went into place there: the save leaves that page out and names it, and the folder outside holds what it
// held.
TEST(FolderDoorDriver, AFolderMovedOutAtItsSyncIsLeftAsItWas) {
    TemporaryFolder scratch;
    const fs::path pages = scratch / "Pages";
    const fs::path sync = scratch.createFolder("Sync");
    scratch.writeFile("Pages/keep.md", "Keep\n");
    scratch.writeFile("Pages/notes/a.md", "Plan\n");
    const std::string id = idAt(driver({"load", pages.string()}, scratch), "notes/a.md");
    ASSERT_FALSE(id.empty());

    DriverProcess write(
        {"write", pages.string(), "--move-out-at-sync", (pages / "notes").string(), (sync / "notes").string()},
        R"({"setText": {")" + id + R"(": "Plan\ntyped line\n"}})", (scratch / "write").string());
    ASSERT_TRUE(write.started());
    auto status = write.wait();
    ASSERT_TRUE(fs::is_symlink(pages / "notes")) << "the folder was not moved out while the save ran";

    EXPECT_EQ(status, 1) << write.output();
    EXPECT_NE(write.output().find("pagesNotSaved"), std::string::npos) << write.output();
    EXPECT_NE(write.output().find(id), std::string::npos) << write.output();
    EXPECT_EQ(snapshot(sync / "notes"), (std::map<std::string, std::string>{{"a.md", "Plan\n"}}));
}

} // namespace
