// What Velto raises by itself never takes a key. A user already typing into another window when Velto starts (an
// autostart login) keeps every key in that window, with and without a window manager, while the notice of the
// launch waits in front to be read and takes the keyboard once clicked or once the show/hide shortcut asks for it;
// meanwhile the panel works whole. The alert the user's quit raises answers
// Escape with Cancel, and a logout while it is open ends Velto within seconds with the typed text kept.
#include "AltSpaceHolder.h"
#include "DesktopSession.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace velto::testing {
namespace {

using namespace std::chrono_literals;

constexpr auto generous = 30s;

/// The window of another program that has the keyboard: it prints a line for every key it receives.
class KeyEchoWindow {
public:
    explicit KeyEchoWindow(const DesktopSession &session)
        : output_(session.root() / "key-echo.log")
        , process_({VELTO_TEST_TOOLS_DIR "/velto-key-echo"}, session.environment(), output_.string()) {}

    /// The window's id once it is shown; nothing when it did not show.
    std::optional<std::string> waitUntilShown() {
        std::optional<std::string> window;
        waitUntil(
            [&] {
                const std::string text = readWholeFile(output_.string());
                const auto ready = text.find("ready ");
                if (ready != std::string::npos && text.find('\n', ready) != std::string::npos) {
                    window = text.substr(ready + 6, text.find('\n', ready) - ready - 6);
                }
                return window.has_value();
            },
            generous);
        return window;
    }

    /// How many key presses the window received.
    std::size_t presses() const {
        std::istringstream lines(readWholeFile(output_.string()));
        std::size_t count = 0;
        for (std::string line; std::getline(lines, line);) {
            count += line.rfind("press ", 0) == 0 ? 1 : 0;
        }
        return count;
    }

private:
    std::filesystem::path output_;
    ChildProcess process_;
};

enum class Notice { unreadableFile, takenShortcut };

struct NoticeCase {
    const char *name;
    Notice notice;
    bool windowManager; // openbox, which decides itself which window gets the focus
};

void PrintTo(const NoticeCase &c, std::ostream *out) {
    *out << c.name;
}

class VeltoUnaskedAlerts : public VeltoSessionTest {
protected:
    void TearDown() override {
        VeltoSessionTest::TearDown();
        if (windowManager) {
            windowManager->signal(SIGTERM);
            windowManager->waitForExit(generous);
        }
    }

    /// Starts openbox and waits until it manages the screen; skips where it is not installed. Its own settings
    /// hold Alt+Space for the window menu; `withoutKeyBindings` leaves every key to the programs.
    void startWindowManager(bool withoutKeyBindings) {
        if (!hasProgram("openbox")) {
            GTEST_SKIP() << "needs openbox (installed by scripts/setup.sh)";
        }
        std::vector<std::string> command{"openbox", "--sm-disable"};
        if (withoutKeyBindings) {
            const auto settings = session->root() / "openbox-rc.xml";
            std::ofstream(settings) << "<?xml version=\"1.0\"?>\n"
                                       "<openbox_config xmlns=\"http://openbox.org/3.4/rc\"><keyboard/>"
                                       "</openbox_config>\n";
            command.insert(command.end(), {"--config-file", settings.string()});
        }
        windowManager =
            std::make_unique<ChildProcess>(command, session->environment(), (session->root() / "openbox.log").string());
        ASSERT_TRUE(waitUntil(
            [&] {
                return session->tool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).output.find("window id") !=
                       std::string::npos;
            },
            generous))
            << readWholeFile((session->root() / "openbox.log").string());
    }

    /// Types a chunk of words at a person's pace into whatever has the keyboard; answers how many keys it pressed.
    std::size_t typeChunk() {
        const std::string chunk = "typed words ";
        EXPECT_EQ(session->tool({"xdotool", "type", "--delay", "40", chunk}).exitStatus, 0);
        return chunk.size();
    }

    /// The visible window of Velto other than `except` (the panel, or the other window, whose class names Velto
    /// too); nothing when there is none.
    std::optional<std::string> veltoWindowOtherThan(const std::optional<std::string> &except) const {
        for (const std::string &window : session->visibleWindows()) {
            if (window != except) {
                return window;
            }
        }
        return std::nullopt;
    }

    std::unique_ptr<ChildProcess> windowManager;
};

