/*
 * Drives the Storage page's flow for choosing a Pages folder, run to completion against the
 * doubles. Each test sets the folder the chooser returns and queues the alert answers. It then
 * checks three things: the alert titles and messages that appear, the folder-connection choice
 * passed to the storage callback, and that both entry points are usable again afterwards. Folder
 * trees are built in a TemporaryFolder, where a `.velto/manifest.json` makes a folder an existing
 * library. Later tests cover refusals made before any question, a failed change, a refresh during
 * a change, and deleting archived pages.
 */
#include "SettingsTestSupport.h"

#include "support/TemporaryFolder.h"
#include "ui/HoverButton.h"

#include <QtGui/QAction>

#include <sys/stat.h>
#include <unistd.h>

namespace velto::testing {
namespace {

using Operation = VeltoFolderConnectionOperation;
using Mode = VeltoFolderOwnershipMode;

// Fixture whose current Pages folder is files/Current. Every refusal for a nested folder below is
// measured against that path.
class PagesFolderFlow : public SettingsWindowTest {
protected:
    void SetUp() override {
        SettingsWindowTest::SetUp();
        doubles.pagesFolder = files.createFolder("Current");
    }
    // Sets what the folder chooser will return, then runs the whole asynchronous flow through
    // finish. Every alert and folder change it causes is therefore recorded before the caller
    // looks.
    void choose(const std::filesystem::path &folder) {
        doubles.chosenFolder = folder;
        finish(controller().storagePage().choosePagesFolder());
    }
    // Gives the selection of the last recorded folder change, or nullopt when no change reached
    // the callback, as after any cancel or refusal.
    std::optional<VeltoFolderConnectionChoice> handedOn() const {
        if (doubles.folderChanges.empty()) {
            return std::nullopt;
        }
        return doubles.folderChanges.back().selection;
    }
    // Checked after every outcome, whether connected, cancelled or refused. The button and the
    // reset action must both be enabled again, and the page must no longer report a change in
    // progress.
    void expectControlsBack() {
        EXPECT_TRUE(controller().storagePage().pagesFolderButton->isEnabled());
        EXPECT_TRUE(controller().storagePage().resetPagesFolderAction->isEnabled());
        EXPECT_FALSE(controller().storagePage().isChangingPagesFolder());
    }

