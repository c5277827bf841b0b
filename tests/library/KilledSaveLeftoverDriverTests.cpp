// A save killed at the moment it swaps its temporary file into place leaves one of two texts under the hidden
// temporary name: its own text, written whole, when killed just before the exchange, or the page's previous file when
// killed just after. The next load, run from outside through the library driver as the application runs it, keeps
// every line that is in no other file, as one conflict copy of the page that it reports, and makes no copy of the text
// the library recorded for the page, which the save was replacing. Both texts are whole: a last line that merely
// begins a line of the page ("Room 1" beside "Room 12") is a line of its own.
#include "ReliabilitySupport.h"

#include "model/PageFileContent.h"
#include "platform/Clock.h"
#include "platform/Date.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace velto;
using namespace velto::reliabilitytesting;
using velto::testing::TemporaryFolder;

namespace {

struct KilledSaveCase {
    const char *name;
    std::string pageText;               // what the page holds before the killed save
    std::string savedText;              // what the killed save writes
    std::vector<std::string> interrupt; // the driver's options that kill the save
    std::vector<std::string> keptLines; // lines that must be in some page file after the next load
    std::size_t copies;                 // the conflict copies of the page that load makes
    std::string appendedAfterTheKill{}; // another program's line added to the page's file before that load
};

const KilledSaveCase killedSaveCases[] = {
    {"TypedTextWithoutALastLineBreakKilledBeforeItsExchange",
     "Plan\nitem one\n",
     "Plan\nitem one\nCall Anna at 5pm about the lease",
     {"--kill-before-exchange"},
     {"Call Anna at 5pm about the lease"},
     1},
    {"TypedTextWithALastLineBreakKilledBeforeItsExchange",
     "Plan\nitem one\n",
     "Plan\nitem one\nCall Anna at 5pm about the lease\n",
     {"--kill-before-exchange"},
     {"Call Anna at 5pm about the lease"},
     1},
    {"AnotherProgramsLineAppendedJustBeforeTheExchangeThenAKill",
     "Plan\nitem one\n",
     "Plan\nitem one\nitem two\n",
     {"--append-before-exchange", "Their line", "--kill-after-exchange"},
     {"Their line", "item two"},
     1},
    {"ASecondItemOneKilledBeforeItsExchange",
     "Plan\nitem one\n",
     "Plan\nitem one\nitem one\n",
     {"--kill-before-exchange"},
     {"item one\nitem one"},
     1},
    {"AWholePageRewriteKilledAfterItsExchange",
     "The old draft\nof the whole page\n",
     "A new text\nin place of every line\n",
     {"--kill-after-exchange"},
     {"A new text\nin place of every line"},
     0},
    {"ARoomNumberCorrectedWithoutALastLineBreakKilledBeforeItsExchange",
     "Plan\nRoom 12",
     "Plan\nRoom 1",
     {"--kill-before-exchange"},
     {"Room 1"},
     1},
    {"AnotherProgramsLineThatBeginsATypedLineAppendedJustBeforeTheExchangeThenAKill",
     "Plan\n",
     "Plan\nRoom 12",
     {"--append-before-exchange", "Room 1", "--kill-after-exchange"},
     {"Room 1", "Room 12"},
     1},
    // The same, with the page's file changed again before the load: neither the leftover nor the page's file holds
    // what the leftover's name says, and only its mode tells that no kill cut it short.
    {"AnotherProgramsLineThatBeginsATypedLineCutShortBeforeAKilledExchangeThenThePageChanges",
     "Plan\n",
     "Plan\nmeeting at noon\n",
     {"--append-before-exchange", "meeting at n", "--kill-after-exchange"},
     {"meeting at n", "meeting at noon", "their later line"},
     1,
     "their later line\n"},
};

void PrintTo(const KilledSaveCase &c, std::ostream *out) {
    *out << c.name;
}

/// The texts of the library's page files by name; a hidden file left there fails the test.
std::map<std::string, std::string> pageFiles(const TemporaryFolder &folder) {
    std::map<std::string, std::string> texts;
    for (const auto &entry : std::filesystem::directory_iterator(folder / "library")) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file()) {
            continue;
        }
        if (name.starts_with(".")) {
            ADD_FAILURE() << name << " is left hidden";
        } else if (name.ends_with(".md")) {
            texts.emplace(name, folder.readFile("library/" + name));
        }
    }
    return texts;
}