class VeltoLaunchNotice : public VeltoUnaskedAlerts, public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(VeltoLaunchNotice, EveryKeyTypedElsewhereReachesItsWindowAndTheNoticeWaitsToBeClicked) {
    const NoticeCase &c = GetParam();
    if (c.windowManager) {
        // With Alt+Space held, openbox would make the warning about it the launch's first notice.
        ASSERT_NO_FATAL_FAILURE(startWindowManager(c.notice == Notice::unreadableFile));
        if (IsSkipped()) {
            return;
        }
    }
    std::optional<AltSpaceHolder> holder;
    if (c.notice == Notice::unreadableFile) {
        std::ofstream(session->pagesFolder() / "latin.md", std::ios::binary) << "caf\xe9 cr\xe8me\n";
    } else {
        // Openbox holds Alt+Space itself for its window menu; without it, another client of the display does.
        holder.emplace(session->display());
        ASSERT_TRUE(holder->holds() || c.windowManager);
    }
    KeyEchoWindow other(*session);
    std::optional<std::string> otherWindow = other.waitUntilShown();
    ASSERT_TRUE(otherWindow.has_value()) << "the other window did not show";
    ASSERT_TRUE(waitUntil([&] { return session->focusedWindow() == otherWindow; }, generous))
        << "the other window has no keyboard";

    // The user types on while Velto starts, raises its notice, and for a few seconds after.
    velto = std::make_unique<VeltoProcess>(*session);
    auto noticeRaised = [&] {
        return c.notice == Notice::unreadableFile
                   ? velto->milestoneTime("unreadable files announced").has_value()
                   : velto->output().find("Shortcut Is Unavailable") != std::string::npos;
    };
    std::size_t typed = 0;
    std::optional<std::string> notice;
    const auto giveUp = std::chrono::steady_clock::now() + 2 * generous;
    while (!(noticeRaised() && (notice = veltoWindowOtherThan(otherWindow))) &&
           std::chrono::steady_clock::now() < giveUp) {
        typed += typeChunk();
    }
    ASSERT_TRUE(noticeRaised()) << "Velto raised no notice";
    ASSERT_TRUE(notice.has_value()) << "the notice is not shown";
    for (int chunk = 0; chunk < 5; ++chunk) {
        typed += typeChunk();
    }

    EXPECT_TRUE(waitUntil([&] { return other.presses() >= typed; }, generous));
    EXPECT_EQ(other.presses(), typed) << "keys typed into the other window went elsewhere";
    EXPECT_EQ(session->focusedWindow(), otherWindow) << "the notice took the keyboard";
    EXPECT_EQ(veltoWindowOtherThan(otherWindow), notice) << "the notice did not wait to be read";

    // A click gives the notice the keyboard; its default button answers Return.
    ASSERT_TRUE(session->giveFocusByClicking(*notice)) << "a click did not give the notice the keyboard";
    ASSERT_EQ(session->tool({"xdotool", "key", "Return"}).exitStatus, 0);
    EXPECT_TRUE(waitUntil([&] { return !veltoWindowOtherThan(otherWindow).has_value(); }, generous))
        << "Return did not answer the notice";
    EXPECT_EQ(other.presses(), typed) << "the key given to the notice reached the other window";
    velto->process().signal(SIGTERM);
    EXPECT_EQ(velto->process().waitForExit(generous), 0) << velto->output();
}

const NoticeCase notices[] = {
    {"UnreadableFileWithoutWindowManager", Notice::unreadableFile, false},
    {"UnreadableFileUnderOpenbox", Notice::unreadableFile, true},
    {"TakenShortcutWithoutWindowManager", Notice::takenShortcut, false},
    {"TakenShortcutUnderOpenbox", Notice::takenShortcut, true},
};

INSTANTIATE_TEST_SUITE_P(VeltoUnaskedAlerts, VeltoLaunchNotice, ::testing::ValuesIn(notices),
                         [](const ::testing::TestParamInfo<NoticeCase> &info) { return std::string(info.param.name); });

/// A launch notice the keyboard reaches: with a window manager or without one, which would give no window the keys.
struct KeyboardCase {
    const char *name;
    bool windowManager;
};

void PrintTo(const KeyboardCase &c, std::ostream *out) {
    *out << c.name;
}

class VeltoNoticeByKeyboard : public VeltoUnaskedAlerts, public ::testing::WithParamInterface<KeyboardCase> {};

