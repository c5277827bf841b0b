// The launch's warning about a global shortcut another program holds: which shortcut it names, and how.
#include "AppTestSupport.h"
#include "app/hotkeys/HotKeyRegistrationWarning.h"
#include "platform/desktop/KeyCodes.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace velto {
namespace {

// Each case starts from a fresh preferences file with the defaults registered, so a shortcut saved
// by one case cannot reach the next. The cases show what the message names. A default shortcut is
// named by its keys. A saved one is only called saved. An unset clipboard shortcut is left out
// when both fail. A set one is named with its label after its modifiers. When only the clipboard
// shortcut fails, the message says show/hide still works.
TEST(HotKeyRegistrationWarning, TheDefaultShowOrHideShortcutIsCalledTheDefaultAndNamedASavedOneIsCalledSaved) {
    struct Case {
        const char *name;
        std::optional<GlobalShortcut> showOrHide; // none: the default, as a new user has it
        // Passed to setAppendClipboardShortcut as it stands, nullopt included, unlike showOrHide.
        std::optional<GlobalShortcut> appendClipboard;
        // These two flags are the registration results handed to hotKeyRegistrationWarning, not
        // preferences.
        bool toggleAvailable;
        bool clipboardAvailable;
        QString message;
    };
    // A key code, modifier flags and the key's label. The fourth case expects commandFlag |
    // optionFlag with the label "V" to read "Ctrl+Alt+V".
    const GlobalShortcut ctrlShiftK{40, keyCodes::commandFlag | keyCodes::shiftFlag, QStringLiteral("K")};
    const GlobalShortcut ctrlAltV{9, keyCodes::commandFlag | keyCodes::optionFlag, QStringLiteral("V")};
    // Shared by the second and third cases. The saved shortcut's keys are not spelled out, while
    // the default's are.
    const QString savedTaken =
        QStringLiteral("The saved show/hide shortcut is already in use. Choose another shortcut from Settings.");
    const Case cases[] = {
        {"the default taken", std::nullopt, std::nullopt, false, true,
         QStringLiteral("The default show/hide shortcut, Alt+Space, is already in use. Choose another shortcut from "
                        "Settings.")},
        {"a saved one taken", ctrlShiftK, std::nullopt, false, true, savedTaken},
        {"both taken: the show/hide shortcut is named", ctrlShiftK, std::nullopt, false, false, savedTaken},
        {"both left unregistered: both named", std::nullopt, ctrlAltV, false, false,
         QStringLiteral("The default show/hide shortcut, Alt+Space, is already in use. Clipboard append (Ctrl+Alt+V) "
                        "is unavailable until it works. Choose another shortcut from Settings.")},
        {"only the clipboard shortcut, unset", std::nullopt, std::nullopt, true, false,
         QStringLiteral("The clipboard shortcut is already in use by another app, so clipboard append is "
                        "unavailable. Your show/hide shortcut still works.")},
    };
    testing::widgetApplication();
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // The folder and the store are loop locals, so each case gets its own file.
        testing::TemporaryFolder folder;
        std::unique_ptr<PreferencesStore> preferences = testing::usePreferencesFile(folder / "Velto.json");
        // Defaults come first, so a saved shortcut set below overrides them rather than being
        // overwritten.
        VeltoPreferences::registerDefaults();
        // With no saved shortcut, the default stays in place, as a new user has it.
        if (test.showOrHide) {
            VeltoPreferences::setGlobalShortcut(test.showOrHide);
        }
        VeltoPreferences::setAppendClipboardShortcut(test.appendClipboard);
        ShellAlert alert = hotKeyRegistrationWarning(test.toggleAvailable, test.clipboardAvailable);
        EXPECT_EQ(alert.title, QStringLiteral("A Velto Shortcut Is Unavailable"));
        EXPECT_EQ(alert.message, test.message);
        EXPECT_EQ(alert.style, ShellAlert::Style::warning);
        EXPECT_EQ(alert.buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("Choose Another Shortcut…")}));
        // Detaches the preferences from the store before `preferences` and `folder` are destroyed
        // at the end of the iteration.
        VeltoPreferences::useStorage(nullptr);
    }
}

