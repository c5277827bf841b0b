// The temporary files a killed or interrupted save leaves beside page files may hold another program's text: the
// page's previous file, swapped out by a replacement. Their clean-up removes only what the page holds already, and what
// the library recorded the page's file as holding.
#include "library/removal/StaleTemporaryFiles.h"

#include "model/ContentChecksum.h"
#include "model/PageFileContent.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using velto::testing::TemporaryFolder;
namespace fs = std::filesystem;

const std::string pageText = "---\nvelto:\n  id: A1000000-0000-4000-8000-000000000001\n---\nmine\nshared\n";

struct StaleCase {
    const char *name;
    const char *leftName;
    std::string leftText;
    std::chrono::minutes age;
    std::optional<std::string> copied; // the body of a conflict copy made of it; nothing: none
    bool leftStays;
    std::optional<std::string> recorded = std::nullopt; // the text the library recorded for page.md
    bool keptVisibly = false;                           // moved whole to a visible "(kept …)" name beside page.md
};

const std::string recordedDraft = "---\nvelto:\n  id: A1000000-0000-4000-8000-000000000001\n---\nold draft\n";

const StaleCase staleCases[] = {
    {"PreviousFileWithTheirLineBecomesAConflictCopy", ".page.md.tmp-0123456789ab", pageText + "their line\n",
     std::chrono::minutes(10), "mine\nshared\ntheir line\n", false},
    {"WhatThePageHoldsGoes", ".page.md.tmp-0123456789ab", "mine\nshared\n", std::chrono::minutes(10), std::nullopt,
     false},
    // A text without the page's identifier is a copy of the page it was left beside.
    {"LinesInAnotherOrderBecomeAConflictCopy", ".page.md.tmp-0123456789ab", "shared\nmine\n", std::chrono::minutes(10),
     "shared\nmine\n", false},
    {"AFreshOneStays", ".page.md.tmp-0123456789ab", "their line\n", std::chrono::minutes(1), std::nullopt, true},
    // No page can hold it: it comes out of hiding whole, to be named as a file the load cannot read.
    {"NoUTF8TextIsKeptUnderAVisibleName", ".page.md.tmp-0123456789ab", "caf\xe9\n", std::chrono::minutes(10),
     std::nullopt, false, std::nullopt, true},
    // A write killed before its rename: the text is cut off anywhere, and its torn last line is no line of anyone's.
    {"ACopyOfThePageCutOffMidLineGoes", ".page.md.tmp-0123456789ab", pageText.substr(0, pageText.size() - 4),
     std::chrono::minutes(10), std::nullopt, false},
    // Typed text usually ends without a line break: a last line no line of the page begins with is someone's words.
    {"ALastLineWithoutABreakAfterThePagesLinesBecomesAConflictCopy", ".page.md.tmp-0123456789ab",
     pageText + "half a li", std::chrono::minutes(10), "mine\nshared\nhalf a li", false},
    {"ATornTextWithALineThePageLacksBecomesAConflictCopy", ".page.md.tmp-0123456789ab", pageText + "their line\nhal",
     std::chrono::minutes(10), "mine\nshared\ntheir line\nhal", false},
    // What a save killed right after its exchange leaves: the page's file as the library recorded it, which the save
    // was replacing with newer text. Only exactly that text.
    {"TheTextRecordedForThePageGoes", ".page.md.tmp-0123456789ab", recordedDraft, std::chrono::minutes(10),
     std::nullopt, false, recordedDraft},
    {"ATextOtherThanTheRecordedOneBecomesAConflictCopy", ".page.md.tmp-0123456789ab", recordedDraft + "their line\n",
     std::chrono::minutes(10), "old draft\ntheir line\n", false, recordedDraft},
};

void PrintTo(const StaleCase &c, std::ostream *out) {
    *out << c.name;
}

class StaleTemporaryFiles : public ::testing::TestWithParam<StaleCase> {};