// The notice waits aside while the user types into another window; the show/hide shortcut gives it the keyboard,
// Escape answers it, and the next keys go to the window they went to before. Before, nothing but a click reached it
// without a window manager, and the keys went to no window once it was answered.
TEST_P(VeltoNoticeByKeyboard, TheShortcutGivesItTheKeyboardEscapeAnswersItAndTheKeysGoBack) {
    if (GetParam().windowManager) {
        ASSERT_NO_FATAL_FAILURE(startWindowManager(true)); // every key to the programs, Alt+Space to Velto
        if (IsSkipped()) {
            return;
        }
    }
    std::ofstream(session->pagesFolder() / "latin.md", std::ios::binary) << "caf\xe9 cr\xe8me\n";
    KeyEchoWindow other(*session);
    std::optional<std::string> otherWindow = other.waitUntilShown();
    ASSERT_TRUE(otherWindow.has_value()) << "the other window did not show";
    ASSERT_TRUE(waitUntil([&] { return session->focusedWindow() == otherWindow; }, generous));

    velto = std::make_unique<VeltoProcess>(*session);
    ASSERT_TRUE(velto->waitForMilestone("unreadable files announced", generous)) << velto->output();
    std::optional<std::string> notice;
    ASSERT_TRUE(waitUntil([&] { return (notice = veltoWindowOtherThan(otherWindow)).has_value(); }, generous));
    EXPECT_EQ(session->focusedWindow(), otherWindow) << "the notice took the keyboard by itself";

    ASSERT_EQ(session->tool({"xdotool", "key", "alt+space"}).exitStatus, 0);
    ASSERT_TRUE(waitUntil([&] { return session->focusedWindow() == notice; }, generous))
        << "the show/hide shortcut did not give the notice the keyboard";
    EXPECT_EQ(session->visibleWindows().size(), 2u) << "the shortcut opened the panel beside the notice";
    ASSERT_EQ(session->tool({"xdotool", "key", "Escape"}).exitStatus, 0);
    EXPECT_TRUE(waitUntil([&] { return !veltoWindowOtherThan(otherWindow).has_value(); }, generous))
        << "Escape did not answer the notice";
    EXPECT_TRUE(waitUntil([&] { return session->focusedWindow() == otherWindow; }, generous))
        << "the keys did not go back to the window they came from";
    const std::size_t typed = typeChunk();
    EXPECT_TRUE(waitUntil([&] { return other.presses() >= typed; }, generous))
        << "the keys typed once the notice was answered went elsewhere";
    velto->process().signal(SIGTERM);
    EXPECT_EQ(velto->process().waitForExit(generous), 0) << velto->output();
}

// The panel opened by the shortcut over another window, and Settings opened from it, give the keys back to that
// window once closed by a key. Before, without a window manager, the next keys went to no window.
TEST_P(VeltoNoticeByKeyboard, ThePanelAndSettingsClosedByAKeyGiveTheKeysBackToTheWindowTheyCameFrom) {
    if (GetParam().windowManager) {
        ASSERT_NO_FATAL_FAILURE(startWindowManager(true)); // every key to the programs, Alt+Space to Velto
        if (IsSkipped()) {
            return;
        }
    }
    KeyEchoWindow other(*session);
    std::optional<std::string> otherWindow = other.waitUntilShown();
    ASSERT_TRUE(otherWindow.has_value()) << "the other window did not show";
    ASSERT_TRUE(waitUntil([&] { return session->focusedWindow() == otherWindow; }, generous));
    velto = std::make_unique<VeltoProcess>(*session);
    ASSERT_TRUE(velto->waitForMilestone("launch finished", generous)) << velto->output();

    struct Closing {
        const char *name;
        std::vector<std::string> keys; // pressed once the panel has the keys, a second at a time
    };
    const Closing closings[] = {
        {"the shortcut", {"alt+space"}},
        {"Escape", {"Escape"}},
        {"Settings opened from the panel, then Ctrl+W", {"ctrl+comma", "ctrl+w"}},
    };
    for (const Closing &closing : closings) {
        SCOPED_TRACE(closing.name);
        ASSERT_EQ(session->tool({"xdotool", "key", "alt+space"}).exitStatus, 0);
        ASSERT_TRUE(waitUntil(
            [&] {
                std::optional<std::string> focused = session->focusedWindow();
                return focused && focused != otherWindow && session->visiblePanelWindow().has_value();
            },
            generous))
            << "the panel did not take the keys";
        for (const std::string &key : closing.keys) {
            std::this_thread::sleep_for(1s);
            ASSERT_EQ(session->tool({"xdotool", "key", key}).exitStatus, 0);
        }
        EXPECT_TRUE(waitUntil([&] { return !veltoWindowOtherThan(otherWindow).has_value(); }, generous))
            << "a window of Velto's stayed";
        EXPECT_TRUE(waitUntil([&] { return session->focusedWindow() == otherWindow; }, generous))
            << "the keys did not go back to the window they came from";
        const std::size_t before = other.presses();
        const std::size_t typed = typeChunk();
        EXPECT_TRUE(waitUntil([&] { return other.presses() >= before + typed; }, generous))
            << "the keys typed once it closed went elsewhere";
    }
    velto->process().signal(SIGTERM);
    EXPECT_EQ(velto->process().waitForExit(generous), 0) << velto->output();
}