/// Appends the text to every visible page file of the library, as another program would.
void appendToPageFiles(const TemporaryFolder &folder, const std::string &text) {
    for (const auto &entry : std::filesystem::directory_iterator(folder / "library")) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.ends_with(".md") && !name.starts_with(".")) {
            std::ofstream(entry.path(), std::ios::binary | std::ios::app) << text;
        }
    }
}

/// Whether the lines, one after the other, are whole lines of the text: "Room 1" is no line of "Room 12".
bool holdsAsWholeLines(const std::string &text, const std::string &lines) {
    return ("\n" + text + "\n").find("\n" + lines + "\n") != std::string::npos;
}

/// A moment at which the killed save's temporary file counts as left behind.
std::string aQuarterOfAnHourLater() {
    return iso8601Text(systemClock().now() + std::chrono::minutes(15));
}

class KilledSaveLeftover : public ::testing::TestWithParam<KilledSaveCase> {};

TEST_P(KilledSaveLeftover, TheNextLoadKeepsEveryLineAsOneCopyOfThePage) {
    const KilledSaveCase &c = GetParam();
    TemporaryFolder folder;
    const std::string library = (folder / "library").string();
    const std::string scratch = (folder / "driver").string();
    auto created = runDriver({"write", library}, R"({"newPages": [)" + encodeJSON(Json(c.pageText)) + "]}", scratch);
    ASSERT_TRUE(created);
    const std::string pageID = created->at("newPageIDs").at(0).get<std::string>();
    std::vector<std::string> arguments{"write", library};
    arguments.insert(arguments.end(), c.interrupt.begin(), c.interrupt.end());
    DriverProcess killed(arguments, R"({"setText": {")" + pageID + R"(": )" + encodeJSON(Json(c.savedText)) + "}}",
                         scratch);
    ASSERT_TRUE(killed.started());
    ASSERT_EQ(killed.wait(), std::nullopt) << "the save was not killed: " << killed.errorOutput();
    if (!c.appendedAfterTheKill.empty()) {
        appendToPageFiles(folder, c.appendedAfterTheKill);
    }

    auto loaded = runDriver({"load", library, "--now", aQuarterOfAnHourLater()}, "", scratch);

    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->at("outcome"), "loaded");
    auto texts = pageFiles(folder);
    for (const std::string &line : c.keptLines) {
        bool held = false;
        for (const auto &[name, text] : texts) {
            held = held || holdsAsWholeLines(text, line);
        }
        EXPECT_TRUE(held) << "“" << line << "” is in no file";
    }
    std::size_t copies = 0;
    for (const auto &[name, text] : texts) {
        if (VeltoPageFileContent::parse(text).conflictOriginalPageID() == Uuid::parse(pageID)) {
            ++copies;
        }
    }
    EXPECT_EQ(copies, c.copies) << "conflict copies of the page";
    EXPECT_EQ(loaded->value("conflicts", Json::array()).size(), c.copies) << "copies the load reported";
    // The library goes on: the page saves again.
    auto saved = runDriver({"write", library}, R"({"setText": {")" + pageID + R"(": "saved again\n"}})", scratch);
    EXPECT_TRUE(saved);
}

INSTANTIATE_TEST_SUITE_P(Cases, KilledSaveLeftover, ::testing::ValuesIn(killedSaveCases),
                         [](const ::testing::TestParamInfo<KilledSaveCase> &info) { return info.param.name; });

} // namespace

