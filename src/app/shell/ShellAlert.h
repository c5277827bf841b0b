#pragma once

#include "settings/SettingsPresenters.h"

#include <QtCore/QPointer>
#include <QtWidgets/QMessageBox>

#include <cstdint>
#include <functional>
#include <vector>

namespace velto {

/// One alert of the shell, of the same shape as the Settings window's: a title, an optional message, a style
/// and its buttons in order, answered by the response code of the button chosen (1000 for the first).
using ShellAlert = SettingsAlert;

inline constexpr int firstAlertButton = firstButtonResponse;

/// Shows an alert and answers its response code; tests put a recorder in its place.
using ShellAlertPresenter = std::function<int(const ShellAlert &)>;

/// Whether an alert takes the keyboard when it shows. One the user asked for (by a menu, a key, a button) does; a
/// notice Velto raises by itself, at launch or on a background event, is shown in front but leaves the keyboard
/// where it is until the user clicks it or switches to it, so that keys typed into another window never answer it.
enum class AlertActivation { takesFocus, waitsForTheUser };

/// What a notice does with its answer, the response code of the button chosen, once the user gives it.
using ShellNoticeAnswer = std::function<void(int response)>;
/// Shows a notice and answers at once, the response to come later; tests put a recorder in its place.
using ShellNoticePresenter = std::function<void(const ShellAlert &, ShellNoticeAnswer)>;

/// The alert run modally, with Velto's icon, taking the keyboard: an answer to what the user asked for.
int presentShellAlertModally(const ShellAlert &alert);
/// The alert waited for, with Velto's icon, without taking the keyboard: a notice the user did not ask for, which a
/// step of the launch cannot go on without. It is not modal, so that other windows go on taking keys meanwhile.
int presentShellNoticeModally(const ShellAlert &alert);
/// The notice shown, with Velto's icon, without taking the keyboard, and left to wait for its answer while the
/// application goes on: `answered` gets the response once the user gives it.
void presentShellNotice(const ShellAlert &alert, ShellNoticeAnswer answered);

/// Takes back a notice shown by `presentShellNotice` that waits for its answer, once what it says is no longer true;
/// its answer is then no response. Nothing when no such notice waits.
void withdrawShellNotice(const ShellAlert &alert);

/// Gives the keyboard to the notice that has waited longest, when one waits and has not got it: the keyboard's way
/// to a notice on a desktop where nothing else brings it forward. `keyEventTime` is the X server time of the key
/// that asked, 0 for none. False when no notice waits or one has the keyboard already.
bool bringWaitingNoticeForward(std::uint32_t keyEventTime);

/// An alert of the shell's own run modally, with Velto's icon: the message, the informative text and the buttons in
/// order (an OK button when none is given), answered by the response code of the button chosen; a "Cancel" button
/// answers Escape too. `keepOpenAlert`, when given, points at the alert while it is shown, so that it can be
/// answered from elsewhere.
int runAlertModally(QMessageBox::Icon style, const QString &message, const QString &informative,
                    const std::vector<QString> &buttons, QPointer<QMessageBox> *keepOpenAlert = nullptr,
                    AlertActivation activation = AlertActivation::takesFocus);

/// The items of an alert's list, a line each after a bullet, the first five of them and how many more there are:
/// an alert stays readable however many files it is about.
QString alertItemList(const std::vector<QString> &items);

} // namespace velto