const KeyboardCase desktops[] = {{"WithoutWindowManager", false}, {"UnderOpenbox", true}};

INSTANTIATE_TEST_SUITE_P(VeltoUnaskedAlerts, VeltoNoticeByKeyboard, ::testing::ValuesIn(desktops),
                         [](const ::testing::TestParamInfo<KeyboardCase> &info) {
                             return std::string(info.param.name);
                         });

/// A way to dismiss a window without choosing one of its buttons.
struct DismissalCase {
    const char *name;
    const char *keys; // as xdotool names them
};

void PrintTo(const DismissalCase &c, std::ostream *out) {
    *out << c.name;
}

class VeltoWarningDismissal : public VeltoUnaskedAlerts, public ::testing::WithParamInterface<DismissalCase> {};

// Under openbox, which holds Alt+Space for its window menu, the warning of the taken shortcut, once clicked, answers
// Escape and the window manager's close (Alt+F4, as the title bar's button) with "OK": it goes, and Velto runs on.
// Before, both buttons acted, and neither Escape nor closing did anything.
TEST_P(VeltoWarningDismissal, EscapeAndClosingAnswerOK) {
    ASSERT_NO_FATAL_FAILURE(startWindowManager(false));
    if (IsSkipped()) {
        return;
    }
    velto = std::make_unique<VeltoProcess>(*session);
    ASSERT_TRUE(
        waitUntil([&] { return velto->output().find("Shortcut Is Unavailable") != std::string::npos; }, generous));
    std::optional<std::string> warning;
    ASSERT_TRUE(waitUntil([&] { return (warning = veltoWindowOtherThan(std::nullopt)).has_value(); }, generous));
    ASSERT_TRUE(session->giveFocusByClicking(*warning)) << "a click did not give the warning the keyboard";
    ASSERT_EQ(session->tool({"xdotool", "key", GetParam().keys}).exitStatus, 0);
    EXPECT_TRUE(waitUntil([&] { return session->visibleWindows().empty(); }, generous))
        << "the warning stayed, or Settings opened";
    EXPECT_TRUE(velto->process().isRunning());
    velto->process().signal(SIGTERM);
    EXPECT_EQ(velto->process().waitForExit(generous), 0) << velto->output();
}

const DismissalCase dismissals[] = {{"Escape", "Escape"}, {"AltF4", "alt+F4"}};

INSTANTIATE_TEST_SUITE_P(VeltoUnaskedAlerts, VeltoWarningDismissal, ::testing::ValuesIn(dismissals),
                         [](const ::testing::TestParamInfo<DismissalCase> &info) {
                             return std::string(info.param.name);
                         });

// While the warning of a taken shortcut waits unanswered, the panel opened from the tray takes the user's words and
// its Ctrl+Q quits, saving them. Before, the launch held the panel's keys until the warning was answered.
TEST_F(VeltoUnaskedAlerts, ThePanelsKeysWorkWhileTheLaunchWarningWaits) {
    AltSpaceHolder holder(session->display());
    ASSERT_TRUE(holder.holds());
    velto = std::make_unique<VeltoProcess>(*session);
    ASSERT_TRUE(
        waitUntil([&] { return velto->output().find("Shortcut Is Unavailable") != std::string::npos; }, generous));
    std::optional<std::string> warning;
    ASSERT_TRUE(waitUntil([&] { return (warning = veltoWindowOtherThan(std::nullopt)).has_value(); }, generous));

    std::optional<std::pair<int, int>> icon;
    ASSERT_TRUE(waitUntil([&] { return (icon = session->dockedIconCenter()).has_value(); }, generous));
    ASSERT_EQ(
        session->tool({"xdotool", "mousemove", std::to_string(icon->first), std::to_string(icon->second), "click", "1"})
            .exitStatus,
        0);
    std::optional<std::string> panel;
    ASSERT_TRUE(waitUntil([&] { return (panel = veltoWindowOtherThan(warning)) && session->focusedWindow() == panel; },
                          generous))
        << "the panel did not open with the keyboard";
    ASSERT_EQ(session->tool({"xdotool", "type", "--delay", "40", "typed while the warning waits"}).exitStatus, 0);
    ASSERT_EQ(session->tool({"xdotool", "key", "ctrl+q"}).exitStatus, 0);
    std::optional<int> status = velto->process().waitForExit(generous);
    ASSERT_TRUE(status.has_value()) << "Ctrl+Q did not quit while the warning waited";
    EXPECT_EQ(*status, 0) << velto->output();
    EXPECT_NE(pageFilesText(session->pagesFolder()).find("typed while the warning waits"), std::string::npos);
}