TEST(HotKeyRegistrationWarning, OnlyTheSecondButtonLeadsToChoosingAnotherShortcut) {
    testing::widgetApplication();
    testing::TemporaryFolder folder;
    std::unique_ptr<PreferencesStore> preferences = testing::usePreferencesFile(folder / "Velto.json");
    VeltoPreferences::registerDefaults();
    // The first button, the second, and 0, the response of a notice that no button answered. Only
    // the second may call the choose callback.
    for (int answer : {firstAlertButton, firstAlertButton + 1, 0}) {
        SCOPED_TRACE(answer);
        int choices = 0;
        // Both shortcuts are reported unavailable. The presenter answers at once, so `choices` is
        // final when the call returns.
        showHotKeyRegistrationWarning(
            false, false, [answer](const ShellAlert &, const ShellNoticeAnswer &answered) { answered(answer); },
            [&] { ++choices; });
        EXPECT_EQ(choices, answer == firstAlertButton + 1 ? 1 : 0);
    }
    VeltoPreferences::useStorage(nullptr);
}

/// Hot-key operations that refuse every key while `refused` says so, as when another program holds the shortcut.
HotKeyOperations operationsRefusingWhile(const bool &refused) {
    HotKeyOperations operations;
    // A non-empty handler reference, so installing the event handler counts as success.
    operations.installEventHandler = [](HotKeyController *, std::optional<HotKeyOperations::Reference> &handler) {
        handler = 1;
        return hotKeyNoErr;
    };
    // `refused` is captured by reference, so a test can flip it after the controller is built and
    // the next registration sees the new value.
    operations.registerEventHotKey = [&refused](std::uint32_t, std::uint32_t, HotKeyID id,
                                                std::optional<HotKeyOperations::Reference> &hotKey) {
        if (refused) {
            // Any status other than hotKeyNoErr is a refusal here. The number is passed back as it
            // stands.
            return -9878;
        }
        // Hands back a reference taken from the id, so a later unregister has something to pass.
        hotKey = id.id;
        return hotKeyNoErr;
    };
    operations.unregisterEventHotKey = [](HotKeyOperations::Reference) { return hotKeyNoErr; };
    operations.removeEventHandler = [](HotKeyOperations::Reference) { return hotKeyNoErr; };
    return operations;
}

// The warning waits while the user may choose other shortcuts in Settings (the Welcome's "Choose a shortcut…" leads
// there while it is shown): once every shortcut registers, what it says is no longer true and it is taken back, once;
// a registration that still fails, or a warning already answered, leaves it.
TEST(HotKeyRegistrationWarning, AWaitingWarningIsTakenBackOnceEveryShortcutRegisters) {
    struct Case {
        const char *name;
        // When true, the warning is answered with its first button before any shortcut registers
        // again.
        bool answeredFirst;
        std::vector<bool> refusedAtEachRegistration; // after the warning is shown
        // How many times the withdraw callback is expected to run.
        int withdrawals;
    };
    const Case cases[] = {
        {"another shortcut chosen", false, {false}, 1},
        {"chosen, then another taken one: taken back once", false, {false, true, false}, 1},
        {"the shortcut chosen is taken as well", false, {true}, 0},
        {"answered before", true, {false}, 0},
    };
    testing::widgetApplication();
    testing::TemporaryFolder folder;
    std::unique_ptr<PreferencesStore> preferences = testing::usePreferencesFile(folder / "Velto.json");
    VeltoPreferences::registerDefaults();
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // Starts refused, so the first registration fails and the warning has a reason to show. It
        // must outlive `hotKeys`, whose operations refer to it, and declaring it first ensures
        // that.
        bool refused = true;
        HotKeyController hotKeys(operationsRefusingWhile(refused));
        // Precondition of every case: at least one shortcut failed to register.
        ASSERT_FALSE(hotKeys.registerDefaults().allAvailable());
        ShellNoticeAnswer answer;
        int withdrawals = 0;
        // The answer callback is kept instead of called, so the warning stays waiting until the
        // case answers it or a registration takes it back.
        showHotKeyRegistrationWarning(
            false, false, [&answer](const ShellAlert &, ShellNoticeAnswer answered) { answer = std::move(answered); },
            [] {}, &hotKeys,
            [&withdrawals](const ShellAlert &alert) {
                EXPECT_EQ(alert.title, QStringLiteral("A Velto Shortcut Is Unavailable"));
                ++withdrawals;
            });
        if (test.answeredFirst) {
            answer(firstAlertButton);
            // Runs the deferred deletions now, so anything scheduled for deletion by the answer is
            // gone before the next registration.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        for (bool refusedNow : test.refusedAtEachRegistration) {
            // In the second case, the first registration succeeds and takes the warning back. The
            // refused one and the later success then find nothing left to take back, so the count
            // stays 1.
            refused = refusedNow;
            hotKeys.registerDefaults();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        EXPECT_EQ(withdrawals, test.withdrawals);
    }
    VeltoPreferences::useStorage(nullptr);
}

} // namespace
} // namespace velto
