// The launch's hand-overs to the shell, seen through a recording shell: what reaches it and in which order, on a
// store over a temporary Pages folder. Without a display there is neither a tray nor global shortcuts.
#include "AppTestSupport.h"
#include "app/hotkeys/GlobalHotKeys.h"
#include "app/lifecycle/ShellLaunch.h"
#include "app/menus/TrayIcon.h"
#include "preferences/PagesFolderBookmark.h"
#include "store/Store.h"
#include "support/StoreHarness.h"
#include "support/async/EventLoopWaits.h"

#include <gtest/gtest.h>

namespace velto {
namespace {

using testing::processEventsUntil;
using testing::StoreHarness;

/// Notes what the launch hands over and asks for; it begins quitting when the test says so.
class RecordingShell : public LaunchingShell {
public:
    // Read by the launch. Set inside the store-loading coroutine to mimic a quit that arrives
    // while loading.
    bool isQuitting() const override { return quitting; }
    void quit() override { calls.push_back("quit"); }
    // Answers synchronously with `alertAnswer`, which picks the branch the launch takes after a
    // blocking alert.
    int presentNotice(const ShellAlert &alert) override {
        calls.push_back("alert: " + alert.title.toStdString());
        return alertAnswer;
    }
    void applyPreferredAppearance() override { calls.push_back("appearance"); }
    void takeLoadedStore(std::unique_ptr<VeltoStore> loaded) override {
        store = std::move(loaded);
        calls.push_back("store");
    }
    void takePanel(std::unique_ptr<VeltoPanelControlling>) override { calls.push_back("panel"); }
    void startRunning() override { calls.push_back("running"); }
    // Answers at once when given a callback, so a launch that waits on the notice goes on within
    // the same call.
    void showNotice(const ShellAlert &alert, ShellNoticeAnswer answered) override {
        calls.push_back("notice: " + alert.title.toStdString());
        if (answered) {
            answered(alertAnswer);
        }
    }
    void withdrawNotice(const ShellAlert &alert) override {
        calls.push_back("withdrawn: " + alert.title.toStdString());
    }
    // Records whether the show/hide shortcut was available, then continues the launch as if the
    // Welcome had been closed.
    void presentWelcomeIfNeeded(bool showOrHideShortcutAvailable, std::function<void()> thenAnswered) override {
        calls.push_back(showOrHideShortcutAvailable ? "welcome" : "welcome, the shortcut taken");
        thenAnswered();
    }
    void chooseGlobalShortcut(bool showOrHide) override {
        calls.push_back(showOrHide ? "choose show/hide" : "choose clipboard");
    }