/// A quit the final save cannot finish, because another program holds the library: the alert the quit raises.
class VeltoQuitAlert : public VeltoUnaskedAlerts {
protected:
    void TearDown() override {
        if (holder_ >= 0) {
            ::close(holder_);
        }
        VeltoUnaskedAlerts::TearDown();
    }

    std::filesystem::path unsavedTextFolder() const { return session->dataHome() / "Velto" / "Unsaved Text"; }

    /// Types `text` into the panel while another program holds the library and quits with Ctrl+Q; the alert the
    /// quit raises must then have the keyboard.
    void quitWhileTheLibraryIsHeld(const std::string &text) {
        std::ofstream(session->pagesFolder() / "keep.md") << "first words\n";
        velto = std::make_unique<VeltoProcess>(*session);
        EXPECT_TRUE(velto->waitForMilestone("launch finished", generous)) << velto->output();
        holder_ = ::open((session->pagesFolder() / ".velto" / "transaction.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC,
                         0600);
        EXPECT_EQ(::flock(holder_, LOCK_EX), 0);
        EXPECT_EQ(session->tool({"xdotool", "key", "alt+space"}).exitStatus, 0);
        EXPECT_TRUE(waitUntil([&] { return (panel = session->visiblePanelWindow()).has_value(); }, generous));
        EXPECT_TRUE(waitUntil([&] { return session->focusedWindow() == panel; }, generous));
        EXPECT_EQ(session->tool({"xdotool", "type", "--delay", "5", text}).exitStatus, 0);
        EXPECT_EQ(session->tool({"xdotool", "key", "ctrl+q"}).exitStatus, 0);
        std::optional<std::string> alert;
        ASSERT_TRUE(waitUntil(
            [&] { return (alert = veltoWindowOtherThan(panel)) && session->focusedWindow() == alert; }, generous))
            << "the quit alert did not take the keyboard";
    }

    /// Whether a file of the Pages folder or of "Unsaved Text" holds `text`.
    bool kept(const std::string &text) const {
        std::string files = pageFilesText(session->pagesFolder());
        std::error_code error;
        for (const auto &entry : std::filesystem::directory_iterator(unsavedTextFolder(), error)) {
            files += readWholeFile(entry.path().string());
        }
        return files.find(text) != std::string::npos;
    }

    void releaseTheLibrary() {
        ::close(holder_);
        holder_ = -1;
    }

    std::optional<std::string> panel;

private:
    int holder_ = -1;
};

TEST_F(VeltoQuitAlert, EscapeAnswersCancelAndVeltoStaysWithTheText) {
    ASSERT_NO_FATAL_FAILURE(quitWhileTheLibraryIsHeld("typed before escape"));
    ASSERT_EQ(session->tool({"xdotool", "key", "Escape"}).exitStatus, 0);
    EXPECT_TRUE(waitUntil([&] { return !veltoWindowOtherThan(panel).has_value(); }, generous))
        << "Escape left the alert open";
    EXPECT_TRUE(velto->process().isRunning()) << "Escape quit Velto";
    EXPECT_FALSE(velto->process().waitForExit(3s).has_value()) << "Velto quit after Escape";

    releaseTheLibrary();
    velto->process().signal(SIGTERM);
    EXPECT_EQ(velto->process().waitForExit(generous), 0) << velto->output();
    EXPECT_TRUE(kept("typed before escape"));
}

// A logout asks nobody: the open alert goes, and Velto ends within seconds as a quit regardless would, keeping
// the text its save could not store. Before, the alert held Velto open for good.
TEST_F(VeltoQuitAlert, ALogoutWhileItIsOpenEndsVeltoWithinSecondsKeepingTheText) {
    ASSERT_NO_FATAL_FAILURE(quitWhileTheLibraryIsHeld("typed before the logout"));
    velto->process().signal(SIGTERM);
    std::optional<int> status = velto->process().waitForExit(10s);
    ASSERT_TRUE(status.has_value()) << "Velto still runs ten seconds after the logout";
    EXPECT_EQ(*status, 1) << "the final save did not finish; the exit says so";
    EXPECT_TRUE(kept("typed before the logout")) << "the typed text is in no file";
}

} // namespace
} // namespace velto::testing