TEST_P(StaleTemporaryFiles, GoOnlyWhenThePageHoldsTheirLines) {
    const StaleCase &c = GetParam();
    TemporaryFolder folder;
    folder.writeFile("page.md", pageText);
    folder.writeFile(c.leftName, c.leftText);

    VeltoPageLibrary::RecordedPageVersions recorded;
    if (c.recorded) {
        recorded.note("page.md", *velto::contentChecksum(*c.recorded), static_cast<std::int64_t>(c.recorded->size()));
    }

    VeltoPageLibrary::removeStaleTemporaryFiles(folder.path(), {}, recorded, std::chrono::system_clock::now() + c.age,
                                                velto::defaultFileSystem());

    EXPECT_EQ(folder.exists(c.leftName), c.leftStays);
    EXPECT_EQ(folder.readFile("page.md"), pageText);
    std::map<std::string, std::string> copies;
    std::vector<std::string> keptTexts;
    for (const auto &entry : fs::directory_iterator(folder.path())) {
        auto name = entry.path().filename().string();
        if (name.find(" (kept ") != std::string::npos) {
            keptTexts.push_back(folder.readFile(name));
        } else if (name != "page.md" && !name.starts_with(".")) {
            copies.emplace(name, folder.readFile(name));
        }
    }
    EXPECT_EQ(keptTexts, c.keptVisibly ? std::vector<std::string>{c.leftText} : std::vector<std::string>{});
    if (!c.copied) {
        EXPECT_TRUE(copies.empty()) << copies.begin()->first;
        return;
    }
    ASSERT_EQ(copies.size(), 1u);
    auto copy = velto::VeltoPageFileContent::parse(copies.begin()->second);
    EXPECT_EQ(copy.body.text(), *c.copied);
    EXPECT_EQ(copy.conflictOriginalPageID(), velto::Uuid::parse("A1000000-0000-4000-8000-000000000001"));
}

INSTANTIATE_TEST_SUITE_P(Cases, StaleTemporaryFiles, ::testing::ValuesIn(staleCases),
                         [](const ::testing::TestParamInfo<StaleCase> &info) { return info.param.name; });

/// A leftover named as the process's file system names the temporary of a write of `intended`.
std::string temporaryNameFor(const std::string &intended) {
    return ".page.md.tmp-0123456789ab-" + velto::intendedBytesTag(intended);
}

struct TaggedCase {
    const char *name;
    std::string pageFile;      // what page.md holds
    std::string intended;      // what the temporary was written to hold
    std::string left;          // what it holds
    bool copied;               // kept as a conflict copy, else gone
    bool beingWritten = false; // left with the mode of a temporary still being written, as a kill inside its write
};

const std::string roomPage = "---\nvelto:\n  id: A1000000-0000-4000-8000-000000000001\n---\nPlan\nRoom 12";
const std::string roomCorrected = "---\nvelto:\n  id: A1000000-0000-4000-8000-000000000001\n---\nPlan\nRoom 1";

const TaggedCase taggedCases[] = {
    // Written whole and killed before its exchange: "Room 1" is a line of its own, not a piece of "Room 12".
    {"AWholeTextWhoseLastLineBeginsALineOfThePageIsKept", roomPage, roomCorrected, roomCorrected, true},
    // The page's previous file, taken out by an exchange that put the intended text in place: whole, too.
    {"TheFileAnExchangeTookOutIsWholeAndKept", roomCorrected + "2", roomCorrected + "2", roomCorrected, true},
    // Cut short by a kill while it was written: a torn last line that a line of the page begins with is no one's.
    {"ATextCutShortGoesWhenThePageHoldsItsLines", roomPage, roomPage + "\nbooked\n", roomCorrected, false, true},
    // Whole, and every line of it the page's.
    {"AWholeTextThePageHoldsGoes", roomPage + "\n", roomPage + "\n", roomPage + "\n", false},
};

void PrintTo(const TaggedCase &c, std::ostream *out) {
    *out << c.name;
}

class TaggedLeftover : public ::testing::TestWithParam<TaggedCase> {};