    bool quitting = false;
    // 0 unless a case sets it, which is no button.
    int alertAnswer = 0;
    std::unique_ptr<VeltoStore> store;
    std::vector<std::string> calls;
};

// The shell runs before any notice of the launch, and the Welcome greets before one shows: the Welcome, modal, would
// otherwise open over the notice and keep the keys from it.
TEST(ShellLaunch, HandsTheStoreThenThePanelAndStartsTheShellUnlessAQuitCameWhileLoading) {
    struct Case {
        const char *name;
        bool quitWhileLoading;
        bool besideAFileItCannotRead;
        std::vector<std::string> calls;
        // How many times `makePanel` is expected to run. It is 0 when the quit came while loading.
        int panelsMade;
    };
    const std::vector<Case> cases = {
        {"goes on", false, false, {"store", "panel", "running", "welcome"}, 1},
        {"quit while loading", true, false, {}, 0},
        {"beside a file it cannot read",
         false,
         true,
         {"store", "panel", "running", "welcome", "notice: Some Files Can’t Be Read"},
         1},
    };
    testing::widgetApplication();
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        testing::TemporaryFolder folder;
        std::unique_ptr<PreferencesStore> preferences = testing::usePreferencesFile(folder / "Velto.json");
        if (testCase.besideAFileItCannotRead) {
            // A page the store cannot read. The case expects the unreadable-files notice after the
            // Welcome.
            folder.writeFile("Pages/latin.md", "caf\xe9\n");
        }
        RecordingShell shell;
        ApplicationTestLaunchConfiguration configuration;
        PagesFolderAccessController pagesFolderAccess(folder / "Pages");
        TrayIcon trayIcon;
        GlobalHotKeys hotKeys;
        bool loaded = false;
        int panelsMade = 0;
        ShellLaunch::Options options;
        std::filesystem::path pages = folder / "Pages";
        // Loads a real store from the temporary Pages folder, then sets `quitting` before
        // returning it. The launch only sees the quit once loading is done, and `loaded` lets the
        // test wait for that point.
        options.loadStore = [&, pages]() -> QCoro::Task<std::unique_ptr<VeltoStore>> {
            QCoro::Task<std::unique_ptr<VeltoStore>> loading =
                VeltoStore::loadForApplication(pages, StoreHarness::maximumPageCount, StoreHarness::maximumPageBytes);
            std::unique_ptr<VeltoStore> store = co_await loading;
            shell.quitting = testCase.quitWhileLoading;
            loaded = true;
            co_return store;
        };
        // Only counts the calls and returns no panel. The shell still records "panel" from
        // takePanel.
        options.makePanel = [&](VeltoStore &) -> std::unique_ptr<VeltoPanelControlling> {
            ++panelsMade;
            return nullptr;
        };
        ShellLaunch launch(shell, configuration, pagesFolderAccess, trayIcon, hotKeys, std::move(options));

        launch.applicationDidFinishLaunching();
        // The store loads asynchronously, so events are pumped until the coroutine has finished.
        ASSERT_TRUE(processEventsUntil([&] { return loaded; }));
        if (!testCase.quitWhileLoading) {
            // The hand-overs after loading also arrive through the event loop. The quit case
            // expects none, so there is nothing to wait for.
            ASSERT_TRUE(processEventsUntil([&] { return shell.calls.size() >= testCase.calls.size(); }));
        }
        EXPECT_EQ(shell.calls, testCase.calls);
        EXPECT_EQ(panelsMade, testCase.panelsMade);
        // The store is handed over only when no quit came while loading.
        EXPECT_EQ(shell.store != nullptr, !testCase.quitWhileLoading);
        // Releases the hot keys and hides the tray before these locals and the preferences file go
        // away at the end of the iteration.
        hotKeys.release();
        trayIcon.hide();
        VeltoPreferences::useStorage(nullptr);
    }
}

// The saved Pages folder points into a folder that does not exist, so access fails during the
// will-finish phase. Answering with the first button quits. Answering with the second records no
// quit.
TEST(ShellLaunch, TheStoredAppearanceIsInPlaceBeforeTheAlertForAMissingSavedFolder) {
    struct Case {
        const char *name;
        int answer;
        std::vector<std::string> calls;
    };
    const std::string alert = "alert: Velto Couldn’t Access Your Pages Folder";
    const std::vector<Case> cases = {
        {"quit", firstAlertButton, {"appearance", alert, "quit"}},
        {"use the default folder", firstAlertButton + 1, {"appearance", alert}},
    };
    testing::widgetApplication();
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        testing::TemporaryFolder folder;
        std::unique_ptr<PreferencesStore> preferences = testing::usePreferencesFile(folder / "Velto.json");
        // A non-default appearance, so the test can see it applied before the alert appears.
        VeltoPreferences::setAppearance(AppearanceChoice::dark);
        VeltoPreferences::setPagesFolder(pagesFolderBookmarkData(folder / "Unmounted" / "Pages"),
                                         VeltoFolderOwnershipMode::managedFolder);
        RecordingShell shell;
        shell.alertAnswer = testCase.answer;
        ApplicationTestLaunchConfiguration configuration;
        PagesFolderAccessController pagesFolderAccess(folder / "Pages");
        TrayIcon trayIcon;
        GlobalHotKeys hotKeys;
        // Empty options are enough, since only applicationWillFinishLaunching runs and no store or
        // panel is made.
        ShellLaunch launch(shell, configuration, pagesFolderAccess, trayIcon, hotKeys, {});

        launch.applicationWillFinishLaunching();
        // Everything here happens synchronously within applicationWillFinishLaunching, so no event
        // loop is pumped.
        EXPECT_EQ(shell.calls, testCase.calls);
        VeltoPreferences::useStorage(nullptr);
    }
}

} // namespace
} // namespace velto
