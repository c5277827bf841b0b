/*
 * Builds the warning for global shortcuts that could not be registered and shows it. The text is
 * drawn from the stored preferences, with the clipboard shortcut relabelled for the active
 * keyboard layout. `showHotKeyRegistrationWarning` writes the warning to the error output, then
 * presents it. When a controller and a withdrawal are given, it also parents a watch object to the
 * controller; that object withdraws the warning once every shortcut registers. The user's answer
 * deletes the watch, so an answered warning is never withdrawn later.
 */
#include "app/hotkeys/HotKeyRegistrationWarning.h"

#include "app/shell/ShellAlert.h"
#include "preferences/KeyboardLayoutTranslator.h"
#include "preferences/Preferences.h"
#include "ui/KeyNames.h"

#include <QtCore/QPointer>

#include <cstdio>

namespace velto {

namespace {

// The second button's title; its position matters, since the answer is compared with
// `secondButtonResponse`.
const QString chooseAnotherShortcut = QStringLiteral("Choose Another Shortcut…");

/// The clipboard shortcut as the active keyboard layout labels its key.
QString clipboardShortcutTitle() {
    std::optional<GlobalShortcut> shortcut = VeltoPreferences::appendClipboardShortcut();
    // An unset clipboard shortcut gets generic wording instead of key names.
    if (!shortcut) {
        return QStringLiteral("The clipboard shortcut");
    }
    GlobalShortcut relabelled = *shortcut;
    // Named special keys keep their stored label. Other keys take the active layout's label for
    // the same key code and modifiers when it is valid, and keep the stored label otherwise.
    if (!GlobalShortcut::isNamedSpecialKey(relabelled.keyLabel)) {
        auto label = KeyboardLayoutTranslator::activeInputSource().translate(relabelled.keyCode, relabelled.modifiers);
        if (label && GlobalShortcut::isValidLocalKeyLabel(*label)) {
            relabelled.keyLabel = GlobalShortcut::normalizedKeyLabel(*label);
        }
    }
    return KeyNames::text(relabelled);
}

/// Whether the show/hide shortcut is the one Velto comes with: the same keys, whatever the label says.
bool isDefaultShowOrHideShortcut(const std::optional<GlobalShortcut> &shortcut) {
    // Compares key code and supported modifiers, not the label, so a default shortcut saved with
    // another layout's label still counts as the default.
    GlobalShortcut standard = VeltoPreferences::defaultGlobalShortcut();
    return shortcut && shortcut->keyCode == standard.keyCode &&
           (shortcut->modifiers & ModifierFlags::supportedMask) == (standard.modifiers & ModifierFlags::supportedMask);
}

/// The show/hide shortcut's sentence; a clipboard shortcut that is set is not registered without it and is named
/// too.
QString showOrHideUnavailableText() {
    std::optional<GlobalShortcut> shortcut = VeltoPreferences::globalShortcut();
    QString text =
        isDefaultShowOrHideShortcut(shortcut)
            ? QStringLiteral("The default show/hide shortcut, %1, is already in use.").arg(KeyNames::text(shortcut))
            : QStringLiteral("The saved show/hide shortcut is already in use.");
    // `registerBoth` registers nothing when the toggle fails, so a clipboard shortcut that is set
    // is reported as unavailable too.
    if (VeltoPreferences::appendClipboardShortcut()) {
        text += QStringLiteral(" Clipboard append (%1) is unavailable until it works.").arg(clipboardShortcutTitle());
    }
    return text + QStringLiteral(" Choose another shortcut from Settings.");
}

} // namespace

ShellAlert hotKeyRegistrationWarning(bool toggleShortcutAvailable, bool clipboardShortcutAvailable) {
    ShellAlert alert;
    alert.title = QStringLiteral("A Velto Shortcut Is Unavailable");
    // A toggle failure takes precedence over a clipboard failure. When both are available, the
    // message keeps `ShellAlert`'s default.
    if (!toggleShortcutAvailable) {
        alert.message = showOrHideUnavailableText();
    } else if (!clipboardShortcutAvailable) {
        alert.message = clipboardShortcutTitle() +
                        QStringLiteral(" is already in use by another app, so clipboard append is unavailable. Your "
                                       "show/hide shortcut still works.");
    }
    alert.style = ShellAlert::Style::warning;
    // "OK" first and the chooser second, matching the response compared below.
    alert.buttons = {QStringLiteral("OK"), chooseAnotherShortcut};
    return alert;
}

void showHotKeyRegistrationWarning(bool toggleShortcutAvailable, bool clipboardShortcutAvailable,
                                   const ShellNoticePresenter &present, std::function<void()> chooseAnother,
                                   HotKeyController *hotKeys, HotKeyWarningWithdrawal withdraw) {
    ShellAlert alert = hotKeyRegistrationWarning(toggleShortcutAvailable, clipboardShortcutAvailable);
    // Written before presenting, whether or not the alert is ever seen.
    std::fprintf(stderr, "Velto: %s. %s\n", alert.title.toUtf8().constData(), alert.message.toUtf8().constData());
    // Lives as long as the warning waits; its connection goes with it.
    QPointer<QObject> watch;
    // The watch is made only when there is both a controller to observe and a way to withdraw.
    if (hotKeys != nullptr && withdraw) {
        // Parented to the controller, so it dies with it. As the connection's context object, its
        // deletion also ends the connection.
        watch = new QObject(hotKeys);
        QObject::connect(hotKeys, &HotKeyController::availabilityChanged, watch, [hotKeys, alert, withdraw, watch] {
            // A partial improvement, where one shortcut is still unavailable, keeps the warning
            // up.
            if (hotKeys->availability().allAvailable()) {
                // Deleted before withdrawing; the deletion happens at the next event loop turn and
                // takes the connection with it.
                watch->deleteLater();
                withdraw(alert);
            }
        });
    }
    present(alert, [chooseAnother = std::move(chooseAnother), watch](int response) {
        // The `QPointer` is null when the watch has already gone after a withdrawal, so nothing is
        // deleted twice.
        if (watch) {
            watch->deleteLater();
        }
        // Only the second button opens the chooser; "OK" and any other response just close the
        // warning.
        if (response == secondButtonResponse) {
            chooseAnother();
        }
    });
}

} // namespace velto