TEST_P(TaggedLeftover, IsJudgedWholeOrTornByWhatItsNameSaysItHolds) {
    const TaggedCase &c = GetParam();
    TemporaryFolder folder;
    folder.writeFile("page.md", c.pageFile);
    const std::string left = temporaryNameFor(c.intended);
    folder.writeFile(left, c.left);
    if (c.beingWritten) {
        fs::permissions(folder / left, static_cast<fs::perms>(velto::temporaryBeingWrittenPermissions));
    }

    auto copies = VeltoPageLibrary::removeStaleTemporaryFiles(
        folder.path(), {}, {}, std::chrono::system_clock::now() + std::chrono::minutes(10), velto::defaultFileSystem());

    EXPECT_FALSE(folder.exists(left));
    EXPECT_EQ(folder.readFile("page.md"), c.pageFile);
    ASSERT_EQ(copies.size(), c.copied ? 1u : 0u);
    if (c.copied) {
        const std::string copy = folder.readFile(*copies[0].relativeFilePath);
        EXPECT_EQ(velto::VeltoPageFileContent::parse(copy).body.text(),
                  velto::VeltoPageFileContent::parse(c.left).body.text());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TaggedLeftover, ::testing::ValuesIn(taggedCases),
                         [](const ::testing::TestParamInfo<TaggedCase> &info) { return info.param.name; });

// A leftover written while its page was open to others (0644), judged after the page's owner made it private (0600):
// the copy of it holds the page's words and is as private as the page is now. Before, it took the leftover's 0644.
// Found by the torture test (seed 1104 of its test run, with every action).
TEST(StaleTemporaryFiles, ACopyIsNoMoreOpenThanItsPageIsNow) {
    TemporaryFolder folder;
    folder.writeFile("page.md", pageText);
    folder.writeFile(".page.md.tmp-0123456789ab", pageText + "their line\n");
    fs::permissions(folder / ".page.md.tmp-0123456789ab",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(folder / "page.md", fs::perms::owner_read | fs::perms::owner_write);

    auto copies = VeltoPageLibrary::removeStaleTemporaryFiles(
        folder.path(), {}, {}, std::chrono::system_clock::now() + std::chrono::minutes(10), velto::defaultFileSystem());

    ASSERT_EQ(copies.size(), 1u);
    EXPECT_NE(folder.readFile(*copies[0].relativeFilePath).find("their line"), std::string::npos);
    EXPECT_EQ(fs::status(folder / *copies[0].relativeFilePath).permissions() &
                  (fs::perms::group_all | fs::perms::others_all),
              fs::perms::none);
}

// A file a removal took aside to prove it, left there by a process killed before it was removed or put back, was
// never proven: it goes back to its name.
TEST(StaleTemporaryFiles, AFileLeftAsideGoesBack) {
    TemporaryFolder folder;
    folder.writeFile(".page.md.aside-0123456789ab", pageText);

    VeltoPageLibrary::removeStaleTemporaryFiles(
        folder.path(), {}, {}, std::chrono::system_clock::now() + std::chrono::minutes(10), velto::defaultFileSystem());

    EXPECT_FALSE(folder.exists(".page.md.aside-0123456789ab"));
    EXPECT_EQ(folder.readFile("page.md"), pageText);
}

// Where another file has come to the name since, both stay: that file in place, the one left aside beside it under
// the visible "(kept …)" name, where it is found, as a removal that did not go ahead leaves it while it runs.
/// The names of the folder's files that start with the text.
std::vector<std::string> filesStartingWith(const TemporaryFolder &folder, const std::string &start) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder.path())) {
        if (entry.path().filename().string().starts_with(start)) {
            names.push_back(entry.path().filename().string());
        }
    }
    return names;
}

TEST(StaleTemporaryFiles, AFileLeftAsideWhoseNameIsTakenIsKeptBesideIt) {
    TemporaryFolder folder;
    folder.writeFile(".page.md.aside-0123456789ab", pageText);
    folder.writeFile("page.md", "their new file\n");

    VeltoPageLibrary::removeStaleTemporaryFiles(
        folder.path(), {}, {}, std::chrono::system_clock::now() + std::chrono::minutes(10), velto::defaultFileSystem());

    EXPECT_FALSE(folder.exists(".page.md.aside-0123456789ab"));
    EXPECT_EQ(folder.readFile("page.md"), "their new file\n");
    auto kept = filesStartingWith(folder, "page (kept ");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(folder.readFile(kept[0]), pageText);
}

// A name too long for the prefix gives the short form, which names no file: the file comes back under a visible
// "(kept …)" page file name instead of staying hidden.
TEST(StaleTemporaryFiles, AFileLeftAsideUnderTheShortFormComesBackAsAKeptPageFile) {
    TemporaryFolder folder;
    folder.writeFile(".velto.aside-0123456789ab", pageText);

    VeltoPageLibrary::removeStaleTemporaryFiles(
        folder.path(), {}, {}, std::chrono::system_clock::now() + std::chrono::minutes(10), velto::defaultFileSystem());

    EXPECT_FALSE(folder.exists(".velto.aside-0123456789ab"));
    auto kept = filesStartingWith(folder, "velto (kept ");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(kept[0].ends_with(".md")) << kept[0];
    EXPECT_EQ(folder.readFile(kept[0]), pageText);
}

} // namespace
