// The torture test's own parts, each on inputs whose answer is known: the schedule a seed makes, the shrinking,
// the invariants' findings on folders made to break them, the processes it stops, and the shim's counted calls.

#include "Actors.h"
#include "FileActions.h"
#include "FolderScan.h"
#include "Invariants.h"
#include "Process.h"
#include "Schedule.h"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

namespace velto::torture {
namespace {

namespace fs = std::filesystem;

SeenEntry file(const std::string &bytes, mode_t permissions = 0644, ino_t inode = 1) {
    SeenEntry entry;
    entry.type = fs::file_type::regular;
    entry.bytes = bytes;
    entry.permissions = permissions;
    entry.inode = inode;
    return entry;
}

const std::string pageID = "0f4b6a2e-3c1d-4e5f-8a9b-0c1d2e3f4a5b";
const std::string page = "---\nvelto:\n  id: " + pageID + "\n---\n# Plan\ntk000001x Room 12\n";
const std::string copyOfPage = "---\nvelto:\n  id: 1f4b6a2e-3c1d-4e5f-8a9b-0c1d2e3f4a5b\n  conflict-of: " + pageID +
                               "\n---\n# Plan\ntk000001x Room 12\n";

TEST(TortureSchedule, ASeedReplaysItsStepsAndKeepsToTheEnabledActions) {
    std::set<std::string> all(actionNames().begin(), actionNames().end());
    EXPECT_EQ(scheduleOf(7, 50, all), scheduleOf(7, 50, all));
    EXPECT_NE(scheduleOf(7, 50, all), scheduleOf(8, 50, all));
    EXPECT_EQ(scheduleOf(7, 50, all).size(), 50u);
    for (const auto &step : scheduleOf(7, 200, {"append", "kill"})) {
        EXPECT_TRUE(step.action == "append" || step.action == "kill") << step.action;
    }
    EXPECT_TRUE(scheduleOf(7, 50, {}).empty());
}

TEST(TortureSchedule, ShrinkingKeepsOnlyTheStepsTheFailureNeeds) {
    std::vector<Step> steps;
    for (std::uint64_t pick = 0; pick < 30; ++pick) {
        steps.push_back({"append", pick});
    }
    // Fails invariant 1 when steps 4 and 17 both run, in that order; invariant 2 when only 9 runs.
    auto fails = [](const std::vector<Step> &candidate) -> std::optional<Violation> {
        bool four = false;
        for (const auto &step : candidate) {
            four = four || step.pick == 4;
            if (four && step.pick == 17) {
                return Violation{1, "lost"};
            }
        }
        return std::nullopt;
    };
    auto far = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    EXPECT_EQ(shrink(steps, 1, fails, far), (std::vector<Step>{{"append", 4}, {"append", 17}}));
    // Another invariant's failure does not count as the same fault.
    EXPECT_EQ(shrink(steps, 2, fails, far), steps);
    EXPECT_EQ(shrink(steps, 1, fails, std::chrono::steady_clock::now() - std::chrono::seconds(1)), steps);
}

TEST(TortureTokens, EveryOccurrenceCountsAndNoTokenIsAnother) {
    EXPECT_EQ(tokenText(42), "tk000042x");
    EXPECT_EQ(tokenText(1234567), "tk1234567x");
    struct Case {
        std::string text;
        std::map<std::string, int> counts;
    };
    const std::vector<Case> cases = {
        {"tk000001x a\ntk000001x a\n", {{"tk000001x", 2}}},
        {"tk000001x\ntk0000012x", {{"tk000001x", 1}, {"tk0000012x", 1}}},
        {"caf\xe9 tk000003x", {{"tk000003x", 1}}},
        {"tk00001x tk000001 tk", {}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(tokenCounts(c.text), c.counts) << c.text;
    }
}

TEST(TortureInvariants, ALineCountsOnlyWhereAUserFindsItAsOftenAsWritten) {
    const std::map<std::string, int> once = {{"tk000001x", 1}};
    const std::map<std::string, int> twice = {{"tk000001x", 2}};
    struct Case {
        const char *name;
        std::map<std::string, int> required;
        FolderView pages;
        FolderView setAside;
        bool countingHidden;
        bool missing;
    };
    const std::vector<Case> cases = {
        {"in a page", once, {{"a.md", file("tk000001x x\n")}}, {}, false, false},
        {"in a subfolder's page", once, {{"Notes/a.md", file("tk000001x x\n")}}, {}, false, false},
        {"set aside by another program", once, {}, {{"Held/a.md", file("tk000001x x\n")}}, false, false},
        {"only in a hidden temporary, while steps run", once, {{".a.md.tmp-1", file("tk000001x\n")}}, {}, true, false},
        {"only in a hidden temporary, after the heal", once, {{".a.md.tmp-1", file("tk000001x\n")}}, {}, false, true},
        {"only in the library's own files", once, {{".velto/manifest.json", file("tk000001x")}}, {}, true, true},
        {"nowhere", once, {{"a.md", file("other\n")}}, {}, false, true},
        {"a repeated line once", twice, {{"a.md", file("tk000001x\n")}}, {}, false, true},
        {"a repeated line once in each of two copies",
         twice,
         {{"a.md", file("tk000001x\n")}, {"b.md", file("tk000001x\n")}},
         {},
         false,
         true},
        {"a repeated line twice in one file", twice, {{"a.md", file("tk000001x\ntk000001x\n")}}, {}, false, false},
        {"a line no longer required", {{"tk000001x", 0}}, {}, {}, false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(missingLines(c.required, c.pages, c.setAside, c.countingHidden).empty(), !c.missing) << c.name;
    }
}

TEST(TortureInvariants, ALineCutShortCountsOnlyAsALineOfItsOwn) {
    const std::map<std::string, int> cut = {{"tk000001x Room 1", 1}};
    struct Case {
        const char *name;
        FolderView pages;
        bool missing;
    };
    const std::vector<Case> cases = {
        {"the last line of a file", {{"a.md", file("Plan\ntk000001x Room 1")}}, false},
        {"a line of a copy", {{"b.md", file("tk000001x Room 1\nPlan\n")}}, false},
        {"only the whole line it begins", {{"a.md", file("Plan\ntk000001x Room 12\n")}}, true},
        {"only in a hidden leftover", {{".a.md.tmp-1", file("tk000001x Room 1")}}, true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(missingCutLines(cut, c.pages, {}, false).empty(), !c.missing) << c.name;
    }
}

TEST(TortureInvariants, NoFileVeltoMakesIsOpenToMoreUsersThanItsPage) {
    const std::map<std::string, mode_t> pageModes = {{"0F4B6A2E-3C1D-4E5F-8A9B-0C1D2E3F4A5B", 0600}};
    struct Case {
        const char *name;
        FolderView before;
        FolderView after;
        std::set<std::string> touchedByOther;
        bool open;
    };
    const std::vector<Case> cases = {
        {"a 0644 copy of a 0600 page",
         {{"a.md", file(page, 0600)}},
         {{"a.md", file(page, 0600)}, {"b.md", file(copyOfPage, 0644)}},
         {},
         true},
        {"a 0600 copy of a 0600 page", {}, {{"b.md", file(copyOfPage, 0600)}}, {}, false},
        {"a 0400 copy of a 0600 page", {}, {{"b.md", file(copyOfPage, 0400)}}, {}, false},
        {"a 0640 page replacing its 0600 file",
         {{"a.md", file(page, 0600, 1)}},
         {{"a.md", file(page, 0640, 2)}},
         {},
         true},
        {"a 0600 page replaced by another program as 0644",
         {{"a.md", file(page, 0600, 1)}},
         {{"a.md", file(page, 0644, 2)}},
         {"a.md"},
         false},
        {"a file left as it was", {{"a.md", file(page, 0644, 1)}}, {{"a.md", file(page, 0644, 1)}}, {}, false},
        {"a new page of no page", {}, {{"c.md", file("# New\n", 0644)}}, {}, false},
        {"a page's file made again after it went", {}, {{"a.md", file(page, 0664)}}, {}, true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(filesMoreOpenThanTheirPage(c.before, c.after, pageModes, c.touchedByOther).empty(), !c.open)
            << c.name;
    }
}

TEST(TortureInvariants, AnyChangeOutsideIsFound) {
    const FolderView before = {{"Outside/a.md", file("a")}, {"Held/moved-out-1/n.md", file("saved", 0644, 2)}};
    // Notes was moved out while a save stopped after its write there: n.md held "read" before that save.
    const std::vector<FolderMovedOutDuringSave> movedOut = {
        {"Held/moved-out-1", {{"Held/moved-out-1/n.md", file("read", 0644, 1)}}}};
    struct Case {
        const char *name;
        FolderView after;
        std::vector<FolderMovedOutDuringSave> movedOut;
        std::size_t findings;
    };
    const std::vector<Case> cases = {
        {"nothing changed", before, {}, 0},
        {"bytes changed", {{"Outside/a.md", file("a2")}, {"Held/moved-out-1/n.md", file("saved", 0644, 2)}}, {}, 1},
        {"permissions changed",
         {{"Outside/a.md", file("a", 0600)}, {"Held/moved-out-1/n.md", file("saved", 0644, 2)}},
         {},
         1},
        {"a file appeared",
         [&] {
             auto after = before;
             after["Outside/c.md"] = file("");
             return after;
         }(),
         {},
         1},
        {"a file went", {{"Held/moved-out-1/n.md", file("saved", 0644, 2)}}, {}, 1},
        {"a save's write taken back when it met its folder moved out",
         {{"Outside/a.md", file("a")}, {"Held/moved-out-1/n.md", file("read", 0644, 1)}},
         movedOut,
         0},
        {"written again into a folder moved out during the save",
         {{"Outside/a.md", file("a")}, {"Held/moved-out-1/n.md", file("saved twice", 0644, 2)}},
         movedOut,
         1},
        {"a file of a folder moved out during the save went", {{"Outside/a.md", file("a")}}, movedOut, 1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(changesOutside(before, c.after, c.movedOut).size(), c.findings) << c.name;
    }
}

TEST(TortureFolderScan, FrontMatterNamesThePageAndTheOneItCopies) {
    EXPECT_EQ(pageFileIdentity(page).pageID, pageID);
    EXPECT_EQ(pageFileIdentity(page).conflictOf, std::nullopt);
    EXPECT_EQ(pageFileIdentity(copyOfPage).conflictOf, pageID);
    EXPECT_EQ(pageFileIdentity("---\r\nvelto-id: X\r\nvelto-conflict-of: Y\r\n---\r\n").conflictOf, "Y");
    EXPECT_EQ(pageFileIdentity("# id: X\n").pageID, std::nullopt);
    EXPECT_EQ(pageFileIdentity("---\ntitle: a\n---\nid: X\n").pageID, std::nullopt);
    EXPECT_TRUE(isHidden(".velto/manifest.json"));
    EXPECT_TRUE(isHidden("Notes/.a.md.tmp-1"));
    EXPECT_FALSE(isHidden("Notes/a.md"));
}

TEST(TortureFolderScan, LinksAreListedNeverFollowed) {
    fs::path folder = fs::temp_directory_path() / ("velto-torture-scan-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "Pages");
    fs::create_directories(folder / "Outside");
    std::ofstream(folder / "Outside" / "secret.md") << "tk000001x\n";
    fs::create_directory_symlink(folder / "Outside", folder / "Pages" / "Linked");
    std::ofstream(folder / "Pages" / "a.md") << "a\n";
    ::chmod((folder / "Pages" / "a.md").c_str(), 0600);
    auto view = viewOfFolder(folder / "Pages");
    fs::remove_all(folder);
    ASSERT_EQ(view.size(), 2u);
    EXPECT_EQ(view["Linked"].type, fs::file_type::symlink);
    EXPECT_EQ(view["Linked"].linkTarget, (folder / "Outside").string());
    EXPECT_EQ(view["a.md"].bytes, "a\n");
    EXPECT_EQ(view["a.md"].permissions, 0600u);
}

/// A run's folders holding two pages of another program's, made without Velto: the other program's actions and the
/// heal need no writer, so the driver is a program that answers nothing and succeeds.
class HandMadeRun {
    // First, so that it is made before the run that lies beneath it.
    fs::path root_;

public:
    explicit HandMadeRun(const std::string &name)
        : root_(fs::canonical(fs::temp_directory_path()) / ("velto-torture-" + name + "-" + std::to_string(::getpid())))
        , trial(Folders{root_, root_ / "Pages", root_ / "Outside", root_ / "Held", root_ / "Copies", root_ / "scratch"},
                Tools{"/bin/true", "", false}, figures) {
        fs::remove_all(root_);
        startLibrary(trial);
        std::ofstream(trial.folders.pages / "a.md") << "# A\ntk000101x café au lait\ntk000102x room twelve\n";
        ::chmod((trial.folders.pages / "a.md").c_str(), 0600);
        trial.require("tk000101x tk000102x");
        trial.pagesSeen = viewOfFolder(trial.folders.pages);
        trial.noteOutsideChangedByTest();
        before = trial.pagesSeen;
        outsideBefore = viewOfFolder(trial.folders.outside);
    }
    ~HandMadeRun() {
        std::error_code error;
        for (const auto &entry : fs::recursive_directory_iterator(root_, error)) {
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add | fs::perm_options::nofollow,
                            error);
        }
        fs::remove_all(root_, error);
    }

    Figures figures;
    Trial trial;
    FolderView before;
    FolderView outsideBefore;
};

// A save killed while it had a file taken aside leaves it under a hidden name, and the next load puts it back at its
// own: the heal gives it back its mode there too, or the healed library would name it as unreadable (seed 9200061).
TEST(TortureOtherProgram, TheHealRestoresTheModeOfAFileASaveTookAside) {
    HandMadeRun run("aside");
    const fs::path page = run.trial.folders.pages / "a.md";
    const fs::path aside = run.trial.folders.pages / ".a.md.aside-0123456789ab";
    run.trial.ledger.changedModes.emplace("a.md", 0600); // as another program's `chmod 000 a.md` records it
    ::chmod(page.c_str(), 0000);
    fs::rename(page, aside);
    heal(run.trial);
    EXPECT_EQ(fs::status(aside).permissions() & fs::perms::mask, fs::perms::owner_read | fs::perms::owner_write);
}

// Whatever another program did, the heal leaves every page file a UTF-8 file of its first permissions at its name,
// every line it wrote findable, and the tree outside as it was; otherwise the final checks would blame Velto.
TEST(TortureOtherProgram, TheHealUndoesWhatItDid) {
    const std::vector<std::vector<OtherAction>> sequences = {
        {OtherAction::append},
        {OtherAction::rewrite},
        {OtherAction::openInEditor, OtherAction::saveBack},
        {OtherAction::holdOpen, OtherAction::writeHeld},
        {OtherAction::holdOpen},
        {OtherAction::toLatin1},
        {OtherAction::toLatin1, OtherAction::backToUtf8},
        {OtherAction::changeMode},
        {OtherAction::oddEntry},
        {OtherAction::oddEntry, OtherAction::changeMode},
        {OtherAction::moveFolderOut},
        {OtherAction::createFile},
    };
    for (std::size_t index = 0; index < sequences.size(); ++index) {
        for (std::uint64_t pick = 1; pick <= 6; ++pick) {
            SCOPED_TRACE("sequence " + std::to_string(index) + ", pick " + std::to_string(pick));
            HandMadeRun run("heal");
            Choices choices(pick);
            for (auto action : sequences[index]) {
                otherProgramActs(run.trial, choices, action);
                run.trial.pagesSeen = viewOfFolder(run.trial.folders.pages);
            }
            heal(run.trial);

            auto pages = viewOfFolder(run.trial.folders.pages);
            EXPECT_EQ(missingLines(run.trial.ledger.required, pages, viewOfFolder(run.trial.folders.held), false),
                      std::vector<std::string>{});
            for (const auto &[path, entry] : run.before) {
                if (entry.type == fs::file_type::regular && path.ends_with(".md")) {
                    ASSERT_TRUE(pages.contains(path)) << path;
                    EXPECT_EQ(pages[path].type, fs::file_type::regular) << path;
                    EXPECT_EQ(pages[path].permissions, entry.permissions) << path;
                    EXPECT_EQ(pages[path].bytes.find('\xe9'), std::string::npos) << path;
                }
            }
            EXPECT_EQ(changesOutside(run.outsideBefore, viewOfFolder(run.trial.folders.outside)),
                      std::vector<std::string>{});
            EXPECT_TRUE(run.trial.ledger.oddEntries.empty());
            EXPECT_TRUE(run.trial.ledger.openForWriting.empty());
        }
    }
}

TEST(TortureOtherProgram, ALineCountsOnceItIsWritten) {
    HandMadeRun run("count");
    Choices choices(3);
    auto before = run.trial.ledger.required.size();
    otherProgramActs(run.trial, choices, OtherAction::holdOpen, std::string("a.md"));
    EXPECT_EQ(run.trial.ledger.required.size(), before) << "opening writes nothing";
    otherProgramActs(run.trial, choices, OtherAction::writeHeld, std::string("a.md"));
    EXPECT_EQ(run.trial.ledger.required.size(), before + 1);
    EXPECT_EQ(missingLines(run.trial.ledger.required, viewOfFolder(run.trial.folders.pages), {}, false),
              std::vector<std::string>{});
    // A line written to a file that another program replaced meanwhile is in no file: the invariant finds it.
    otherProgramActs(run.trial, choices, OtherAction::holdOpen, std::string("a.md"));
    fs::path path = run.trial.folders.pages / "a.md";
    std::string bytes = fileBytes(path);
    fs::remove(path);
    std::ofstream(path) << bytes;
    otherProgramActs(run.trial, choices, OtherAction::writeHeld, std::string("a.md"));
    EXPECT_EQ(missingLines(run.trial.ledger.required, viewOfFolder(run.trial.folders.pages), {}, false).size(), 1u);
}

// A line written through a descriptor held open goes on a line of its own after a line another program cut short: the
// descriptor, open for writing only, cannot read whether the file ends inside a line (seed 900126 of the long run,
// whose cut line was joined with the held descriptor's line and so counted lost).
TEST(TortureOtherProgram, ALineWrittenThroughAHeldDescriptorStartsALineOfItsOwn) {
    HandMadeRun run("held-after-cut");
    Choices choices(3);
    otherProgramActs(run.trial, choices, OtherAction::holdOpen, std::string("a.md"));
    fs::path path = run.trial.folders.pages / "a.md";
    std::ofstream(path, std::ios::app) << "tk000301x room tw";
    otherProgramActs(run.trial, choices, OtherAction::writeHeld, std::string("a.md"));
    EXPECT_NE(fileBytes(path).find("tk000301x room tw\n"), std::string::npos) << fileBytes(path);
}

// A line another program wrote cut short stops being required when the user takes out a text that holds it (deletes
// the page of that line), as a whole line does.
TEST(TortureLedger, ATextTakenOutReleasesTheCutLinesItHolds) {
    HandMadeRun run("release");
    run.trial.ledger.requiredCutLines["tk000201x room tw"] = 1;
    run.trial.ledger.requiredCutLines["tk000202x plain"] = 1;
    run.trial.release("# A\ntk000201x room tw");
    EXPECT_EQ(run.trial.ledger.requiredCutLines.at("tk000201x room tw"), 0);
    EXPECT_EQ(run.trial.ledger.requiredCutLines.at("tk000202x plain"), 1);
}

// What another program writes outside while it acts (through a folder link it made) is taken in; what was written
// outside before it acted, by anyone else, is still found.
TEST(TortureOutside, OnlyWhatAnotherProgramWroteMeanwhileIsTakenIn) {
    HandMadeRun run("outside");
    std::ofstream(run.trial.folders.outside / "before.md") << "written outside by a save\n";
    FolderView before = run.trial.outsideNow();
    std::ofstream(run.trial.folders.outside / "meanwhile.md") << "written by the other program\n";
    run.trial.noteOutsideChangedSince(before);
    auto findings = changesOutside(run.trial.outsideSeen, run.trial.outsideNow());
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_NE(findings[0].find("before.md"), std::string::npos) << findings[0];
}

// A program holding a file open writes after another program (not Velto) renamed a new file over it: the line goes to
// a file no name leads to, by that program's doing, and is not required of the library.
TEST(TortureOtherProgram, ALineWrittenToAFileAnotherProgramReplacedIsNotRequired) {
    HandMadeRun run("replaced");
    Choices choices(5);
    otherProgramActs(run.trial, choices, OtherAction::holdOpen, std::string("a.md"));
    otherProgramActs(run.trial, choices, OtherAction::rewrite, std::string("a.md"));
    otherProgramActs(run.trial, choices, OtherAction::writeHeld, std::string("a.md"));
    EXPECT_EQ(missingLines(run.trial.ledger.required, viewOfFolder(run.trial.folders.pages), {}, false),
              std::vector<std::string>{});
}

TEST(TortureProcess, AStoppedProgramWaitsUntilItIsResumed) {
    std::string stem = (fs::temp_directory_path() / ("velto-torture-process-" + std::to_string(::getpid()))).string();
    Process process({"/bin/sh", "-c", "read line; kill -STOP $$; echo \"$line after\""}, {}, "before\n", stem);
    EXPECT_EQ(process.waitUntilStoppedOrEnded(std::chrono::seconds(30)), Process::State::stopped);
    process.resume();
    EXPECT_EQ(process.waitUntilStoppedOrEnded(std::chrono::seconds(30)), Process::State::exited);
    EXPECT_EQ(process.exitStatus(), 0);
    EXPECT_EQ(process.output(), "before after\n");
    for (const char *ending : {".in", ".out", ".err"}) {
        fs::remove(stem + ending);
    }
}

TEST(TortureProcess, AProgramThatDoesNotEndIsKilledAtItsTimeOut) {
    std::string stem = (fs::temp_directory_path() / ("velto-torture-hang-" + std::to_string(::getpid()))).string();
    auto run = runToEnd({"/bin/sleep", "60"}, {}, "", stem, std::chrono::milliseconds(200));
    EXPECT_TRUE(run.timedOut);
    EXPECT_TRUE(run.killed);
    for (const char *ending : {".in", ".out", ".err"}) {
        fs::remove(stem + ending);
    }
}

TEST(TortureShim, TheCountedCallKillsOrFails) {
    fs::path folder = fs::canonical(fs::temp_directory_path()) / ("velto-torture-shim-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // touch opens each file to create it: one counted call per file.
    const std::vector<std::string> command = {"touch", (folder / "first").string(), (folder / "second").string()};
    struct Case {
        const char *name;
        std::map<std::string, std::string> plan;
        bool killed;
        bool secondWritten;
    };
    const std::vector<Case> cases = {
        {"no plan", {}, false, true},
        {"killed at the second file's creation", {{"VELTO_TORTURE_KILL_AT", "2"}}, true, false},
        {"the second creation fails",
         {{"VELTO_TORTURE_FAIL_AT", "2"}, {"VELTO_TORTURE_FAIL_ERRNO", "28"}},
         false,
         false},
    };
    for (const auto &c : cases) {
        fs::remove(folder / "first");
        fs::remove(folder / "second");
        auto environment = c.plan;
        environment["LD_PRELOAD"] = VELTO_TORTURE_SHIM;
        environment["VELTO_TORTURE_FOLDER"] = folder.string();
        auto run = runToEnd(command, environment, "", (folder / "run").string(), std::chrono::seconds(30));
        EXPECT_EQ(run.killed, c.killed) << c.name;
        EXPECT_TRUE(fs::exists(folder / "first")) << c.name;
        EXPECT_EQ(fs::exists(folder / "second"), c.secondWritten) << c.name << run.errorOutput;
    }
    fs::remove_all(folder);
}

} // namespace
} // namespace velto::torture
