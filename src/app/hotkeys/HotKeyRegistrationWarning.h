#pragma once

#include "app/hotkeys/HotKeyController.h"
#include "app/shell/ShellAlert.h"

#include <functional>

namespace velto {

/// "A Velto Shortcut Is Unavailable": which of the global shortcuts another program holds, and every shortcut left
/// unregistered with it, with "OK" and a button that opens Settings to choose another. A show/hide shortcut the
/// user never changed is named as the default, with its keys, since the user has not seen it yet.
ShellAlert hotKeyRegistrationWarning(bool toggleShortcutAvailable, bool clipboardShortcutAvailable);

/// Takes back a warning shown and not answered yet.
using HotKeyWarningWithdrawal = std::function<void(const ShellAlert &)>;

/// The warning written to the error output too, and shown through `present`, which returns before the answer;
/// `chooseAnother` runs when the user asks to choose another shortcut. While it waits, `hotKeys`, when given, is
/// watched: once it registers every shortcut (the user chose others in Settings meanwhile), the warning is no longer
/// true and goes through `withdraw`.
void showHotKeyRegistrationWarning(bool toggleShortcutAvailable, bool clipboardShortcutAvailable,
                                   const ShellNoticePresenter &present, std::function<void()> chooseAnother,
                                   HotKeyController *hotKeys = nullptr, HotKeyWarningWithdrawal withdraw = {});

} // namespace velto
