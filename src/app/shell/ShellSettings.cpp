/*
 * Builds the Settings window on first use and connects its callbacks to the shell's store, panel
 * page, hot-key controller and menus. Each callback holds a QPointer to these settings and checks
 * it first, so a callback that outlives them returns a fallback or does nothing. `show` must run
 * before anything that reads `windowController_`, which is why both recorder entry points call it
 * first. `changePagesFolder` reaches the store through the shell and records the new folder only
 * after the store has switched to it.
 */
#include "app/shell/ShellSettings.h"

#include "app/hotkeys/HotKeyController.h"
#include "app/lifecycle/ApplicationVersion.h"
#include "app/lifecycle/CommercialConfiguration.h"
#include "app/menus/ShellMenus.h"
#include "app/shell/ApplicationShell.h"
#include "app/shell/AutoArchivePreference.h"
#include "panel/pages/PageOperations.h"
#include "panel/window/PanelControlling.h"
#include "panel/window/PanelPageControlling.h"
#include "preferences/NotificationCenter.h"
#include "preferences/PagesFolderBookmark.h"
#include "preferences/Preferences.h"
#include "settings/InlineShortcutRecorder.h"
#include "settings/SettingsWindowController.h"
#include "store/Store.h"

#include <QtCore/QPointer>

namespace velto {

namespace {

/// The panel's page while these settings last, when the shell's panel has one (a test's recording panel has none).
VeltoPanelPageControlling *panelPage(const QPointer<ShellSettings> &settings, const ApplicationShell &shell) {
    // Null in three cases: the settings are gone, the shell has no panel yet, or the panel has no
    // page controller.
    VeltoPanelControlling *panel = settings ? shell.panelController() : nullptr;
    return panel ? panel->pageControlling() : nullptr;
}

// The store's task reports how many pages were archived, and that count is thrown away once the
// work ends.
QCoro::Task<void> startAutoArchiving(VeltoStore &store) {
    // Only the archiving matters here; how many pages went is not shown.
    QCoro::Task<int> archiving = store.autoArchiveEligiblePages(systemClock().now());
    co_await archiving;
}

} // namespace

ShellSettings::ShellSettings(ApplicationShell &shell, ShellMenus &menus, PagesFolderAccessController &pagesFolderAccess,
                             SettingsPresentationCoordinator presentation, LaunchAtLoginService launchAtLoginService)
    : shell_(shell)
    , menus_(menus)
    , pagesFolderAccess_(pagesFolderAccess)
    , presentation_(std::move(presentation))
    , launchAtLoginService_(std::move(launchAtLoginService)) {}

ShellSettings::~ShellSettings() = default;

void ShellSettings::show() {
    // The controller is made once and kept, so later calls only show it again. The controller is
    // also the context object of the preferences connection, so that connection ends with it.
    if (!windowController_) {
        windowController_ = makeSettingsWindowController(makeCallbacks());
        SettingsWindow &window = *windowController_->window();
        menus_.configureMainMenu(window);
        // The menu's items show the current shortcuts.
        connect(&VeltoPreferences::storage().notificationCenter(), &VeltoNotificationCenter::veltoPreferencesDidChange,
                windowController_.get(), [this, &window] { menus_.configureMainMenu(window); });
    }
    // Set on every show; `onClose` below turns it back to `menuBarOnly`.
    presentation_.setPresentationMode(SettingsPresentationMode::settingsWindow);
    windowController_->showWindow();
}

void ShellSettings::showShowOrHideRecorder() {
    show();
    // `show` ran first, so `windowController_` is set before the shortcuts page is read.
    startRecorder(windowController_->shortcutsPage().shortcutRecorder);
}

void ShellSettings::showAppendClipboardRecorder() {
    show();
    startRecorder(windowController_->shortcutsPage().appendShortcutRecorder);
}

void ShellSettings::startRecorder(InlineShortcutRecorder *recorder) {
    // The category is switched first so that the recorder is on screen before it takes focus and
    // starts listening.
    windowController_->showCategory(SettingsCategory::shortcuts);
    recorder->setFocus(Qt::OtherFocusReason);
    recorder->startRecording();
}

void ShellSettings::refreshVisibleWindow() {
    // Does nothing before the first `show` or while the window is hidden.
    if (windowController_ && windowController_->window()->isVisible()) {
        windowController_->refresh();
    }
}

SettingsWindowCallbacks ShellSettings::makeCallbacks() {
    // Every callback below captures this guard and the shell by reference, never `this`.
    QPointer<ShellSettings> self(this);
    ApplicationShell &shell = shell_;
    SettingsWindowCallbacks callbacks;
    callbacks.general.onAppearanceChange = [self, &shell] {
        if (self) {
            shell.applyPreferredAppearance();
        }
    };
    callbacks.general.onPanelSizeChange = [self, &shell] {
        if (VeltoPanelPageControlling *page = panelPage(self, shell)) {
            page->applyPanelSizePreference();
        }
    };
    callbacks.onEditorChange = [self, &shell] {
        if (VeltoPanelPageControlling *page = panelPage(self, shell)) {
            page->applyEditorPreferences();
        }
    };
    // The order is navigation session dropped, page prepared, new period set, then archiving
    // started with the current time, so the run uses the new period.
    callbacks.general.onAutoArchiveChange = [self, &shell](AutoArchiveDuration duration) {
        if (!self || !shell.store()) {
            return;
        }
        if (shell.panelController()) {
            shell.panelController()->dropNavigationSession();
        }
        if (VeltoPanelPageControlling *page = panelPage(self, shell)) {
            page->prepareForAutoArchiveChange();
        }
        shell.store()->setAutoArchivePeriod(autoArchivePeriod(duration));
        startAutoArchiving(*shell.store());
    };
    callbacks.storage.pagesFolderURL = [self, &shell] {
        if (!self) {
            // With the settings gone, the library's default folder is answered instead.
            return VeltoPageLibrary::defaultFolderURL();
        }
        // The store's folder where a test launch opened another than the active one.
        return shell.store() ? shell.store()->folderURL() : self->pagesFolderAccess_.folderURL();
    };
    callbacks.storage.archiveSnapshot = [self, &shell] {
        return self && shell.store() ? shell.store()->archiveSnapshot() : VeltoArchiveSnapshot::empty();
    };
    // Deletion is offered only while these settings still exist.
    callbacks.storage.canDeleteArchivedPages = [self] { return !self.isNull(); };
    callbacks.storage.archivedFilesOutsidePagesFolder = [self, &shell](const std::set<Uuid> &pageIDs) {
        return self && shell.store() ? PageOperations::archivedFilesOutsidePagesFolder(*shell.store(), pageIDs)
                                     : std::vector<std::filesystem::path>{};
    };
    // With no panel page, nothing is deleted and 0 is answered.
    callbacks.storage.onDeleteConfirmedArchivedPages = [self, &shell](std::set<Uuid> pageIDs) -> QCoro::Task<int> {
        VeltoPanelPageControlling *page = panelPage(self, shell);
        if (page == nullptr) {
            co_return 0;
        }
        QCoro::Task<int> deleting = page->deleteConfirmedArchivedPages(std::move(pageIDs));
        int deleted = co_await deleting;
        co_return deleted;
    };
    callbacks.storage.onPagesFolderChange = [self](VeltoFolderConnectionDecision decision) -> QCoro::Task<void> {
        if (!self) {
            co_return;
        }
        QCoro::Task<void> changing = self->changePagesFolder(std::move(decision));
        co_await changing;
    };
    // The hot-key controller of the moment the window is created stays the one these reach.
    HotKeyController *hotKeys = shell.hotKeyController();
    callbacks.shortcuts.onShortcutChange = [self, &shell, hotKeys] {
        // If the shell now has a different controller than the one captured, the answer is
        // "nothing registered" (`{false, false}`) rather than a call on the old controller.
        if (!self || shell.hotKeyController() != hotKeys) {
            return ShortcutRegistrationAvailability{false, false};
        }
        return hotKeys->registerDefaults();
    };
    callbacks.shortcuts.availability = [self, &shell, hotKeys] {
        if (!self || shell.hotKeyController() != hotKeys) {
            // A default-constructed availability here, unlike the explicit `{false, false}` above.
            return ShortcutRegistrationAvailability{};
        }
        return hotKeys->availability();
    };
    // Each start of a recording drops every global shortcut, and each end registers the defaults
    // again.
    callbacks.onShortcutRecordingChange = [self, &shell, hotKeys](bool isRecording) {
        if (!self || shell.hotKeyController() != hotKeys) {
            return;
        }
        // While a recorder listens, a global shortcut must reach the recorder, not the shell.
        if (isRecording) {
            hotKeys->unregisterAll();
        } else {
            hotKeys->registerDefaults();
        }
    };
    // Without a configured feedback recipient or changelog link, these callbacks stay empty.
    if (CommercialConfiguration::feedbackRecipient()) {
        callbacks.about.onSendFeedback = [self] {
            if (self) {
                self->menus_.sendFeedback();
            }
        };
    }
    if (CommercialConfiguration::changelogURL()) {
        callbacks.about.onViewChangelog = [self] {
            if (self) {
                self->menus_.viewChangelog();
            }
        };
    }
    // The login service is copied into the callbacks; the translator and version below are read
    // once, when the window is made.
    callbacks.general.launchAtLoginService = launchAtLoginService_;
    callbacks.onClose = [self] {
        if (self) {
            self->presentation_.setPresentationMode(SettingsPresentationMode::menuBarOnly);
        }
    };
    callbacks.shortcuts.keyboardLayoutTranslator = KeyboardLayoutTranslator::activeInputSource();
    callbacks.about.applicationVersion = QString::fromStdString(ApplicationVersion::current().displayDescription());
    callbacks.isPreview = false;
    return callbacks;
}

// Nothing happens without a store or when the choice was cancelled. After that, the order is: page
// prepared, folder created, bookmark taken, store connected, preference recorded, page told.
QCoro::Task<void> ShellSettings::changePagesFolder(VeltoFolderConnectionDecision decision) {
    QPointer<ShellSettings> self(this);
    ApplicationShell &shell = shell_;
    if (!shell.store() || decision.isCancel()) {
        co_return;
    }
    const VeltoFolderConnectionChoice choice = *decision.selection;
    if (VeltoPanelPageControlling *page = panelPage(self, shell)) {
        page->prepareForPagesFolderChange();
    }
    // An existing folder is accepted; a failure here leaves everything as it was.
    std::filesystem::create_directories(choice.destinationURL);
    // The bookmark is made from the destination before the store switches, so it is ready when the
    // preference is written.
    QByteArray bookmark = pagesFolderBookmarkData(choice.destinationURL);
    QCoro::Task<void> connecting = shell.store()->applyFolderConnection(choice.storeSelection());
    co_await connecting;
    // These settings may be destroyed while the connection is awaited; the preference and the page
    // are then left alone.
    if (!self) {
        co_return;
    }
    // Recorded only once the store holds the new library, so that a failed connection changes no preference.
    // Nothing grants access to a folder chosen in a dialog on Linux: the controller opens its handle itself.
    self->pagesFolderAccess_.replaceActiveFolder(choice.destinationURL, false);
    VeltoPreferences::setPagesFolder(bookmark, choice.ownershipMode);
    if (VeltoPanelPageControlling *page = panelPage(self, shell)) {
        page->pagesFolderDidChange();
    }
}

} // namespace velto
