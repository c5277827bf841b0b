#pragma once

#include "ui/KeyboardFocusReturn.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <vector>

class QMessageBox;

namespace velto {

/// A notice Velto raises by itself, shown in front of every window but without the keyboard, so that keys typed into
/// another window never answer it. It waits for its answer without holding anything else of the application. The
/// show/hide shortcut gives it the keyboard, the one way to it that needs no window manager, and once it is answered
/// the keyboard goes back to where it was before the notice took it.
class WaitingNotice : public QObject {
public:
    /// Shows `box` as a notice; `finished` runs once the user has answered it, with the box still there to ask
    /// which button was chosen.
    static void show(QMessageBox &box, std::function<void()> finished);
    /// Gives the keyboard to the notice shown first of those that wait, when it has not got it; false when none
    /// waits or it has the keyboard already.
    static bool bringOldestForward(std::uint32_t keyEventTime);
    /// Takes back the waiting notice that says `title` and `message`, as if closed without a button: what it says
    /// is no longer true. The keyboard goes back as from an answer. False when no such notice waits.
    static bool withdraw(const QString &title, const QString &message);

    ~WaitingNotice() override;

private:
    WaitingNotice(QMessageBox &box, std::function<void()> finished);
    /// The notices shown and not answered yet, the one shown first first.
    static std::vector<WaitingNotice *> &waiting();
    void answer();
    void bringForward(std::uint32_t keyEventTime);

    QMessageBox &box_;
    std::function<void()> finished_;
    KeyboardFocusReturn *focusReturn_;
};

} // namespace velto