namespace {

/// A library of one page holding the text, made through the driver; the page's identifier.
std::string libraryOfOnePage(const TemporaryFolder &folder, const std::string &text) {
    auto created = runDriver({"write", (folder / "library").string()},
                             R"({"newPages": [)" + encodeJSON(Json(text)) + "]}", (folder / "driver").string());
    return created ? created->at("newPageIDs").at(0).get<std::string>() : "";
}

/// Runs a save of the text that the options kill; false when it was not killed.
bool killedSave(const TemporaryFolder &folder, const std::string &pageID, const std::string &text,
                const std::vector<std::string> &interrupt) {
    std::vector<std::string> arguments{"write", (folder / "library").string()};
    arguments.insert(arguments.end(), interrupt.begin(), interrupt.end());
    DriverProcess killed(arguments, R"({"setText": {")" + pageID + R"(": )" + encodeJSON(Json(text)) + "}}",
                         (folder / "driver").string());
    return killed.started() && killed.wait() == std::nullopt;
}

// Another program's line that is no UTF-8 text, in the file an exchange took out of the page's place: no page can
// hold it, so it comes out of hiding as a page file the load names as one it cannot read, byte for byte.
TEST(KilledSaveLeftoverNotText, ComesOutUnderAVisibleNameAndIsNamedAsAFileThatCannotBeRead) {
    TemporaryFolder folder;
    const std::string pageID = libraryOfOnePage(folder, "Plan\n");
    const std::string theirLine = "rendez-vous caf\xe9 9h";
    ASSERT_TRUE(killedSave(folder, pageID, "Plan\nnew line\n",
                           {"--append-before-exchange", theirLine, "--kill-after-exchange"}));

    auto loaded = runDriver({"load", (folder / "library").string(), "--now", aQuarterOfAnHourLater()}, "",
                            (folder / "driver").string());

    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->at("outcome"), "loaded");
    std::vector<std::string> named;
    for (const auto &file : loaded->value("unreadableFiles", Json::array())) {
        named.push_back(file.at("relativePath").get<std::string>());
    }
    ASSERT_EQ(named.size(), 1u) << loaded->dump();
    EXPECT_TRUE(named[0].ends_with(".md") && named[0].find(" (kept ") != std::string::npos) << named[0];
    EXPECT_NE(folder.readFile("library/" + named[0]).find(theirLine), std::string::npos);
    pageFiles(folder); // fails on a file left hidden
}

// A save whose load finds the leftover of a killed save makes the copy: that save names it among its conflicts.
TEST(KilledSaveLeftoverCopy, IsReportedByTheSaveWhoseLoadMadeIt) {
    TemporaryFolder folder;
    const std::string pageID = libraryOfOnePage(folder, "Plan\n");
    ASSERT_TRUE(killedSave(folder, pageID, "Plan\nRoom 12\n",
                           {"--append-before-exchange", "Room 1\n", "--kill-after-exchange"}));
    // Left long enough ago for the next load to take it for a leftover.
    for (const auto &entry : std::filesystem::directory_iterator(folder / "library")) {
        if (entry.path().filename().string().find(".tmp-") != std::string::npos) {
            std::filesystem::last_write_time(entry.path(),
                                             std::filesystem::file_time_type::clock::now() - std::chrono::minutes(10));
        }
    }

    auto saved = runDriver({"write", (folder / "library").string()},
                           R"({"setText": {")" + pageID + R"(": "Plan\nRoom 12\nwritten next\n"}})",
                           (folder / "driver").string());

    ASSERT_TRUE(saved);
    const auto conflicts = saved->value("conflicts", Json::array());
    ASSERT_EQ(conflicts.size(), 1u) << saved->dump();
    EXPECT_EQ(conflicts[0].at("originalPageID").get<std::string>(), Uuid::parse(pageID)->uppercaseText());
    const std::string copy = folder.readFile("library/" + conflicts[0].at("relativeFilePath").get<std::string>());
    EXPECT_TRUE(holdsAsWholeLines(copy, "Room 1")) << copy;
}

} // namespace