    TemporaryFolder files;
};

TEST_F(PagesFolderFlow, OutcomesByWhatTheFolderHoldsAndTheAnswers) {
    // Library already holds a manifest, so it is connected whole without a question. Empty has no
    // files. Notes holds two Markdown files. Nested holds one file and a Velto subfolder that is
    // itself a library.
    files.writeFile("Library/.velto/manifest.json", "{}");
    files.createFolder("Empty");
    files.writeFile("Notes/one.md", "# One\n");
    files.writeFile("Notes/two.md", "# Two\n");
    files.writeFile("Nested/one.md", "# One\n");
    files.writeFile("Nested/Velto/.velto/manifest.json", "{}");

    struct Case {
        const char *name;
        const char *folder;
        std::deque<int> answers;
        std::vector<std::string> dialogs;
        std::optional<VeltoFolderConnectionChoice> decision;
    };
    // Answers are consumed in dialog order. For Notes with 1000 then 1001, the vault question
    // leads into Notes/Velto, which is empty, so the start-fresh question follows and 1001 there
    // copies the current library. For Nested with 1000, Nested/Velto is already a library, so no
    // content question comes and it is connected instead.
    const Case cases[] = {
        {"library",
         "Library",
         {},
         {},
         VeltoFolderConnectionChoice{files / "Library", Mode::wholeFolder, Operation::connectExistingLibrary}},
        {"empty, fresh",
         "Empty",
         {1000},
         {"Start fresh in “Empty”?"},
         VeltoFolderConnectionChoice{files / "Empty", Mode::managedFolder, Operation::useSelectedFolderContents}},
        {"empty, copy",
         "Empty",
         {1001},
         {"Start fresh in “Empty”?"},
         VeltoFolderConnectionChoice{files / "Empty", Mode::managedFolder, Operation::copyCurrentLibrary}},
        {"subfolder, copy",
         "Notes",
         {1000, 1001},
         {"Keep this vault unchanged?", "Start fresh in “Velto”?"},
         VeltoFolderConnectionChoice{files / "Notes" / "Velto", Mode::managedFolder, Operation::copyCurrentLibrary}},
        {"subfolder holding a library",
         "Nested",
         {1000},
         {"Keep this vault unchanged?"},
         VeltoFolderConnectionChoice{files / "Nested" / "Velto", Mode::managedFolder,
                                     Operation::connectExistingLibrary}},
        {"entire folder, its pages",
         "Notes",
         {1001, 1000, 1000},
         {"Keep this vault unchanged?", "Let Velto manage this entire folder?", "Bring your current pages to “Notes”?"},
         VeltoFolderConnectionChoice{files / "Notes", Mode::wholeFolder, Operation::useSelectedFolderContents}},
        {"entire folder, then cancel",
         "Notes",
         {1001, 1001},
         {"Keep this vault unchanged?", "Let Velto manage this entire folder?"},
         std::nullopt},
        {"cancel the first question", "Notes", {1002}, {"Keep this vault unchanged?"}, std::nullopt},
        {"cancel the content question", "Empty", {1002}, {"Start fresh in “Empty”?"}, std::nullopt},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // The doubles outlive each case. Earlier alerts and changes are cleared so that the title
        // list and handedOn see only this case.
        doubles.alerts.clear();
        doubles.folderChanges.clear();
        doubles.alertAnswers = test.answers;
        choose(files / test.folder);
        EXPECT_EQ(doubles.alertTitles(), test.dialogs);
        EXPECT_EQ(handedOn(), test.decision);
        // A cancelled case must record no change at all, and a decided case must record one.
        EXPECT_EQ(doubles.folderChanges.empty(), !test.decision.has_value());
        expectControlsBack();
    }
}

// With exactly one Markdown file, every count in both messages must take its own number. The count
// 1 reads file, and the counts 0 read pages and files.
TEST_F(PagesFolderFlow, QuestionTextsCountEveryLineInTheNumberOfItsCount) {
    files.writeFile("Notes/one.md", "# One\n");
    // Two answers of 1001 take Notes past the vault question and then cancel the entire-folder
    // question, so exactly two alerts are shown.
    doubles.alertAnswers = {1001, 1001};
    choose(files / "Notes");
    ASSERT_EQ(doubles.alerts.size(), 2u);
    EXPECT_EQ(doubles.alerts[0].message,
              QStringLiteral("This folder contains 1 Markdown file. Velto recommends using a "
                             "Velto subfolder so that file remains untouched."));
    EXPECT_EQ(doubles.alerts[0].buttons.first(), QStringLiteral("Use a Velto Subfolder"));
    // The vault question is shown without the application icon, and its first button offers the
    // subfolder.
    EXPECT_FALSE(doubles.alerts[0].showsApplicationIcon);
    EXPECT_EQ(doubles.alerts[1].message,
              QStringLiteral("1 Markdown file found\n1 file will receive a Velto ID\n0 pages will be archived by the "
                             "active limit\n0 files are still downloading\n0 files could not be inspected"));
}

TEST_F(PagesFolderFlow, NestedFoldersAreRefusedBeforeAnyQuestion) {
    files.writeFile("Current/Inner/one.md", "# One\n");
    // Nesting is refused in both directions: Current/Inner lies inside Current, and files.path()
    // contains it. Both refusals come under the inspection title with no question asked.
    const std::pair<std::filesystem::path, const char *> cases[] = {
        {files / "Current" / "Inner", "Velto can’t use a folder inside your current Pages folder."},
        {files.path(), "Velto can’t use a folder that contains your current Pages folder."},
    };
    for (const auto &[folder, message] : cases) {
        doubles.alerts.clear();
        choose(folder);
        ASSERT_EQ(doubles.alerts.size(), 1u);
        EXPECT_EQ(doubles.alerts[0].title, QStringLiteral("Couldn’t inspect pages folder"));
        EXPECT_EQ(doubles.alerts[0].message.toStdString(), message);
        EXPECT_TRUE(doubles.folderChanges.empty());
        expectControlsBack();
    }
    // A folder inside another library would be adopted by it.
    files.writeFile("Other/.velto/manifest.json", "{}");
    files.writeFile("Other/Inner/one.md", "# One\n");
    doubles.alerts.clear();
    choose(files / "Other" / "Inner");
    ASSERT_EQ(doubles.alerts.size(), 1u);
    // The message names the enclosing library folder Other, not the chosen Other/Inner.
    EXPECT_EQ(doubles.alerts[0].message, QStringLiteral("Velto can’t use a folder inside another Velto library (“%1”).")
                                             .arg(QString::fromStdString((files / "Other").string())));
    // A symbolic link into the current folder is the same folder inside it.
    std::filesystem::create_directory_symlink(files / "Current" / "Inner", files / "Link");
    doubles.alerts.clear();
    choose(files / "Link");
    EXPECT_EQ(doubles.alertTitles(), (std::vector<std::string>{"Couldn’t inspect pages folder"}));
    // The current folder itself is allowed: it holds no library yet, so the content question comes.
    doubles.alerts.clear();
    choose(files / "Current");
    EXPECT_NE(doubles.alertTitles(), (std::vector<std::string>{"Couldn’t inspect pages folder"}));
}

TEST_F(PagesFolderFlow, FolderThatCannotBeReadOrWrittenIsRefusedBeforeAsking) {
    // The superuser is not bound by mode bits, so the refusal could not be observed.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permissions do not bind the superuser";
    }
    files.writeFile("Locked/one.md", "# One\n");
    files.writeFile("ReadOnly/one.md", "# One\n");
    ::chmod((files / "Locked").c_str(), 0);
    ::chmod((files / "ReadOnly").c_str(), 0555);
    // Locked (mode 0) cannot be read and ReadOnly (0555) cannot be written. Each must be refused
    // with the inspection alert alone.
    for (const char *name : {"Locked", "ReadOnly"}) {
        doubles.alerts.clear();
        choose(files / name);
        // EXPECT rather than ASSERT, so the chmod calls below restore the modes even when a check
        // fails.
        EXPECT_EQ(doubles.alertTitles(), (std::vector<std::string>{"Couldn’t inspect pages folder"})) << name;
    }
    ::chmod((files / "Locked").c_str(), 0755);
    ::chmod((files / "ReadOnly").c_str(), 0755);
}

TEST_F(PagesFolderFlow, FailedChangeIsReportedAndTheControlsComeBack) {
    files.writeFile("Library/.velto/manifest.json", "{}");
    // With folderChangeError set, the change callback fails. Its text is shown under the
    // change-failure title, and the controls must still come back.
    doubles.folderChangeError = "The folder “Library” couldn’t be opened.";
    choose(files / "Library");
    EXPECT_EQ(doubles.alertTitles(), (std::vector<std::string>{"Couldn’t change pages folder"}));
    EXPECT_EQ(doubles.alerts[0].message, QStringLiteral("The folder “Library” couldn’t be opened."));
    expectControlsBack();
}

TEST_F(PagesFolderFlow, RefreshDuringAChangeKeepsBothEntryPointsDisabled) {
    files.writeFile("Library/.velto/manifest.json", "{}");
    SettingsWindowCallbacks callbacks = doubles.callbacks();
    std::optional<std::pair<bool, bool>> seen;
    // Runs while the change is in progress. A refresh from inside it must not re-enable either
    // entry point, so the pair seen must be false, false.
    callbacks.storage.onPagesFolderChange = [&](VeltoFolderConnectionDecision) -> QCoro::Task<void> {
        controller_->refresh();
        seen = {controller_->storagePage().pagesFolderButton->isEnabled(),
                controller_->storagePage().resetPagesFolderAction->isEnabled()};
        co_return;
    };
    makeController(callbacks);
    choose(files / "Library");
    ASSERT_TRUE(seen);
    EXPECT_EQ(*seen, std::make_pair(false, false));
    expectControlsBack();
}

TEST_F(PagesFolderFlow, CancelledChooserChangesNothing) {
    // With no folder chosen, the flow ends before any question or change.
    doubles.chosenFolder.reset();
    finish(controller().storagePage().choosePagesFolder());
    EXPECT_TRUE(doubles.folderChanges.empty());
}

TEST_F(PagesFolderFlow, DeletingArchivedPages) {
    doubles.archive.pageIDs = {Uuid::random(), Uuid::random()};
    doubles.archive.totalBytes = 2000;

    finish(controller().storagePage().confirmDeleteArchivedPages()); // cancelled
    EXPECT_EQ(doubles.alertTitles(), (std::vector<std::string>{"Delete 2 archived pages?"}));
    EXPECT_EQ(doubles.count("delete:2"), 0);

    // firstButtonResponse confirms, and the double records delete:2 for the two page IDs.
    doubles.alertAnswers = {firstButtonResponse};
    finish(controller().storagePage().confirmDeleteArchivedPages());
    EXPECT_EQ(doubles.count("delete:2"), 1);

    doubles.alerts.clear();
    doubles.alertAnswers = {firstButtonResponse};
    // The question is still asked. The failure then beeps once and shows the error text as a
    // second alert's title.
    doubles.deletionError = "The archive couldn’t be read.";
    finish(controller().storagePage().confirmDeleteArchivedPages());
    EXPECT_EQ(doubles.beeps, 1);
    EXPECT_EQ(doubles.alertTitles(),
              (std::vector<std::string>{"Delete 2 archived pages?", "The archive couldn’t be read."}));

    // When deletion is not permitted, the page only beeps: no question is shown, so beeps reaches
    // 2 and no alert is recorded.
    doubles.canDelete = false;
    doubles.alerts.clear();
    finish(controller().storagePage().confirmDeleteArchivedPages());
    EXPECT_EQ(doubles.beeps, 2);
    EXPECT_TRUE(doubles.alerts.empty());
}

// A page whose file lies outside the Pages folder, in a linked folder, goes from Archived Pages while its file stays:
// the question says so before, and a notice names where the file stays after.
TEST_F(PagesFolderFlow, DeletingArchivedPagesSaysWhichFilesStayOutsideThePagesFolder) {
    doubles.archive.pageIDs = {Uuid::random(), Uuid::random()};
    SettingsWindowCallbacks callbacks = doubles.callbacks();
    const std::filesystem::path kept = doubles.pagesFolder / "Moved" / "old.md";
    // Must receive exactly the archived page IDs. It reports one file under Current/Moved, and
    // that count of one gives the singular wording in the question.
    callbacks.storage.archivedFilesOutsidePagesFolder = [&](const std::set<Uuid> &pageIDs) {
        EXPECT_EQ(pageIDs, doubles.archive.pageIDs);
        return std::vector<std::filesystem::path>{kept};
    };
    makeController(callbacks);
    // One answer for each of the two alerts: the delete question and the notice after it.
    doubles.alertAnswers = {firstButtonResponse, firstButtonResponse};
    finish(controller().storagePage().confirmDeleteArchivedPages());
    EXPECT_EQ(doubles.count("delete:2"), 1);
    ASSERT_EQ(doubles.alertTitles(),
              (std::vector<std::string>{"Delete 2 archived pages?", "A File Was Kept Outside Your Pages Folder"}));
    EXPECT_TRUE(doubles.alerts[0].message.contains(QStringLiteral("1 page’s file lies outside your Pages folder")))
        << doubles.alerts[0].message.toStdString();
    EXPECT_TRUE(doubles.alerts[1].message.contains(QString::fromStdString(kept.string())))
        << doubles.alerts[1].message.toStdString();
}

} // namespace
} // namespace velto::testing
